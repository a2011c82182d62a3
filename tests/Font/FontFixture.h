#pragma once
// Fonts for the text tests, written as a FONT chunk and loaded into the table: the written file
// stays alive with the fixture, since the glyph records are used in place. Logs are captured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Font/Font.h"
#include "runner/Font/Text.h"
#include "runner/Platform/Console.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tests/tools/WrittenFile.h"
#include "tools/datawriter/DataWriter.h"
#include "tools/datawriter/FontWriter.h"

namespace fonttest {

// Glyphs of one advance for the characters, laid side by side from the page's left edge.
inline std::vector<datawriter::GlyphDesc> EvenGlyphs(const std::string& characters, int16_t advance, int16_t height)
{
    std::vector<datawriter::GlyphDesc> out;
    int16_t x = 1;
    for (char c : characters) {
        out.push_back({uint16_t(uint8_t(c)), x, 1, advance, height, advance, 0, {}});
        x = int16_t(x + advance + 2);
    }
    return out;
}

class FontTableFixture {
public:
    FontTableFixture()
    {
        m_release = g_ReleaseLog;
        m_debug = g_DebugLog;
        g_ReleaseLog = &log;
        g_DebugLog = &debug;
        Font_Init();
        GR_Text_ResetState();
    }
    ~FontTableFixture()
    {
        Font_FreeAll();
        GR_Text_Shutdown();
        Console_SetNewFormatGame(false);
        g_ReleaseLog = m_release;
        g_DebugLog = m_debug;
    }
    FontTableFixture(const FontTableFixture&) = delete;
    FontTableFixture& operator=(const FontTableFixture&) = delete;

    // Loads the fonts as a data file's FONT chunk; index i is fonts[i].
    void LoadFonts(const std::vector<datawriter::FontDesc>& fonts, int32_t version = 17)
    {
        ASSERT_TRUE(WriteAndLoad(fonts, version));
    }
    bool WriteAndLoad(const std::vector<datawriter::FontDesc>& fonts, int32_t version)
    {
        datawriter::DataWriter w;
        datawriter::WriteFont(w, fonts, version);
        file = WrittenFile{w.Finish()};
        return LoadChunk(version);
    }
    // The FONT chunk of `file` as it stands (tests damage it first).
    bool LoadChunk(int32_t version)
    {
        const size_t body = file.Chunk("FONT");
        return Font_Load(file.bytes.data() + body, file.Word(body - 4), file.bytes.data(), file.bytes.size(),
                         version);
    }

    // One font of the glyphs, selected for text.
    void UseFont(std::vector<datawriter::GlyphDesc> glyphs, float scaleX = 1.0f, uint32_t entry = 0)
    {
        datawriter::FontDesc f;
        f.name = "fnt_test";
        f.displayName = "Test";
        f.glyphs = std::move(glyphs);
        f.scaleX = scaleX;
        f.entry = entry;
        LoadFonts({f});
        GR_Text_SetFont(0);
    }

    CaptureConsole log, debug;
    WrittenFile file;

private:
    tagIConsole* m_release;
    tagIConsole* m_debug;
};

}  // namespace fonttest
