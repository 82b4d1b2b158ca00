// SPDX-License-Identifier: GPL-3.0-or-later
// A small scene for the end-to-end tests: its colours come from a file beside it.
#version 3.7;
global_settings { assumed_gamma 1.0 }
#include "colours.inc.pov"
camera { location <0, 1.2, -3.5> look_at <0, 0.4, 0> }
light_source { <3, 6, -4> rgb 1 }
plane { y, 0 pigment { checker rgb FloorA rgb FloorB } }
sphere { <0, 0.8, 0>, 0.8 pigment { rgb BallColour } finish { specular 0.6 } }
