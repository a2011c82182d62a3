#pragma once
// Registers the nine-slice built-ins of the sprite family (sprite_get_nineslice,
// sprite_set_nineslice, sprite_nineslice_create) in their place among the resource group's rows.
void Sprite_AddNineSliceRows();
