// SPDX-License-Identifier: GPL-3.0-or-later
// Lumari's title picture: the name in polished brass over three glass-and-chrome spheres,
// on the light grey of the About box.
#version 3.7;
global_settings { assumed_gamma 1.0 }

background { rgb <192, 192, 192> / 255 }

camera {
  orthographic
  location <-2.5, 2.2, -10>
  look_at <0, 0.25, 0>
  right x * 8.2
  up y * 2.0
}

light_source { <-20, 30, -40> rgb 1.1 }
light_source { <25, 10, -30> rgb 0.5 shadowless }

#declare Brass = texture {
  pigment { rgb <0.95, 0.68, 0.2> }
  finish { ambient 0.12 diffuse 0.55 specular 0.8 roughness 0.01 metallic reflection { 0.25 } }
}

text {
  ttf "cyrvetic.ttf" "Lumari" 0.6, 0
  texture { Brass }
  scale <1.6, 1.55, 1>
  translate <-2.3, -0.45, 0>
}

#declare Ball = sphere { 0, 0.32 }
object { Ball texture { pigment { rgb <0.15, 0.35, 0.9> } finish { specular 0.9 roughness 0.005 reflection 0.2 } } translate <-3.45, 0.1, 0> }
object { Ball texture { pigment { rgb <0.9, 0.2, 0.15> } finish { specular 0.9 roughness 0.005 reflection 0.2 } } translate <3.35, 0.55, 0> }
object { Ball texture { pigment { rgb <0.2, 0.75, 0.3> } finish { specular 0.9 roughness 0.005 reflection 0.2 } } scale 0.7 translate <3.6, -0.35, -0.3> }
