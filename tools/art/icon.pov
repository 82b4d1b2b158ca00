// SPDX-License-Identifier: GPL-3.0-or-later
// Lumari's icon: a lit sphere on a checked floor, the ray tracer's oldest picture.
#version 3.7;
global_settings { assumed_gamma 1.0 }
// The desktop's icons (Declare=Desktop=1, rendered with alpha) stand on a round floor and
// leave the sky transparent; the 16-colour window icon keeps its sky.
#ifndef (Desktop) #declare Desktop = 0; #end
#if (!Desktop) background { rgb <0, 0, 0.5> } #end
#if (Desktop)
  camera { location <0, 2.6, -6.6> look_at <0, 0.62, 0> angle 33 right x * image_width / image_height }
#else
  camera { location <0, 2.2, -5.5> look_at <0, 0.7, 0> angle 40 }
#end
light_source { <-6, 10, -8> rgb 1.3 }
#if (Desktop)
  cylinder { <0, -0.05, 0>, <0, 0, 0>, 1.9 pigment { checker rgb <1, 1, 0> rgb <0.5, 0, 0> scale 0.6 } finish { ambient 0.25 } }
#else
  plane { y, 0 pigment { checker rgb <1, 1, 0> rgb <0.5, 0, 0> scale 0.6 } finish { ambient 0.25 } }
#end
sphere { <0, 0.9, 0>, 0.9 pigment { rgb <0, 1, 1> } finish { ambient 0.15 specular 0.9 roughness 0.01 reflection 0.15 } }
