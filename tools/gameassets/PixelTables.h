#pragma once
// The game's hand-drawn images as pixel tables, one text row per image row: '#' opaque white,
// 'k' opaque black, '.' transparent. The generator draws them; the tests compare against them.
#include <cstdint>

namespace gameassets {

// The thin digit font's characters, one frame each, in this order.
inline constexpr const char kThinNumbersChars[] = "0123456789,:.";
inline constexpr int32_t kThinNumbersWidth = 3, kThinNumbersHeight = 6;
inline constexpr const char* kThinNumbers[13][kThinNumbersHeight] = {
    {"###", "#.#", "#.#", "#.#", "###", "..."},  // 0
    {".#.", "##.", ".#.", ".#.", "###", "..."},  // 1
    {"###", "..#", "###", "#..", "###", "..."},  // 2
    {"###", "..#", ".##", "..#", "###", "..."},  // 3
    {"#.#", "#.#", "###", "..#", "..#", "..."},  // 4
    {"###", "#..", "###", "..#", "###", "..."},  // 5
    {"###", "#..", "###", "#.#", "###", "..."},  // 6
    {"###", "..#", "..#", ".#.", ".#.", "..."},  // 7
    {"###", "#.#", "###", "#.#", "###", "..."},  // 8
    {"###", "#.#", "###", "..#", "###", "..."},  // 9
    {"...", "...", "...", "...", "#..", "#.."},  // ,
    {"...", "#..", "...", "#..", "...", "..."},  // :
    {"...", "...", "...", "...", "#..", "..."},  // .
};

// The mouse pointer: its tip is the top-left pixel, the sprite's origin.
inline constexpr int32_t kPointerWidth = 8, kPointerHeight = 12;
inline constexpr const char* kPointer[kPointerHeight] = {
    "k.......", "kk......", "k#k.....", "k##k....", "k###k...", "k####k..",
    "k#####k.", "k######k", "k###kkkk", "k#k#k...", "kk.k#k..", "k...kk..",
};

// The decrement arrow, pointing left; the increment arrow is the same image mirrored.
inline constexpr int32_t kArrowSize = 12;
inline constexpr const char* kArrow[kArrowSize] = {
    ".......####.", "......#####.", ".....######.", "....#######.", "...########.", "..#########.",
    "..#########.", "...########.", "....#######.", ".....######.", "......#####.", ".......####.",
};

// The menus' left arrow, a chevron with its tip at the left; its origin is the middle of the
// image, so the mirrored right arrow spans the same width about its own position.
inline constexpr int32_t kMenuArrowWidth = 8, kMenuArrowHeight = 15, kMenuArrowOriginX = 4, kMenuArrowOriginY = 7;
inline constexpr const char* kMenuArrow[kMenuArrowHeight] = {
    "......##", ".....###", "....###.", "...###..", "..###...", ".###....", "###.....", "##......",
    "###.....", ".###....", "..###...", "...###..", "....###.", ".....###", "......##",
};

// The game-mode cards, 40 x 40 with the origin at the centre: the icons are drawn at twice
// these 12 x 12 tables, in the order of the card sprite's frames 1 to 6 (marathon flag,
// endless loop, rush bolt, intense flame, relaxed waves, impossible skull); the locked card is
// the padlock alone.
inline constexpr int32_t kCardSize = 40, kCardIconSize = 12, kCardIconScale = 2, kCardIconCount = 6;
inline constexpr const char* kCardIcons[kCardIconCount][kCardIconSize] = {
    {".#..........", ".########...", ".#########..", ".##########.", ".#########..", ".########...",
     ".#..........", ".#..........", ".#..........", ".#..........", ".#..........", "###........."},
    {"............", "............", "............", ".###....###.", "#...#..#...#", "#....##....#",
     "#....##....#", "#...#..#...#", ".###....###.", "............", "............", "............"},
    {".......###..", "......###...", ".....###....", "....###.....", "...#######..", ".......##...",
     "......##....", ".....##.....", "....##......", "...##.......", "..##........", ".#.........."},
    {".....#......", ".....##.....", "....###.....", "....####....", "...#####.#..", "..########..",
     "..###..###..", ".###....###.", ".##......##.", ".##..##..##.", "..##.##.##..", "...######..."},
    {"............", "............", "............", "..##....##..", ".#..#..#..#.", "#....##....#",
     "............", "..##....##..", ".#..#..#..#.", "#....##....#", "............", "............"},
    {"...######...", "..########..", ".##########.", ".##..##..##.", ".##..##..##.", ".##########.",
     "..###..###..", "...######...", "...#.##.#...", "...######...", "............", "............"},
};
inline constexpr const char* kPadlock[kCardIconSize] = {
    "....####....", "...#....#...", "..#......#..", "..#......#..", "..#......#..", ".##########.",
    ".##########.", ".####..####.", ".####..####.", ".##########.", ".##########.", ".##########.",
};

// The leaderboard page's navigation icons, 16 x 32 with the origin at the centre: frame 0 the
// arrow in the top rows (drawn mirrored for the down arrow), then the icons in the middle rows
// at the card icons' size: the list, the three filters (top scores, around me, friends), the
// seven boards as the card icons show their modes, a clock marking the speedrun boards.
inline constexpr int32_t kNavWidth = 16, kNavHeight = 32, kNavIconTop = 10, kNavArrowRows = 6;
inline constexpr const char* kNavArrow[kNavArrowRows] = {
    ".......##.......", "......####......", ".....######.....",
    "....########....", "...##########...", "..############..",
};
inline constexpr const char* kNavIcons[4][kCardIconSize] = {
    {"............", ".##.#######.", ".##.#######.", "............", ".##.#######.", ".##.#######.",
     "............", ".##.#######.", ".##.#######.", "............", "............", "............"},
    {".##########.", "##.######.##", "#..######..#", "##.######.##", ".##########.", "...######...",
     "....####....", ".....##.....", ".....##.....", "....####....", "...######...", "............"},
    {"....####....", "...######...", "...######...", "...######...", "....####....", "............",
     "..########..", ".##########.", ".##########.", ".##########.", ".##########.", "............"},
    {"..##....##..", ".####..####.", ".####..####.", "..##....##..", "............", ".####..####.",
     "#####..#####", "#####..#####", "#####..#####", "............", "............", "............"},
};
// The boards' card icons (kCardIcons) in board order, and whether each is a speedrun board.
inline constexpr int32_t kBoardCount = 7;
inline constexpr int32_t kBoardIcons[kBoardCount] = {0, 1, 3, 2, 0, 5, 5};
inline constexpr bool kSpeedrunBoards[kBoardCount] = {false, false, false, false, true, false, true};
inline constexpr int32_t kClockSize = 5, kClockLeft = 10, kClockTop = 23;
inline constexpr const char* kClockMark[kClockSize] = {".###.", "#.#.#", "#.###", "#...#", ".###."};

// Label glyphs of the button icons, 3 x 5 each; '-' is the minus sign.
inline constexpr int32_t kLabelWidth = 3, kLabelHeight = 5;
struct LabelGlyph {
    char c;
    const char* rows[kLabelHeight];
};
inline constexpr LabelGlyph kLabelGlyphs[] = {
    {'A', {".#.", "#.#", "###", "#.#", "#.#"}}, {'B', {"##.", "#.#", "##.", "#.#", "##."}},
    {'L', {"#..", "#..", "#..", "#..", "###"}}, {'R', {"##.", "#.#", "##.", "#.#", "#.#"}},
    {'S', {".##", "#..", ".#.", "..#", "##."}}, {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
    {'X', {"#.#", "#.#", ".#.", "#.#", "#.#"}}, {'Y', {"#.#", "#.#", ".#.", ".#.", ".#."}},
    {'Z', {"###", "..#", ".#.", "#..", "###"}}, {'1', {".#.", "##.", ".#.", ".#.", "###"}},
    {'2', {"##.", "..#", ".#.", "#..", "###"}}, {'3', {"##.", "..#", ".#.", "..#", "##."}},
    {'+', {"...", ".#.", "###", ".#.", "..."}}, {'-', {"...", "...", "###", "...", "..."}},
    {'N', {"##.", "#.#", "#.#", "#.#", "#.#"}}, {'E', {"###", "#..", "##.", "#..", "###"}},
    {'W', {"#.#", "#.#", "#.#", "###", "#.#"}},
};

// The board's cell sprite, 8 x 8 with its origin at the centre: the empty cell's dot, then the
// four block kinds (solid, inner diamond, ring with a centre dot, hatch), each lit at (4, 4).
inline constexpr int32_t kCellShapeSize = 8, kCellShapeCount = 5;
inline constexpr const char* kCellShapes[kCellShapeCount][kCellShapeSize] = {
    {"........", "........", "........", "...##...", "...##...", "........", "........", "........"},
    {"...##...", "..####..", ".######.", "########", "########", ".######.", "..####..", "...##..."},
    {"...##...", "..#..#..", ".#.##.#.", "#.####.#", "#.####.#", ".#.##.#.", "..#..#..", "...##..."},
    {"...##...", "..#..#..", ".#....#.", "#..##..#", "#..##..#", ".#....#.", "..#..#..", "...##..."},
    {"...##...", "..#.##..", ".##..##.", "#..#..##", "##..#..#", ".##..##.", "..##.#..", "...##..."},
};

// The title logo: the game's name in 5 x 7 letters one column apart, each pixel drawn as a
// square of kTitleLogoScale pixels, white so that the drawing tints it; its origin is its centre.
// The demo picture: its word in the same letters, unscaled, inside a frame.
inline constexpr const char kTitleLogoWord[] = "PRISMVALE";
inline constexpr const char kDemoWord[] = "DEMO";
inline constexpr int32_t kLogoGlyphWidth = 5, kLogoGlyphHeight = 7, kTitleLogoScale = 3;
struct LogoGlyph {
    char c;
    const char* rows[kLogoGlyphHeight];
};
inline constexpr LogoGlyph kLogoGlyphs[] = {
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
};

// The tutorial's pictures, each drawn about its centre in a box: an arrow to the left (mirrored
// for the right), an arrow down onto the floor, four equal blocks, and a tick.
inline constexpr int32_t kTutorialMoveWidth = 19, kTutorialMoveHeight = 13;
inline constexpr const char* kTutorialMove[kTutorialMoveHeight] = {
    "......#............", ".....##............", "....###............", "...####............",
    "..#################", ".##################", "###################", ".##################",
    "..#################", "...####............", "....###............", ".....##............",
    "......#............",
};
inline constexpr int32_t kTutorialDropWidth = 13, kTutorialDropHeight = 17;
inline constexpr const char* kTutorialDrop[kTutorialDropHeight] = {
    "....#####....", "....#####....", "....#####....", "....#####....", "....#####....", "....#####....",
    "#############", ".###########.", "..#########..", "...#######...", "....#####....", ".....###.....",
    "......#......", ".............", ".............", "#############", "#############",
};
inline constexpr int32_t kTutorialMatchWidth = 16, kTutorialMatchHeight = 16;
inline constexpr const char* kTutorialMatch[kTutorialMatchHeight] = {
    "#######..#######", "#.....#..#.....#", "#.###.#..#.###.#", "#.###.#..#.###.#", "#.###.#..#.###.#",
    "#.....#..#.....#", "#######..#######", "................", "................", "#######..#######",
    "#.....#..#.....#", "#.###.#..#.###.#", "#.###.#..#.###.#", "#.###.#..#.###.#", "#.....#..#.....#",
    "#######..#######",
};
inline constexpr int32_t kTutorialDoneWidth = 16, kTutorialDoneHeight = 12;
inline constexpr const char* kTutorialDone[kTutorialDoneHeight] = {
    "..............##", ".............###", "............###.", "...........###..", "##........###...",
    "###......###....", ".###....###.....", "..###..###......", "...######.......", "....####........",
    ".....##.........", "................",
};

}  // namespace gameassets
