#pragma once
// The start-up splash: when the game's bundle holds "splash.png", five frames show it centred
// in the window with its aspect ratio kept, half a second apart.

// Answers whether a splash was shown.
bool Graphics_ShowSplash();
