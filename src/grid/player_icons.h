// The icons of the player's buttons and panels, compiled in as resources.
#pragma once

// Makes the icons under ":/svg/" of the button bar, the PTZ and the zoom panel
// available; cheap after the first call.
void init_player_button_icons();
