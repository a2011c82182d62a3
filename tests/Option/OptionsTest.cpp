/*
 * Options blocks are put together byte by byte in two layouts, passed to Options_Load, and judged
 * by what ends up in g_Options, the sandbox switch and the sleep margin. BlockBuilder holds a pair
 * of buffers: a file image with the texts and a body whose text fields are offsets into that
 * image, so the two travel together into a load. The loaded state is global, so the fixture resets
 * it around each test. A test fills header fields at fixed offsets, appends constants behind the
 * header, then loads.
 */
#include "runner/Option/Option_Main.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/Platform/Timing.h"
#include "runner/Support/LoadSave.h"

namespace {

// A data-file image with texts, and an options body whose text offsets point into it.
class BlockBuilder {
public:
    BlockBuilder(bool newLayout, int32_t version = 2) : m_newLayout(newLayout)
    {
        m_file.assign(16, 0);  // offset 0 is never a text
        // The header is 64 bytes in the new layout and 144 in the old one. Constants are appended
        // straight after it as pairs of 32-bit text offsets.
        m_body.assign(newLayout ? 64 : 144, 0);
        if (newLayout) {
            // A leading -1 marks the new layout, with the version right behind it. In the old
            // layout the same first word is an ordinary switch, so it stays 0 here and the version
            // argument has no effect.
            Set32(0, -1);
            Set32(4, version);
        }
    }
    // Returns where the text begins in the image. The first text lands at 16; after "stored",
    // which takes 7 bytes with its terminator, the next would land at 23.
    int32_t Text(const std::string& text)
    {
        const int32_t offset = int32_t(m_file.size());
        m_file.insert(m_file.end(), text.begin(), text.end());
        m_file.push_back(0);
        return offset;
    }
    // Copies bytes, so the offset need not be aligned. Nothing checks the range: offset + 4 must
    // lie within the body.
    void Set32(size_t offset, int32_t v) { std::memcpy(&m_body[offset], &v, 4); }
    void Set64(size_t offset, uint64_t v) { std::memcpy(&m_body[offset], &v, 8); }
    // Takes raw offsets so that a test can pass 0 or one far outside the image.
    void Constant(int32_t nameOffset, int32_t valueOffset)
    {
        const size_t at = m_body.size();
        m_body.resize(at + 8);
        Set32(at, nameOffset);
        Set32(at + 4, valueOffset);
        ++m_count;
        // The count is the last word of either header and is rewritten on each append. A test that
        // wants a wrong count must set it after its last Constant call.
        Set32(m_newLayout ? 60 : 140, m_count);
    }
    void Constant(const std::string& name, const std::string& value) { Constant(Text(name), Text(value)); }
    bool Load(int32_t headerFormat = 5, size_t cut = 0) const
    {
        // The cut lowers just the size that is reported; the bytes themselves stay in the buffer.
        return Options_Load(m_body.data(), m_body.size() - cut, m_file.data(), m_file.size(), headerFormat);
    }
    std::vector<uint8_t>& Body() { return m_body; }

private:
    bool m_newLayout;
    int32_t m_count = 0;
    std::vector<uint8_t> m_file;
    std::vector<uint8_t> m_body;
};

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A block can change the sleep margin through its "@@SleepMargin" constant, so the old
        // value is kept for TearDown.
        m_sleepMargin = Timing_GetSleepMargin();
        Options_Reset();
    }
    void TearDown() override
    {
        Options_SetInAWindow(false);
        Options_Reset();
        Timing_SetSleepMargin(m_sleepMargin);
    }

private:
    int m_sleepMargin = 10;
};

TEST_F(OptionsTest, ResetGivesTheDefaults)
{
    // State is dirtied first, so a reset that leaves something alone shows up. The sandbox switch
    // is kept outside g_Options and has to be cleared as well.
    g_Options.flags = ~0ull;
    g_Options.constantNames.push_back("x");
    LoadSave_SetSandboxDisabled(true);
    Options_Reset();
    // 0x1F shifted by 10 covers bits 10 to 14, so the default mask has nine bits set: 4, 9, 10 to
    // 14, 16 and 18.
    EXPECT_EQ(g_Options.flags, (1ull << 4) | (1ull << 9) | (0x1Full << 10) | (1ull << 16) | (1ull << 18));
    EXPECT_TRUE(g_Options.Has(OPTION_SHOW_CURSOR));
    EXPECT_TRUE(g_Options.Has(OPTION_ALLOW_FULLSCREEN_TOGGLE));
    EXPECT_FALSE(g_Options.Has(OPTION_FULLSCREEN));
    EXPECT_EQ(g_Options.scale, 100);
    EXPECT_EQ(g_Options.windowColour, 0xFFFFFFFFu);
    EXPECT_EQ(g_Options.storedSwitch, 255);
    EXPECT_TRUE(g_Options.constantNames.empty());
    EXPECT_FALSE(LoadSave_IsSandboxDisabled());
}

TEST_F(OptionsTest, NewLayoutNeedsVersion2)
{
    for (int32_t version : {1, 3, 0, -1}) {
        SCOPED_TRACE(version);
        BlockBuilder block(true, version);
        // The scale differs from its default of 100, so a refused block that was still partly
        // applied would be noticed.
        block.Set32(16, 50);
        EXPECT_FALSE(block.Load());
        EXPECT_EQ(g_Options.scale, 100) << "nothing changes";
    }
    BlockBuilder block(true);
    block.Set32(16, 50);
    EXPECT_TRUE(block.Load());
    EXPECT_EQ(g_Options.scale, 50);
}

TEST_F(OptionsTest, NewLayoutFields)
{
    BlockBuilder block(true);
    // Bits 7 and 40 are the ones expected to be dropped; bit 23 survives because the block is
    // loaded as header format 5.
    block.Set64(8, OPTION_FULLSCREEN | OPTION_ERRORS_FATAL | OPTION_SANDBOX_OFF | (1ull << 7) | (1ull << 23) | (1ull << 40));
    block.Set32(16, 150);
    block.Set32(20, 0x123456);
    block.Set32(36, 11);
    block.Set32(40, -12);
    block.Set32(52, block.Text("stored"));
    // A non-zero value is stored as 1, which is why 5 does not come back as 5.
    block.Set32(56, 5);
    ASSERT_TRUE(block.Load(5));
    EXPECT_EQ(g_Options.flags, OPTION_FULLSCREEN | OPTION_ERRORS_FATAL | OPTION_SANDBOX_OFF | (1ull << 23))
        << "unlisted bits are not read";
    EXPECT_TRUE(LoadSave_IsSandboxDisabled());
    EXPECT_EQ(g_Options.scale, 150);
    EXPECT_EQ(g_Options.windowColour, 0xFF123456u);
    EXPECT_EQ(g_Options.storedValueA, 11);
    EXPECT_EQ(g_Options.storedValueB, -12);
    EXPECT_EQ(g_Options.storedText, "stored");
    EXPECT_EQ(g_Options.storedSwitch, 1);

    // There is no reset between the loads, so this also shows that bit 23 from the first load does
    // not linger.
    ASSERT_TRUE(block.Load(4));
    EXPECT_FALSE(g_Options.flags & (1ull << 23)) << "bit 23 needs header format 5";
}

TEST_F(OptionsTest, ConstantsAndTheRunnerNames)
{
    BlockBuilder block(true);
    block.Constant("VersionMajor", "3");
    // The two "@@" names act on the runner and are left out of the constant lists, whereas
    // VersionMajor and VersionMinor both set their fields and stay listed.
    block.Constant("@@DrawColour", "0xFF0000");
    block.Constant("@@SleepMargin", "4");
    block.Constant("VersionMinor", "14");
    block.Constant(block.Text("NoValue"), 0);
    // An offset past the image reads as an empty name, but the constant is kept, so names and
    // values stay paired by index.
    block.Constant(1 << 30, block.Text("bad name offset"));
    ASSERT_TRUE(block.Load());
    EXPECT_EQ(g_Options.drawColour, 0xFF0000u);
    EXPECT_EQ(Timing_GetSleepMargin(), 4);
    EXPECT_EQ(g_Options.versionMajor, 3);
    EXPECT_EQ(g_Options.versionMinor, 14);
    EXPECT_EQ(g_Options.constantNames, (std::vector<std::string>{"VersionMajor", "VersionMinor", "NoValue", ""}));
    EXPECT_EQ(g_Options.constantValues, (std::vector<std::string>{"3", "14", "", "bad name offset"}));

    BlockBuilder octal(false);
    octal.Constant("@@DrawColour", "010");
    ASSERT_TRUE(octal.Load());
    EXPECT_EQ(g_Options.drawColour, 8u) << "the base comes from the prefix";
}

TEST_F(OptionsTest, OldLayoutSwitchesAndNoSandboxSwitch)
{
    LoadSave_SetSandboxDisabled(true);
    BlockBuilder block(false);
    // Pairs of body offset and flag bit. The expected mask holds just these bits, so the load must
    // replace the defaults set by the reset and not add to them.
    const std::pair<size_t, int> kSwitches[] = {{0, 0}, {8, 2}, {88, 15}, {116, 18}, {128, 21}, {136, 23}};
    for (const auto& [offset, bit] : kSwitches) block.Set32(offset, 1);
    block.Set32(16, 0);  // cursor off
    block.Set32(20, 70);
    block.Set32(32, 0x00FF00);
    block.Set32(56, 21);
    block.Set32(84, 22);
    block.Set32(104, block.Text("old"));
    block.Set32(112, 0);
    block.Constant("Name", "Value");
    ASSERT_TRUE(block.Load(5));
    uint64_t expected = 0;
    for (const auto& [offset, bit] : kSwitches) expected |= 1ull << bit;
    EXPECT_EQ(g_Options.flags, expected);
    EXPECT_FALSE(LoadSave_IsSandboxDisabled()) << "an old block never turns the sandbox off";
    EXPECT_EQ(g_Options.scale, 70);
    EXPECT_EQ(g_Options.windowColour, 0xFF00FF00u);
    EXPECT_EQ(g_Options.storedValueA, 21);
    EXPECT_EQ(g_Options.storedValueB, 22);
    EXPECT_EQ(g_Options.storedText, "old");
    EXPECT_EQ(g_Options.storedSwitch, 0);
    EXPECT_EQ(g_Options.constantNames, std::vector<std::string>{"Name"});

    ASSERT_TRUE(block.Load(4));
    EXPECT_FALSE(g_Options.flags & (1ull << 23));
}

TEST_F(OptionsTest, InAWindowKeepsFullScreenOff)
{
    BlockBuilder block(true);
    block.Set64(8, OPTION_FULLSCREEN);
    // The same block is loaded under both settings, so the setting alone accounts for the
    // difference.
    Options_SetInAWindow(true);
    ASSERT_TRUE(block.Load());
    EXPECT_FALSE(g_Options.Has(OPTION_FULLSCREEN));
    Options_SetInAWindow(false);
    ASSERT_TRUE(block.Load());
    EXPECT_TRUE(g_Options.Has(OPTION_FULLSCREEN));
}

TEST_F(OptionsTest, MalformedBodiesAreRefusedWholesale)
{
    BlockBuilder block(true);
    block.Set32(16, 50);
    block.Constant("A", "1");
    // The body is 64 + 8 = 72 bytes. Cutting 1 leaves 7 bytes for an 8-byte constant; cutting 9
    // leaves 63, less than the header.
    EXPECT_FALSE(block.Load(5, 1)) << "a constant cut short";
    EXPECT_FALSE(block.Load(5, 9)) << "shorter than its header";
    // At 8 bytes per constant this count asks for 2^31 bytes, which does not fit a signed 32-bit
    // product, so the size check has to hold for that too.
    block.Set32(60, 0x10000000);
    EXPECT_FALSE(block.Load()) << "a count past the bytes that remain";
    block.Set32(60, -1);
    EXPECT_FALSE(block.Load());
    EXPECT_EQ(g_Options.scale, 100);
    EXPECT_FALSE(Options_Load(nullptr, 0, nullptr, 0, 5));
    // Two bytes cannot even hold the first word that tells the layouts apart.
    const uint8_t tiny[2] = {};
    EXPECT_FALSE(Options_Load(tiny, sizeof tiny, nullptr, 0, 5));

    BlockBuilder unterminated(false);
    unterminated.Set32(104, 12);  // inside the data file's leading zeros: an empty text
    ASSERT_TRUE(unterminated.Load());
    EXPECT_EQ(g_Options.storedText, "");
    EXPECT_TRUE(Options_Load(unterminated.Body().data(), unterminated.Body().size(), nullptr, 0, 5))
        << "without the data file every text is none";
}

}  // namespace
