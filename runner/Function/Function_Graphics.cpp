/*
 * Assembles the graphics group of built-ins by calling the row adders of other files one after
 * another. It holds no routines itself. Some files are called several times because their rows are
 * not contiguous in the group.
 */
#include "runner/Function/Function_Graphics.h"

#include "runner/Function/Function_Display.h"
#include "runner/Function/Function_Draw.h"
#include "runner/Function/Function_DrawSprite.h"
#include "runner/Function/Function_DrawText.h"
#include "runner/Function/Function_Screen.h"
#include "runner/Function/Function_Skeleton.h"
#include "runner/Function/Function_SpriteInfo.h"
#include "runner/Function/Function_Surface.h"
#include "runner/Function/Function_Window.h"

// Every run comes from the file that owns its routines; the order is fixed, as compiled code is
// bound to the indices.
void InitGraphicFunctions()
{
    // A row added to or removed from one run shifts the index of every row behind it: one more in
    // Window_AddRows moves everything from Screen_AddRows on.
    Display_AddRows();
    DrawSprite_AddDrawEventRows();
    Display_AddPacingRows();
    Window_AddRows();
    Screen_AddRows();
    Draw_AddRows();
    DrawSprite_AddPathRows();
    Draw_AddColourRows();
    SpriteInfo_AddUVRows();
    DrawText_AddUVRows();
    SpriteInfo_AddFontInfoRows();
    DrawText_AddGlyphCacheRows();
    SpriteInfo_AddRows();
    DrawText_AddTextureRows();
    Draw_AddTextureRows();
    DrawText_AddRows();
    DrawSprite_AddRows();
    Draw_AddCornerIdRows();
    Surface_AddRows();
    Screen_AddSurfaceSaveRows();
    Surface_AddPixelRows();
    Skeleton_AddRows();
    DrawSprite_AddSkeletonBlendRows();
    Skeleton_AddQueryRows();
    DrawSprite_AddSwfRows();
}
