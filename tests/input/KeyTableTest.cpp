/*
 * Checks the mapping between SDL scancodes and Windows virtual-key codes in both directions, with
 * the extended-key mark and the sided and generic modifier codes. A hand-written table of known
 * pairs is the reference for the forward and reverse lookups, and two tests sweep ranges of
 * scancodes for keys that collide on one code. Applying a layout changes state the lookups share,
 * so the fixture resets it after each test.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/input/InputTesting.h"
#include "platform/input/KeyTable.h"

namespace {

using input::testing::ScancodeFromName;

struct GoldenKey {
    int scancode;   // SDL scancodes are USB HID keyboard usages
    int vk;
    const char* key;
};

// The Windows virtual-key numbering of each key on a US keyboard.
const GoldenKey kGolden[] = {
    {4, 65, "A"}, {5, 66, "B"}, {16, 77, "M"}, {20, 81, "Q"}, {29, 90, "Z"},
    {39, 48, "0"}, {30, 49, "1"}, {34, 53, "5"}, {38, 57, "9"},
    {42, 8, "Backspace"}, {43, 9, "Tab"}, {40, 13, "Return"}, {41, 27, "Escape"}, {44, 32, "Space"},
    {72, 19, "Pause"}, {57, 20, "CapsLock"}, {75, 33, "PageUp"}, {78, 34, "PageDown"}, {77, 35, "End"}, {74, 36, "Home"},
    {80, 37, "Left"}, {82, 38, "Up"}, {79, 39, "Right"}, {81, 40, "Down"}, {70, 44, "PrintScreen"}, {73, 45, "Insert"},
    {76, 46, "Delete"}, {227, 91, "Left GUI"}, {231, 92, "Right GUI"}, {101, 93, "Application"},
    {98, 96, "Keypad 0"}, {89, 97, "Keypad 1"}, {93, 101, "Keypad 5"}, {97, 105, "Keypad 9"},
    {85, 106, "Keypad *"}, {87, 107, "Keypad +"}, {86, 109, "Keypad -"}, {99, 110, "Keypad ."}, {84, 111, "Keypad /"},
    {88, 13, "Keypad Enter"},
    {58, 112, "F1"}, {59, 113, "F2"}, {67, 121, "F10"}, {69, 123, "F12"}, {104, 124, "F13"}, {115, 135, "F24"},
    {83, 144, "Numlock"}, {71, 145, "ScrollLock"},
    {225, 160, "Left Shift"}, {229, 161, "Right Shift"}, {224, 162, "Left Ctrl"}, {228, 163, "Right Ctrl"},
    {226, 164, "Left Alt"}, {230, 165, "Right Alt"},
    {51, 186, ";"}, {46, 187, "="}, {54, 188, ","}, {45, 189, "-"}, {55, 190, "."}, {56, 191, "/"}, {53, 192, "`"},
    {47, 219, "["}, {49, 220, "\\"}, {48, 221, "]"}, {52, 222, "'"},
    {127, 173, "Mute"}, {129, 174, "VolumeDown"}, {128, 175, "VolumeUp"},
    {258, 176, "AudioNext"}, {259, 177, "AudioPrev"}, {260, 178, "AudioStop"}, {261, 179, "AudioPlay"},
    {265, 180, "Mail"}, {270, 166, "AC Back"}, {271, 167, "AC Forward"}, {273, 168, "AC Refresh"}, {272, 169, "AC Stop"},
    {268, 170, "AC Search"}, {274, 171, "AC Bookmarks"}, {269, 172, "AC Home"}, {282, 95, "Sleep"},
    {117, 47, "Help"}, {119, 41, "Select"}, {116, 43, "Execute"}, {156, 12, "Clear"}, {155, 3, "Cancel"},
};

// Keys that mean the same on Windows and share one code: Return and Keypad Enter, backslash
// and the ISO key left of Enter, Application and Menu, the two mute keys, WWW and AC Home,
// Computer and App1, Calculator and App2.
const std::set<std::set<int>> kSameMeaning = {
    {40, 88}, {49, 50}, {101, 118}, {127, 262}, {264, 269}, {267, 283}, {266, 284},
};

class KeyTable : public ::testing::Test {
protected:
    // Runs even when an ASSERT has left the test early, so a layout applied there cannot reach the
    // next test.
    void TearDown() override { input::ResetKeyboardLayout(); }

    static int Vk(const char* name) { return input::VirtualKeyFromScancode(ScancodeFromName(name), true); }
};

// With no layout applied, the layout-aware lookup and the positional one must agree: scancode 4
// gives 65 from both.
TEST_F(KeyTable, MatchesTheGoldenVirtualKeys)
{
    for (const GoldenKey& g : kGolden) {
        EXPECT_EQ(input::VirtualKeyFromScancode(g.scancode, true), g.vk) << g.key;
        EXPECT_EQ(input::PositionalVirtualKey(g.scancode), g.vk) << g.key;
    }
}

// Groups scancodes by the code they give and compares each group as a whole set. Return and Keypad
// Enter both give 13, so that group is {40, 88}, which kSameMeaning lists; a third key on 13 would
// make a set it does not list, and the test would fail.
TEST_F(KeyTable, EveryKeySdlNamesIsBindableAndKeysDoNotShareCodes)
{
    std::map<int, std::set<int>> byCode;
    for (int sc = 1; sc < input::kScancodeCount; ++sc) {
        std::string name = input::testing::ScancodeName(sc);
        if (name.empty()) continue;
        int vk = input::VirtualKeyFromScancode(sc, true);
        EXPECT_GT(vk, 0) << name << " has no code";
        EXPECT_LT(vk, 255) << name;
        byCode[vk].insert(sc);
    }
    // Keys SDL leaves unnamed: the ISO key beside left Shift and the international keys.
    for (int sc : {100, 135, 136, 137, 138, 139, 144, 145, 146})
        EXPECT_GT(input::VirtualKeyFromScancode(sc, true), 0) << sc;
    for (const auto& [vk, scancodes] : byCode) {
        if (scancodes.size() < 2) continue;
        EXPECT_TRUE(kSameMeaning.count(scancodes)) << "code " << vk << " is shared by scancode " << *scancodes.begin()
                                                   << " and " << *scancodes.rbegin();
    }
}

TEST_F(KeyTable, NumLockOffTurnsTheKeypadIntoNavigationKeys)
{
    const std::pair<const char*, int> cases[] = {
        {"Keypad 0", 45}, {"Keypad 1", 35}, {"Keypad 2", 40}, {"Keypad 3", 34}, {"Keypad 4", 37},
        {"Keypad 5", 12}, {"Keypad 6", 39}, {"Keypad 7", 36}, {"Keypad 8", 38}, {"Keypad 9", 33},
        {"Keypad .", 46},
        // Keys outside the keypad's digit block do not change.
        {"Keypad /", 111}, {"Keypad Enter", 13}, {"Up", 38}, {"8", 56},
    };
    for (auto [name, vk] : cases) EXPECT_EQ(input::VirtualKeyFromScancode(ScancodeFromName(name), false), vk) << name;
}

// The mark separates keys that can give the same code: Up and Keypad 8 both give 38 with Num Lock
// off. Side alone does not decide it, as Right Ctrl is marked and Right Shift is not.
TEST_F(KeyTable, ExtendedKeysAreTheOnesWindowsMarks)
{
    for (const char* name : {"Right Ctrl", "Right Alt", "Up", "Insert", "Delete", "Home", "PageDown",
                             "Keypad Enter", "Keypad /", "Numlock", "PrintScreen", "Left GUI", "Right GUI"})
        EXPECT_TRUE(input::IsExtendedScancode(ScancodeFromName(name))) << name;
    for (const char* name : {"Left Ctrl", "Left Alt", "Left Shift", "Right Shift", "Return", "Keypad 8",
                             "Keypad *", "A", "F4"})
        EXPECT_FALSE(input::IsExtendedScancode(ScancodeFromName(name))) << name;
}

// The round trip compares codes, not scancodes: 13 belongs to both Return and Keypad Enter, and
// the reverse lookup can answer just one of them.
TEST_F(KeyTable, ReverseLookupFindsAKeyForEveryGoldenCode)
{
    for (const GoldenKey& g : kGolden) {
        int sc = input::ScancodeFromVirtualKey(g.vk);
        ASSERT_GE(sc, 0) << g.key;
        EXPECT_EQ(input::VirtualKeyFromScancode(sc, true), g.vk) << g.key;
    }
    EXPECT_EQ(input::ScancodeFromVirtualKey(input::kVkShift), ScancodeFromName("Left Shift"));
    EXPECT_EQ(input::ScancodeFromVirtualKey(0), -1);
    EXPECT_EQ(input::ScancodeFromVirtualKey(300), -1);
}

struct LayoutCase {
    const char* name;
    std::vector<std::pair<const char*, int32_t>> symbols;   // SDL key name, symbol the layout gives it
    std::vector<std::pair<const char*, int>> expected;      // SDL key name, virtual key
};

// In the French case the M key gives ',' and so 0xBC, the ',' key gives ';' and so 0xBA, and the
// ';' key gives 'm' and so 'M', while the 1 key keeps '1' although it gives '&'. The Cyrillic
// symbols leave their keys the positional codes.
TEST_F(KeyTable, LettersAndPunctuationFollowTheLayoutWithoutSharingCodes)
{
    const LayoutCase cases[] = {
        {"French",
         {{"A", 'q'}, {"Q", 'a'}, {"W", 'z'}, {"Z", 'w'}, {";", 'm'}, {"M", ','}, {",", ';'}, {"1", '&'}},
         {{"A", 'Q'}, {"Q", 'A'}, {"W", 'Z'}, {"Z", 'W'}, {";", 'M'}, {"M", 0xBC}, {",", 0xBA}, {"1", '1'}}},
        {"German",
         {{"Y", 'z'}, {"Z", 'y'}, {"-", 0xDF}, {"/", '-'}, {"[", 0xFC}},
         {{"Y", 'Z'}, {"Z", 'Y'}, {"/", 0xBD}, {"[", 0xDB}}},
        {"Russian", {{"A", 0x444}, {"Q", 0x439}, {";", 0x436}}, {{"A", 'A'}, {"Q", 'Q'}, {";", 0xBA}}},
    };
    for (const LayoutCase& c : cases) {
        std::vector<int32_t> keycodes(input::kScancodeCount, 0);
        for (int sc = 0; sc < input::kScancodeCount; ++sc) {
            int vk = input::PositionalVirtualKey(sc);
            // Letter keys start with their lower-case US letter, so 65 becomes 97; other keys stay
            // at 0 unless the case gives them a symbol.
            keycodes[size_t(sc)] = (vk >= 'A' && vk <= 'Z') ? vk - 'A' + 'a' : 0;
        }
        for (const auto& [name, symbol] : c.symbols) keycodes[size_t(ScancodeFromName(name))] = symbol;
        input::ApplyKeyboardLayout(keycodes.data(), int(keycodes.size()));
        for (const auto& [name, vk] : c.expected) EXPECT_EQ(Vk(name), vk) << c.name << " " << name;
        std::map<int, int> owner;
        // This range holds both keys of just two same-meaning pairs, 40 with 88 and 49 with 50, so
        // one key of each is skipped and the rest must differ.
        for (int sc = 4; sc <= 100; ++sc) {
            int vk = input::VirtualKeyFromScancode(sc, true);
            if (vk == 0 || sc == 50 || sc == 88) continue;   // same-meaning keys
            // emplace keeps the first entry on a duplicate, so owner[vk] still names the earlier
            // scancode in the message.
            EXPECT_TRUE(owner.emplace(vk, sc).second) << c.name << ": scancodes " << owner[vk] << " and " << sc
                                                      << " share " << vk;
        }
        // TearDown runs once, after the whole loop, so each layout is cleared here before the next
        // is applied.
        input::ResetKeyboardLayout();
    }
}

TEST_F(KeyTable, SidedAndGenericCodes)
{
    // Both sides fold into one generic code and the way back picks the left key: 161 becomes 16,
    // and 16 becomes 160. Other codes, such as 65, pass through unchanged.
    const std::pair<int, int> sided[] = {{160, 16}, {161, 16}, {162, 17}, {163, 17}, {164, 18}, {165, 18}, {65, 65}};
    for (auto [s, g] : sided) EXPECT_EQ(input::GenericVirtualKey(s), g) << s;
    EXPECT_EQ(input::SidedVirtualKey(16), 160);
    EXPECT_EQ(input::SidedVirtualKey(17), 162);
    EXPECT_EQ(input::SidedVirtualKey(18), 164);
    EXPECT_EQ(input::SidedVirtualKey(65), 65);
}

}  // namespace
