#pragma once
// The sprite built-ins, registered in two runs in their places among the resource group's rows
// (a font row stands between them).
void Sprite_AddInfoRows();
void Sprite_AddChangeRows();
