/*
 * Keeps two scancode tables: a fixed one expanded once from the US pairs, and a current one that
 * lookups in both directions read. Applying a layout rebuilds the current table from the fixed
 * one, gives letter and punctuation keys the codes of their symbols, then moves keys whose code
 * was given away to free codes. Keypad keys with Num Lock off are answered ahead of the table. The
 * current table is shared state, so a layout change alters later lookups.
 */
#include "platform/input/KeyTable.h"

#include <array>
#include <cstring>

namespace input {
namespace {

// Negative, so it can't be mistaken for a virtual key or for the table's 0, which means no key.
constexpr int kSpare = -1;

struct Pair { int16_t scancode; int16_t vk; };

// Positional codes of a US keyboard. kSpare: the key has no virtual key of its own and gets
// one of the free codes below, in scancode order.
constexpr Pair kPositional[] = {
    {4, 'A'}, {5, 'B'}, {6, 'C'}, {7, 'D'}, {8, 'E'}, {9, 'F'}, {10, 'G'}, {11, 'H'}, {12, 'I'},
    {13, 'J'}, {14, 'K'}, {15, 'L'}, {16, 'M'}, {17, 'N'}, {18, 'O'}, {19, 'P'}, {20, 'Q'},
    {21, 'R'}, {22, 'S'}, {23, 'T'}, {24, 'U'}, {25, 'V'}, {26, 'W'}, {27, 'X'}, {28, 'Y'},
    {29, 'Z'},
    {30, '1'}, {31, '2'}, {32, '3'}, {33, '4'}, {34, '5'}, {35, '6'}, {36, '7'}, {37, '8'},
    {38, '9'}, {39, '0'},
    {40, kVkReturn}, {41, kVkEscape}, {42, kVkBack}, {43, kVkTab}, {44, kVkSpace},
    {45, 0xBD}, {46, 0xBB}, {47, 0xDB}, {48, 0xDD}, {49, 0xDC},
    {50, 0xDC},   // the ISO key left of Enter sends the backslash key's scancode on a PC keyboard
    {51, 0xBA}, {52, 0xDE}, {53, 0xC0}, {54, 0xBC}, {55, 0xBE}, {56, 0xBF},
    {57, kVkCapital},
    {58, 0x70}, {59, 0x71}, {60, 0x72}, {61, 0x73}, {62, 0x74}, {63, 0x75}, {64, 0x76},
    {65, 0x77}, {66, 0x78}, {67, 0x79}, {68, 0x7A}, {69, 0x7B},
    {70, kVkSnapshot}, {71, kVkScroll}, {72, kVkPause}, {73, kVkInsert}, {74, kVkHome},
    {75, kVkPrior}, {76, kVkDelete}, {77, kVkEnd}, {78, kVkNext},
    {79, kVkRight}, {80, kVkLeft}, {81, kVkDown}, {82, kVkUp},
    {83, kVkNumLock}, {84, kVkDivide}, {85, kVkMultiply}, {86, kVkSubtract}, {87, kVkAdd},
    {88, kVkReturn},
    {89, 0x61}, {90, 0x62}, {91, 0x63}, {92, 0x64}, {93, 0x65}, {94, 0x66}, {95, 0x67},
    {96, 0x68}, {97, 0x69}, {98, 0x60}, {99, kVkDecimal},
    {100, 0xE2},  // the extra ISO key beside left Shift
    {101, 0x5D},  // application (context menu) key
    {102, kSpare},  // power
    {103, 0x92},  // keypad =
    {104, 0x7C}, {105, 0x7D}, {106, 0x7E}, {107, 0x7F}, {108, 0x80}, {109, 0x81},
    {110, 0x82}, {111, 0x83}, {112, 0x84}, {113, 0x85}, {114, 0x86}, {115, 0x87},
    {116, 0x2B}, {117, 0x2F}, {118, 0x5D}, {119, 0x29},
    {120, kSpare}, {121, kSpare}, {122, kSpare}, {123, kSpare}, {124, kSpare}, {125, kSpare},
    {126, kSpare},
    {127, 0xAD}, {128, 0xAF}, {129, 0xAE},
    {133, kVkSeparator}, {134, kSpare},
    {135, 0xC1},  // international 1 (Brazilian / and Japanese ro key)
    {136, kSpare}, {137, kSpare},
    {138, 0x1C}, {139, 0x1D},   // convert, non-convert
    {140, kSpare}, {141, kSpare}, {142, kSpare}, {143, kSpare},
    {144, 0x15}, {145, 0x19},   // hangul / kana, hanja / kanji
    {146, kSpare}, {147, kSpare}, {148, kSpare}, {149, kSpare}, {150, kSpare}, {151, kSpare},
    {152, kSpare},
    {153, kSpare}, {154, kSpare},
    {155, 0x03}, {156, kVkClear},
    {157, kSpare}, {158, kSpare}, {159, kSpare}, {160, kSpare}, {161, kSpare}, {162, kSpare},
    {163, 0xF7}, {164, 0xF8},
    {176, kSpare}, {177, kSpare}, {178, kSpare}, {179, kSpare}, {180, kSpare}, {181, kSpare},
    {182, kSpare}, {183, kSpare}, {184, kSpare}, {185, kSpare}, {186, kSpare}, {187, kSpare},
    {188, kSpare}, {189, kSpare}, {190, kSpare}, {191, kSpare}, {192, kSpare}, {193, kSpare},
    {194, kSpare}, {195, kSpare}, {196, kSpare}, {197, kSpare}, {198, kSpare}, {199, kSpare},
    {200, kSpare}, {201, kSpare}, {202, kSpare}, {203, kSpare}, {204, kSpare}, {205, kSpare},
    {206, kSpare}, {207, kSpare}, {208, kSpare}, {209, kSpare}, {210, kSpare}, {211, kSpare},
    {212, kSpare}, {213, kSpare}, {214, kSpare}, {215, kSpare}, {216, kSpare}, {217, kSpare},
    {218, kSpare}, {219, kSpare}, {220, kSpare}, {221, kSpare},
    {224, kVkLControl}, {225, kVkLShift}, {226, kVkLMenu}, {227, 0x5B},
    {228, kVkRControl}, {229, kVkRShift}, {230, kVkRMenu}, {231, 0x5C},
    {257, 0x1F},  // mode switch
    {258, 0xB0}, {259, 0xB1}, {260, 0xB2}, {261, 0xB3}, {262, 0xAD},
    {263, 0xB5}, {264, 0xAC}, {265, 0xB4}, {266, 0xB7}, {267, 0xB6},
    {268, 0xAA}, {269, 0xAC}, {270, 0xA6}, {271, 0xA7}, {272, 0xA9}, {273, 0xA8}, {274, 0xAB},
    {275, kSpare}, {276, kSpare}, {277, kSpare}, {278, kSpare}, {279, kSpare}, {280, kSpare},
    {281, kSpare}, {282, 0x5F}, {283, 0xB6}, {284, 0xB7},
    {285, kSpare}, {286, kSpare}, {287, kSpare}, {288, kSpare}, {289, kSpare}, {290, kSpare},
};

// Codes Windows leaves unassigned, reserved or OEM-specific.
constexpr uint8_t kFreeCodes[] = {
    0x07, 0x0A, 0x0B, 0x0E, 0x0F, 0x16, 0x17, 0x18, 0x1A, 0x1E, 0x2A, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x5E,
    0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xB8, 0xB9, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8,
    0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7,
    0xD8, 0xD9, 0xDA, 0xDF, 0xE0, 0xE1, 0xE3, 0xE4, 0xE6, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED,
    0xEE, 0xEF, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE,
};

using Table = std::array<uint8_t, kScancodeCount>;

// Scancodes missing from the pairs stay 0. Pair order matters: spare keys draw codes as they come,
// so 102 gets 0x07 and 120 gets 0x0A, and inserting a spare pair shifts the codes of those after
// it.
Table BuildPositional()
{
    Table t{};
    size_t nextFree = 0;
    for (const Pair& p : kPositional) {
        int vk = p.vk;
        // The 89 spare pairs use 89 of the 94 free codes, which leaves 0xFA to 0xFE for
        // ApplyKeyboardLayout; a spare key beyond the list would get 0.
        if (vk == kSpare) vk = nextFree < sizeof kFreeCodes ? kFreeCodes[nextFree++] : 0;
        t[size_t(p.scancode)] = uint8_t(vk);
    }
    return t;
}

const Table& Positional()
{
    static const Table table = BuildPositional();
    return table;
}

// Starts as a copy of the positional table and is handed out by reference, so ApplyKeyboardLayout
// and ResetKeyboardLayout can overwrite it in place.
Table& Current()
{
    static Table table = Positional();
    return table;
}

// Printable symbols that have a virtual key of their own on a US keyboard.
int VirtualKeyOfSymbol(int32_t symbol)
{
    // Letter codes are the capitals, so 'q' gives 0x51. A symbol that is already a capital, or an
    // accented letter, ends as 0 and the key counts as unmatched.
    if (symbol >= 'a' && symbol <= 'z') return symbol - 'a' + 'A';
    switch (symbol) {
    case ';': return 0xBA;
    case '=': return 0xBB;
    case ',': return 0xBC;
    case '-': return 0xBD;
    case '.': return 0xBE;
    case '/': return 0xBF;
    case '`': return 0xC0;
    case '[': return 0xDB;
    case '\\': return 0xDC;
    case ']': return 0xDD;
    case '\'': return 0xDE;
    default: return 0;
    }
}

bool FollowsLayout(int scancode)
{
    // Letters and punctuation; the digit row stays positional, as it does on Windows.
    return (scancode >= 4 && scancode <= 29) || (scancode >= 45 && scancode <= 56) || scancode == 100;
}

// Scancodes 89 to 99 are the keypad's 1 to 9, 0 and point; an answer of 0 tells the caller to go
// on to the table.
int NumLockOffKey(int scancode)
{
    switch (scancode) {
    case 89: return kVkEnd;
    case 90: return kVkDown;
    case 91: return kVkNext;
    case 92: return kVkLeft;
    case 93: return kVkClear;
    case 94: return kVkRight;
    case 95: return kVkHome;
    case 96: return kVkUp;
    case 97: return kVkPrior;
    case 98: return kVkInsert;
    case 99: return kVkDelete;
    default: return 0;
    }
}

}  // namespace

int PositionalVirtualKey(int scancode)
{
    if (scancode < 0 || scancode >= kScancodeCount) return 0;
    return Positional()[size_t(scancode)];
}

int VirtualKeyFromScancode(int scancode, bool numLock)
{
    if (scancode < 0 || scancode >= kScancodeCount) return 0;
    if (!numLock) {
        // Keypad 1 (89) gives End here, but 0x61 from the table with Num Lock on; keypad Enter
        // (88) gets 0 here and falls through to Return.
        if (int vk = NumLockOffKey(scancode)) return vk;
    }
    return Current()[size_t(scancode)];
}

int ScancodeFromVirtualKey(int vk)
{
    // 0 is refused because unlisted scancodes hold 0, and the search would report the first of
    // them as a key.
    if (vk <= 0 || vk > 255) return -1;
    // The table holds Shift, Ctrl and Alt by side, so a generic 0x10 is searched as left Shift and
    // finds 225.
    vk = SidedVirtualKey(vk);
    const Table& t = Current();
    // Several keys may share a code and the lowest scancode wins: Return gives 40, not keypad
    // Enter at 88.
    for (int sc = 0; sc < kScancodeCount; ++sc)
        if (t[size_t(sc)] == vk) return sc;
    for (int sc = 89; sc <= 99; ++sc)   // the navigation codes of the keypad with Num Lock off
        if (NumLockOffKey(sc) == vk) return sc;
    return -1;
}

// Tells apart keys that share a virtual key: keypad Enter (88) is extended and the main Enter (40)
// is not.
bool IsExtendedScancode(int scancode)
{
    switch (scancode) {
    case 70: case 73: case 74: case 75: case 76: case 77: case 78: case 79: case 80: case 81:
    case 82: case 83: case 84: case 88: case 101: case 118: case 227: case 228: case 230: case 231:
        return true;
    default:
        return scancode >= 258 && scancode <= 284;
    }
}

// The first pass hands out codes by symbol, the second moves the keys that lost theirs. If
// scancode 56 yields '-', it gets 0xBD; scancode 45, if its own symbol has no code, would still
// hold its positional 0xBD and so moves to a free code, 0xFA when it is the first to move.
void ApplyKeyboardLayout(const int32_t* keycodeOfScancode, int count)
{
    const Table& base = Positional();
    // Starting from the fixed table keeps an earlier layout from leaking into this one.
    Table t = base;
    bool fromLayout[kScancodeCount] = {};
    bool taken[256] = {};
    for (int sc = 0; sc < count && sc < kScancodeCount; ++sc) {
        if (!FollowsLayout(sc)) continue;
        int vk = VirtualKeyOfSymbol(keycodeOfScancode[sc]);
        // When two keys yield the same symbol, the lower scancode gets its code and the other is
        // left to the second pass.
        if (vk == 0 || taken[vk]) continue;
        t[size_t(sc)] = uint8_t(vk);
        fromLayout[sc] = true;
        taken[vk] = true;
    }
    // A positional key whose code the layout gave to another key takes a free code instead,
    // so two keys never share a code.
    bool used[256] = {};
    // Taken after the first pass, so free codes already held by spare keys are not handed out
    // again.
    for (int sc = 0; sc < kScancodeCount; ++sc) used[t[size_t(sc)]] = true;
    size_t nextFree = 0;
    for (int sc = 0; sc < kScancodeCount; ++sc) {
        // Only layout-following keys that got nothing from the layout, and whose code was given
        // away, need to move.
        if (!FollowsLayout(sc) || fromLayout[sc] || !taken[t[size_t(sc)]]) continue;
        while (nextFree < sizeof kFreeCodes && used[kFreeCodes[nextFree]]) ++nextFree;
        if (nextFree == sizeof kFreeCodes) break;   // none left: the keys keep sharing a code
        uint8_t code = kFreeCodes[nextFree++];
        t[size_t(sc)] = code;
        used[code] = true;
    }
    Current() = t;
}

void ResetKeyboardLayout()
{
    Current() = Positional();
}

int GenericVirtualKey(int vk)
{
    switch (vk) {
    case kVkLShift: case kVkRShift: return kVkShift;
    case kVkLControl: case kVkRControl: return kVkControl;
    case kVkLMenu: case kVkRMenu: return kVkMenu;
    default: return vk;
    }
}

// Not the inverse of GenericVirtualKey: right Shift 0xA1 becomes 0x10 there, and 0x10 becomes left
// Shift 0xA0 here.
int SidedVirtualKey(int vk)
{
    switch (vk) {
    case kVkShift: return kVkLShift;
    case kVkControl: return kVkLControl;
    case kVkMenu: return kVkLMenu;
    default: return vk;
    }
}

}  // namespace input
