// SPDX-License-Identifier: GPL-3.0-or-later
#declare BallColour = <0.9, 0.3, 0.1>;
#declare FloorA = <1, 1, 1>;
#declare FloorB = <0.1, 0.2, 0.6>;
