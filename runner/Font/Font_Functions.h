#pragma once
// The font built-ins, in the two runs the resource group registers: font_set_cache_size among
// the sprite rows, the rest after the texture rows.
void Font_AddCacheRows();
void Font_AddRows();
