/*
 * Script built-ins that query, add, replace and delete fonts by table index. They unpack the
 * RValue arguments, call the font table and write a number or string to result. Getters that need
 * the font object go through FontArg and answer a default when the slot holds no font. The sprite
 * adders, the replacers and delete raise a script error first when the sprite or font is missing.
 * The row tables tie script names and argument counts to the functions, and the two registration
 * functions hand those tables to the registry.
 */
#include "runner/Font/Font_Functions.h"

#include "runner/Code/RValue.h"
#include "runner/Font/Font.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sprite/Sprite.h"

namespace {

// The font of argument 0, or null.
CFontCL* FontArg(RValue* args) { return Font_Get(Arg_GetInt32(args, 0)); }

}  // namespace

BUILTIN(F_FontExists) { RValue_SetReal(result, Font_Exists(Arg_GetInt32(args, 0)) ? 1 : 0); }

// An empty or out-of-range slot gives "<undefined>" here, since Font_GetName does its own check.
BUILTIN(F_FontGetName) { RValue_SetString(result, Font_GetName(Arg_GetInt32(args, 0))); }

// Reads the font's own fontName: the display name from the data file, the path given to font_add,
// or the source sprite's name. F_FontGetName gives the table name instead.
BUILTIN(F_FontGetFontName)
{
    const CFontCL* f = FontArg(args);
    RValue_SetString(result, f ? f->fontName.c_str() : "");
}

BUILTIN(F_FontGetSize)
{
    const CFontCL* f = FontArg(args);
    RValue_SetReal(result, f ? double(f->size) : 0);
}

BUILTIN(F_FontGetBold)
{
    const CFontCL* f = FontArg(args);
    RValue_SetReal(result, f && f->bold ? 1 : 0);
}

BUILTIN(F_FontGetItalic)
{
    const CFontCL* f = FontArg(args);
    RValue_SetReal(result, f && f->italic ? 1 : 0);
}

BUILTIN(F_FontGetFirst)
{
    const CFontCL* f = FontArg(args);
    // A loaded or added font has a first code of 0 or more, so -1 can only mean that there is no
    // font.
    RValue_SetReal(result, f ? f->first : -1);
}

BUILTIN(F_FontGetLast)
{
    const CFontCL* f = FontArg(args);
    RValue_SetReal(result, f ? f->last : -1);
}

// The flag is read once, while a TrueType font is being built, so fonts that already exist keep
// their setting.
BUILTIN(F_FontAddEnableAA) { Font_SetAddAntialias(Arg_GetBool(args, 0)); }

BUILTIN(F_FontAddGetEnableAA) { RValue_SetReal(result, Font_GetAddAntialias() ? 1 : 0); }

BUILTIN(F_FontAdd)
{
    const char* name = Arg_GetString(args, 0);
    const double size = Arg_GetReal(args, 1);
    const bool bold = Arg_GetBool(args, 2), italic = Arg_GetBool(args, 3);
    const int32_t first = Arg_GetInt32(args, 4), last = Arg_GetInt32(args, 5);
    // A file that cannot be found or opened gives -1 and a log line rather than a script error.
    // The constructor narrows the character range to 0..255.
    RValue_SetReal(result, Font_AddTrueType(name, float(size), bold, italic, first, last));
}

BUILTIN(F_FontAddSprite)
{
    const int32_t sprite = Arg_GetInt32(args, 0);
    // Checked here so that the script gets an error; further down, a missing sprite would only
    // make an invalid font and a silent -1.
    if (!Sprite_Exists(sprite)) {
        VM_Error("Trying to create font from non-existing sprite.");
        RValue_SetReal(result, -1);
        return;
    }
    RValue_SetReal(result, Font_AddSprite(sprite, Arg_GetInt32(args, 1), Arg_GetBool(args, 2), Arg_GetInt32(args, 3)));
}

BUILTIN(F_FontAddSpriteExt)
{
    const int32_t sprite = Arg_GetInt32(args, 0);
    if (!Sprite_Exists(sprite)) {
        VM_Error("Trying to create font from non-existing sprite.");
        RValue_SetReal(result, -1);
        return;
    }
    // Argument 1 is the text whose characters name the frames in order, where font_add_sprite
    // takes just the first character's code.
    RValue_SetReal(result,
                   Font_AddSpriteExt(sprite, Arg_GetString(args, 1), Arg_GetBool(args, 2), Arg_GetInt32(args, 3)));
}

namespace {

// The two replace built-ins' checks; false (with the error raised and 0 answered) when they fail.
bool ReplaceTargetsExist(RValue* result, int32_t font, int32_t sprite)
{
    // Set before the checks so that both failure paths already have their answer; the callers
    // overwrite it once the replacement has been tried.
    RValue_SetReal(result, 0);
    if (!Font_Exists(font)) {
        VM_Error("Trying to replace non-existing font.");
        return false;
    }
    if (!Sprite_Exists(sprite)) {
        VM_Error("Trying to replace font from non-existing sprite.");
        return false;
    }
    return true;
}

}  // namespace

BUILTIN(F_FontReplaceSprite)
{
    const int32_t font = Arg_GetInt32(args, 0), sprite = Arg_GetInt32(args, 1);
    if (!ReplaceTargetsExist(result, font, sprite)) return;
    // The new font is built before the old one is touched. A sprite that exists but has no page
    // entry for its first frame gives an invalid font, so done is false and the old font stays.
    const bool done = Font_ReplaceSprite(font, sprite, Arg_GetInt32(args, 2), Arg_GetBool(args, 3), Arg_GetInt32(args, 4));
    RValue_SetReal(result, done ? 1 : 0);
}

BUILTIN(F_FontReplaceSpriteExt)
{
    const int32_t font = Arg_GetInt32(args, 0), sprite = Arg_GetInt32(args, 1);
    if (!ReplaceTargetsExist(result, font, sprite)) return;
    const bool done =
        Font_ReplaceSpriteExt(font, sprite, Arg_GetString(args, 2), Arg_GetBool(args, 3), Arg_GetInt32(args, 4));
    RValue_SetReal(result, done ? 1 : 0);
}

BUILTIN(F_FontDelete)
{
    const int32_t font = Arg_GetInt32(args, 0);
    if (!Font_Exists(font)) {
        VM_Error("Trying to delete non-existing font.");
        RValue_SetReal(result, 0);
        return;
    }
    // The slot is emptied, not removed, so the indices that scripts hold for other fonts still
    // work.
    RValue_SetReal(result, Font_Delete(font) ? 1 : 0);
}

BUILTIN(F_FontSetCacheSize) { RValue_SetReal(result, 0); }

static const BuiltinFunctionRow kFontCacheRows[] = {
    {"font_set_cache_size", 2, F_FontSetCacheSize},
};

void Font_AddCacheRows() { Function_AddTable(kFontCacheRows); }

// A row's count must cover the highest argument its function reads: F_FontReplaceSprite reads
// arguments 0 to 4, so its row says 5.
static const BuiltinFunctionRow kFontRows[] = {
    {"font_exists", 1, F_FontExists},
    {"font_get_name", 1, F_FontGetName},
    {"font_get_fontname", 1, F_FontGetFontName},
    {"font_get_size", 1, F_FontGetSize},
    {"font_get_bold", 1, F_FontGetBold},
    {"font_get_italic", 1, F_FontGetItalic},
    {"font_get_first", 1, F_FontGetFirst},
    {"font_get_last", 1, F_FontGetLast},
    {"font_add_enable_aa", 1, F_FontAddEnableAA},
    {"font_add_get_enable_aa", 0, F_FontAddGetEnableAA},
    {"font_add", 6, F_FontAdd},
    {"font_add_sprite", 4, F_FontAddSprite},
    {"font_add_sprite_ext", 4, F_FontAddSpriteExt},
    {"font_replace_sprite", 5, F_FontReplaceSprite},
    {"font_replace_sprite_ext", 5, F_FontReplaceSpriteExt},
    {"font_delete", 1, F_FontDelete},
};

void Font_AddRows() { Function_AddTable(kFontRows); }
