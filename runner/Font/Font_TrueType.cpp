// TrueType fonts: the file read through the sandbox, opened with FreeType, one glyph record per
// character below U+10000 (with kerning inside the font's range) and a glyph page of cells.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "runner/Font/Font.h"
#include "runner/Font/Font_Internal.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/LoadSave.h"
#include "runner/Variable/Variable_BuiltinTable.h"

namespace {

// One library serves the faces of all fonts; null means that it has not been made yet.
FT_Library s_library = nullptr;

// Turns FreeType's 26.6 fixed point into whole pixels, rounding up: 64 gives 1 and 65 gives 2.
int32_t Ceil26(FT_Pos v) { return int32_t((v + 63) >> 6); }

// The file's bytes from the save area, else from the bundle; false when neither has it.
bool ReadFontFile(const char* file, std::vector<uint8_t>* out)
{
    size_t size = 0;
    char* bytes = nullptr;
    if (LoadSave_SaveFileExists(file))
        bytes = LoadSave_ReadSaveFile(file, &size);
    else if (LoadSave_FileExists(file))
        bytes = LoadSave_ReadBundleFile(file, &size);
    // Null here means either that neither place has the file or that reading it failed.
    if (!bytes) return false;
    out->assign(reinterpret_cast<uint8_t*>(bytes), reinterpret_cast<uint8_t*>(bytes) + size);
    MEM_FREE(bytes);
    return true;
}

// Lays records end to end, each followed by its pairs, in the layout SetGlyphs walks. Growing the
// buffer can move it, so the position is kept as an offset.
void AppendRecord(std::vector<uint8_t>* records, const FontGlyph& g, const std::vector<FontKerning>& pairs)
{
    const size_t at = records->size();
    records->resize(at + sizeof g + pairs.size() * sizeof(FontKerning));
    std::memcpy(records->data() + at, &g, sizeof g);
    if (!pairs.empty()) std::memcpy(records->data() + at + sizeof g, pairs.data(), pairs.size() * sizeof(FontKerning));
}

}  // namespace

bool FontFreeType_Init()
{
    // Makes repeated calls cheap; both Font_Init and LoadTrueType call this.
    if (s_library) return true;
    const FT_Error e = FT_Init_FreeType(&s_library);
    if (e) {
        g_ReleaseLog->Output("Error while initialising FreeType %d\n", int(e));
        s_library = nullptr;
        return false;
    }
    return true;
}

void FontFreeType_CloseFace(FT_FaceRec_** face)
{
    if (*face) FT_Done_Face(*face);
    *face = nullptr;
}

CFontCL::CFontCL(const char* file, float fontSize, bool isBold, bool isItalic, int32_t firstCode, int32_t lastCode)
{
    Clear();
    fontName = file ? file : "";
    bold = isBold;
    italic = isItalic;
    size = fontSize;
    // The range is held within 0..255, so a request for 32..1000 becomes 32..255. It limits which
    // characters get kerning pairs, not which get glyphs.
    first = std::max(firstCode, 0);
    last = std::min(lastCode, 255);
    charset = 0;
    antialias = Font_GetAddAntialias() ? 3 : 0;
    // The failure is kept in valid, which makes Append drop the font and answer -1.
    if (!LoadTrueType()) valid = false;
}

bool CFontCL::LoadTrueType()
{
    const char* file = fontName.c_str();
    // The bytes go into a member because FreeType keeps reading them for as long as the face is
    // open.
    if (!ReadFontFile(file, &fontData)) {
        g_ReleaseLog->Output("FreeType :: unable to find font file %s\n", file);
        return false;
    }
    if (!FontFreeType_Init()) return false;
    FT_Error e = FT_New_Memory_Face(s_library, fontData.data(), FT_Long(fontData.size()), 0, &face);
    if (e) {
        face = nullptr;
        g_ReleaseLog->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", unsigned(e), int(e), file);
        return false;
    }
    // The size is in points, scaled by 64 for 26.6 fixed point, at 96 dots per inch: 12 points
    // come to 16 pixels.
    e = FT_Set_Char_Size(face, 0, FT_F26Dot6(size * 64.0f), 96, 96);
    if (e) {
        g_ReleaseLog->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", unsigned(e), int(e));
        return false;
    }
    // Must succeed before glyphs are looked up, since the lookups below pass Unicode codes.
    e = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (e) {
        g_ReleaseLog->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n",
                             unsigned(e), int(e));
        return false;
    }
    return ReadTrueTypeGlyphs();
}

bool CFontCL::ReadTrueTypeGlyphs()
{
    const FT_Size_Metrics& m = face->size->metrics;
    std::vector<uint8_t> records;
    std::vector<FontKerning> pairs;
    // Record 0 is the space, whatever the map holds.
    FT_Load_Glyph(face, FT_Get_Char_Index(face, 32), 0);
    // Placed at 0, 0 so that it never asks for a page cell. If the map has its own space, the
    // stable sort keeps this record ahead of it and lookups find this one.
    AppendRecord(&records, FontGlyph{32, 0, 0, 0, 0, int16_t(Ceil26(face->glyph->metrics.horiAdvance)), 0, 0}, pairs);
    const bool kerning = FT_HAS_KERNING(face);
    // Starts at 1 for the space and also counts the characters skipped below, so it is never less
    // than the number of records.
    int32_t position = 1;
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index), ++position) {
        // Codes are stored in 16 bits, so higher characters are left out.
        if (c >= 0x10000) continue;
        FT_Load_Glyph(face, index, 0);
        const FT_Glyph_Metrics gm = face->glyph->metrics;
        pairs.clear();
        if (kerning && int64_t(c) >= first && int64_t(c) <= last)
            for (int32_t d = first; d <= last; ++d) {
                const FT_UInt other = FT_Get_Char_Index(face, FT_ULong(d));
                FT_Vector k{};
                if (other && FT_Get_Kerning(face, index, other, FT_KERNING_DEFAULT, &k) == 0 && k.x != 0)
                    pairs.push_back({int16_t(d), int16_t(Ceil26(k.x))});
            }
        // The -1, -1 position marks the glyph as not yet placed. Its height runs from the top of
        // the line to the glyph's bottom edge: height 12, bearing 10 and ascender 16 pixels give
        // 18.
        const FontGlyph g{uint16_t(c), -1, -1, int16_t(Ceil26(gm.width)),
                          int16_t(Ceil26(gm.height - gm.horiBearingY + m.ascender)), int16_t(Ceil26(gm.horiAdvance)),
                          int16_t(Ceil26(gm.horiBearingX)), int16_t(pairs.size())};
        AppendRecord(&records, g, pairs);
    }
    SetGlyphs(std::move(records));
    // Set after SetGlyphs, which would otherwise overwrite the face's line height with that of the
    // tallest glyph.
    lineHeight = Ceil26(m.height);
    const int32_t side =
        GlyphPage_Side(g_BuiltinGame.fontTexturePageSize, Ceil26(m.max_advance), Ceil26(m.height), position);
    if (!pageCache.Setup(side, side, face, position)) return false;
    // One cell pointer per glyph, in sorted order, so the list must be final by now. Once this is
    // not empty, GetGlyph starts placing glyphs.
    glyphCells.assign(glyphs.size(), nullptr);
    ownPage = pageCache.Page();
    texelPad = 0;
    return true;
}
