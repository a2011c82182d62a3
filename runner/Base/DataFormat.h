#pragma once
// The layout of the game data file, for all that reads or writes one: the loader, the data-file
// writer and the data tool's listing. Layout facts live here and nowhere else; what a reader
// does with a field (checks, defaults, logging) stays with the reader. Header-only and free of
// the rest of the runner, so the tools can take it on its own.
//
// All words are little-endian 32-bit. The file is a "FORM" container: {tag; size of the rest}
// then chunks {tag; body size; body}, each body padded to a whole word by the writer. Strings
// are absolute offsets of zero-terminated UTF-8 texts (0: none); each text follows its length
// word inside the string chunk.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace DataFormat {

// A chunk tag: its four letters, compared in the file as the word they make.
struct Tag {
    char text[5];

    constexpr uint32_t Word() const
    {
        return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
               uint32_t(uint8_t(text[3])) << 24;
    }
    static Tag At(const uint8_t* p)
    {
        Tag tag{};
        std::memcpy(tag.text, p, 4);
        return tag;
    }
    friend constexpr bool operator==(const Tag& a, const Tag& b) { return a.Word() == b.Word(); }
};

inline constexpr Tag FORM{"FORM"};
// The tag as a big-endian file starts.
inline constexpr Tag FORM_SWAPPED{"MROF"};
// {tag; size}: before the first chunk, and before every chunk body.
inline constexpr size_t CONTAINER_HEADER_BYTES = 8;
inline constexpr size_t CHUNK_HEADER_BYTES = 8;
inline constexpr size_t CHUNK_ALIGNMENT = 4;

// The header: GEN8; GEN7 and GENL are older names of the same body.
inline constexpr Tag CHUNK_GEN8{"GEN8"};
inline constexpr Tag CHUNK_GEN7{"GEN7"};
inline constexpr Tag CHUNK_GENL{"GENL"};
inline constexpr Tag CHUNK_OPTN{"OPTN"};
inline constexpr Tag CHUNK_LANG{"LANG"};
inline constexpr Tag CHUNK_EXTN{"EXTN"};
inline constexpr Tag CHUNK_SOND{"SOND"};
inline constexpr Tag CHUNK_AGRP{"AGRP"};
inline constexpr Tag CHUNK_SPRT{"SPRT"};
inline constexpr Tag CHUNK_BGND{"BGND"};
inline constexpr Tag CHUNK_PATH{"PATH"};
inline constexpr Tag CHUNK_SCPT{"SCPT"};
inline constexpr Tag CHUNK_GLOB{"GLOB"};
inline constexpr Tag CHUNK_SHDR{"SHDR"};
inline constexpr Tag CHUNK_FONT{"FONT"};
inline constexpr Tag CHUNK_TMLN{"TMLN"};
inline constexpr Tag CHUNK_OBJT{"OBJT"};
inline constexpr Tag CHUNK_ACRV{"ACRV"};
inline constexpr Tag CHUNK_SEQN{"SEQN"};
inline constexpr Tag CHUNK_TAGS{"TAGS"};
inline constexpr Tag CHUNK_FEDS{"FEDS"};
inline constexpr Tag CHUNK_ROOM{"ROOM"};
inline constexpr Tag CHUNK_TPAG{"TPAG"};
inline constexpr Tag CHUNK_TGIN{"TGIN"};
inline constexpr Tag CHUNK_EMBI{"EMBI"};
inline constexpr Tag CHUNK_TXTR{"TXTR"};
inline constexpr Tag CHUNK_AUDO{"AUDO"};
inline constexpr Tag CHUNK_CODE{"CODE"};
inline constexpr Tag CHUNK_VARI{"VARI"};
inline constexpr Tag CHUNK_FUNC{"FUNC"};
inline constexpr Tag CHUNK_STRG{"STRG"};
inline constexpr Tag CHUNK_CLEN{"CLEN"};
inline constexpr Tag CHUNK_DAFL{"DAFL"};
inline constexpr Tag CHUNK_HELP{"HELP"};
inline constexpr Tag CHUNK_STAT{"STAT"};
inline constexpr Tag CHUNK_PSPS{"PSPS"};
inline constexpr Tag CHUNK_RASP{"RASP"};
inline constexpr Tag CHUNK_NINE{"NINE"};

// Every tag a data file may hold; any other makes the file unknown to this runner.
inline constexpr Tag CHUNKS[] = {
    CHUNK_GEN8, CHUNK_GEN7, CHUNK_GENL, CHUNK_OPTN, CHUNK_LANG, CHUNK_EXTN, CHUNK_SOND, CHUNK_AGRP, CHUNK_SPRT,
    CHUNK_BGND, CHUNK_PATH, CHUNK_SCPT, CHUNK_GLOB, CHUNK_SHDR, CHUNK_FONT, CHUNK_TMLN, CHUNK_OBJT, CHUNK_ACRV,
    CHUNK_SEQN, CHUNK_TAGS, CHUNK_FEDS, CHUNK_ROOM, CHUNK_TPAG, CHUNK_TGIN, CHUNK_EMBI, CHUNK_TXTR, CHUNK_AUDO,
    CHUNK_CODE, CHUNK_VARI, CHUNK_FUNC, CHUNK_STRG, CHUNK_CLEN, CHUNK_DAFL, CHUNK_HELP, CHUNK_STAT, CHUNK_PSPS,
    CHUNK_RASP, CHUNK_NINE};

constexpr bool IsKnownChunk(const Tag& tag)
{
    for (const Tag& known : CHUNKS)
        if (known == tag) return true;
    return false;
}

constexpr bool IsHeaderChunk(const Tag& tag) { return tag == CHUNK_GEN8 || tag == CHUNK_GEN7 || tag == CHUNK_GENL; }

// The debug side file is a container of its own: DBGI {slot count; slots; offset count;
// offsets}, SCPT {count; script records} and INST {count; instance records}.
inline constexpr Tag DEBUG_DBGI{"DBGI"};
inline constexpr Tag DEBUG_SCPT{"SCPT"};
inline constexpr Tag DEBUG_INST{"INST"};

// The bytecode versions a data file may carry; the header's version selects the layouts below.
inline constexpr uint32_t OLDEST_VERSION = 7;
inline constexpr uint32_t NEWEST_VERSION = 17;

// Header words: a run of words and the first version whose header holds it.
struct HeaderField {
    uint32_t word;
    uint32_t words;
    uint32_t since;
};

// Byte 0 the debug flag, byte 1 the bytecode version.
inline constexpr HeaderField HEADER_FLAGS{0, 1, 0};
inline constexpr HeaderField HEADER_FILE_NAME{1, 1, 0};
inline constexpr HeaderField HEADER_CONFIG_NAME{2, 1, 0};
inline constexpr HeaderField HEADER_LAST_INSTANCE_ID{3, 1, 0};
inline constexpr HeaderField HEADER_LAST_TILE_ID{4, 1, 0};
inline constexpr HeaderField HEADER_GAME_ID{5, 1, 0};
// The 16-byte identifier; an older header puts the room order over its last word.
inline constexpr HeaderField HEADER_IDENTIFIER{6, 3, 0};
inline constexpr HeaderField HEADER_IDENTIFIER_TAIL{9, 1, 8};
inline constexpr HeaderField HEADER_PROJECT_NAME{10, 1, 8};
inline constexpr HeaderField HEADER_MAJOR{11, 1, 8};
inline constexpr HeaderField HEADER_MINOR{12, 1, 8};
inline constexpr HeaderField HEADER_RELEASE{13, 1, 8};
inline constexpr HeaderField HEADER_BUILD{14, 1, 8};
inline constexpr HeaderField HEADER_WINDOW_WIDTH{15, 1, 8};
inline constexpr HeaderField HEADER_WINDOW_HEIGHT{16, 1, 8};
inline constexpr HeaderField HEADER_INFO_FLAGS{17, 1, 8};
inline constexpr HeaderField HEADER_KEPT{18, 5, 8};
// 64-bit values are {low word; high word}.
inline constexpr HeaderField HEADER_UNUSED_64{23, 2, 8};
inline constexpr HeaderField HEADER_DISPLAY_NAME{25, 1, 10};
inline constexpr HeaderField HEADER_KEPT_64{26, 2, 11};
inline constexpr HeaderField HEADER_OPTION_MASK{28, 2, 12};
inline constexpr HeaderField HEADER_STEAM_APP_ID{30, 1, 13};
inline constexpr HeaderField HEADER_KEPT_WORD{31, 1, 14};

// In file order; the room order follows the last one a version holds.
inline constexpr HeaderField HEADER_FIELDS[] = {
    HEADER_FLAGS,           HEADER_FILE_NAME,    HEADER_CONFIG_NAME,  HEADER_LAST_INSTANCE_ID,
    HEADER_LAST_TILE_ID,    HEADER_GAME_ID,      HEADER_IDENTIFIER,   HEADER_IDENTIFIER_TAIL,
    HEADER_PROJECT_NAME,    HEADER_MAJOR,        HEADER_MINOR,        HEADER_RELEASE,
    HEADER_BUILD,           HEADER_WINDOW_WIDTH, HEADER_WINDOW_HEIGHT, HEADER_INFO_FLAGS,
    HEADER_KEPT,            HEADER_UNUSED_64,    HEADER_DISPLAY_NAME, HEADER_KEPT_64,
    HEADER_OPTION_MASK,     HEADER_STEAM_APP_ID, HEADER_KEPT_WORD,
};

constexpr bool Holds(uint32_t version, const HeaderField& field) { return version >= field.since; }

constexpr uint8_t HeaderDebugFlag(uint32_t flagsWord) { return uint8_t(flagsWord); }
constexpr uint8_t HeaderVersion(uint32_t flagsWord) { return uint8_t(flagsWord >> 8); }
constexpr uint32_t HeaderFlagsWord(uint8_t debugFlag, uint8_t version) { return debugFlag | uint32_t(version) << 8; }

// The word at which the room order {count; room indices} starts.
constexpr uint32_t RoomOrderWord(uint32_t version)
{
    uint32_t end = 0;
    for (const HeaderField& field : HEADER_FIELDS)
        if (Holds(version, field) && field.word + field.words > end) end = field.word + field.words;
    return end;
}

constexpr size_t IdentifierBytes(uint32_t version)
{
    return 4 * (HEADER_IDENTIFIER.words + (Holds(version, HEADER_IDENTIFIER_TAIL) ? HEADER_IDENTIFIER_TAIL.words : 0));
}

// From this version on, the room order is followed by unread bytes and then the f32 game speed.
inline constexpr uint32_t GAME_SPEED_SINCE = 14;
inline constexpr size_t GAME_SPEED_SKIPPED_BYTES = 40;

// A table chunk (OBJT, SCPT, ROOM, TPAG, TXTR, CODE, STRG) and every record list inside one:
// {count; count absolute offsets of records}; an offset of 0 is an empty slot. GLOB and CLEN
// hold {count; code indices}.

// STRG record: {length; the text's bytes; 0}; references point at the text.
inline constexpr size_t STRING_TEXT_OFFSET = 4;

// EXTN: {package count; that many record positions (0: no package)}. Package record: {name;
// second text; third text; file count; file record positions}. File record: {file name;
// finalisation name; initialisation name; kind; function count; function record positions (0:
// skipped)}. Function record: {name; id; kind; return type; external name; argument count;
// argument types}.
inline constexpr size_t EXTENSION_PACKAGE_NAME = 0;
inline constexpr size_t EXTENSION_PACKAGE_SECOND = 4;
inline constexpr size_t EXTENSION_PACKAGE_THIRD = 8;
inline constexpr size_t EXTENSION_PACKAGE_FILES = 12;  // count, then positions
inline constexpr size_t EXTENSION_PACKAGE_HEAD_WORDS = 4;
inline constexpr size_t EXTENSION_FILE_NAME = 0;
inline constexpr size_t EXTENSION_FILE_FINAL = 4;
inline constexpr size_t EXTENSION_FILE_INIT = 8;
inline constexpr size_t EXTENSION_FILE_KIND = 12;
inline constexpr size_t EXTENSION_FILE_FUNCTIONS = 16;  // count, then positions
inline constexpr size_t EXTENSION_FILE_HEAD_WORDS = 5;
inline constexpr size_t EXTENSION_FUNCTION_NAME = 0;
inline constexpr size_t EXTENSION_FUNCTION_ID = 4;
inline constexpr size_t EXTENSION_FUNCTION_KIND = 8;
inline constexpr size_t EXTENSION_FUNCTION_RETURN = 12;
inline constexpr size_t EXTENSION_FUNCTION_EXTERNAL = 16;
inline constexpr size_t EXTENSION_FUNCTION_ARGUMENT_COUNT = 20;
inline constexpr size_t EXTENSION_FUNCTION_ARGUMENTS = 24;
inline constexpr size_t EXTENSION_FUNCTION_HEAD_WORDS = 6;
inline constexpr uint32_t EXTENSION_MAX_ARGUMENTS = 16;

// SCPT record: {name; code index}.
inline constexpr size_t SCRIPT_NAME = 0;
inline constexpr size_t SCRIPT_CODE_INDEX = 4;
inline constexpr size_t SCRIPT_RECORD_BYTES = 8;

// The code chunks CODE, VARI and FUNC change layout from this version on.
inline constexpr uint32_t CODE_LAYOUT_VERSION = 15;
constexpr bool NewCodeLayout(int32_t version) { return version >= int32_t(CODE_LAYOUT_VERSION); }

// CODE entry: {name; bytecode length in bytes}, and then the bytecode before the new layout.
// In the new layout {u16 local count; u16 argument word}, the bytecode's offset relative to
// that field's own place, and the start within shared bytecode follow.
inline constexpr size_t CODE_NAME = 0;
inline constexpr size_t CODE_LENGTH = 4;
inline constexpr size_t CODE_LOCALS_WORD = 8;
inline constexpr size_t CODE_BYTECODE_OFFSET = 12;
inline constexpr size_t CODE_SHARED_START = 16;
constexpr size_t CodeEntryBytes(int32_t version) { return NewCodeLayout(version) ? 20 : 8; }
// The file offset of an entry's bytecode (the entry must lie in the file); negative when a
// damaged offset points before the file.
inline int64_t CodeBytecodeAt(const uint8_t* file, uint32_t entry, int32_t version)
{
    if (!NewCodeLayout(version)) return int64_t(entry) + int64_t(CodeEntryBytes(version));
    int32_t relative;
    std::memcpy(&relative, file + entry + CODE_BYTECODE_OFFSET, 4);
    return int64_t(entry) + int64_t(CODE_BYTECODE_OFFSET) + relative;
}

// Reference chains run through the operand words of the instructions that name a variable or a
// function: each operand holds the distance to the next reference (0 after the last).
inline constexpr size_t OPERAND_OFFSET = 4;

// VARI: in the new layout a head {global count; instance count; largest local count}, then
// entries {name; [instance kind; stored id;] reference count; first reference}. A variable
// reference names its instruction; the distance sits in the operand's low bits.
inline constexpr size_t VARIABLE_HEAD_BYTES = 12;
inline constexpr size_t VARIABLE_KIND = 4;
inline constexpr size_t VARIABLE_STORED_ID = 8;
constexpr size_t VariableEntryBytes(int32_t version) { return NewCodeLayout(version) ? 20 : 12; }
constexpr size_t VariableChainOffset(int32_t version) { return NewCodeLayout(version) ? 12 : 4; }
constexpr uint32_t VariableDistanceBits(int32_t version) { return NewCodeLayout(version) ? 28 : 29; }

// FUNC: the new layout starts with a count; entries {name; reference count; first reference}.
// A new-layout reference names the operand word itself, an old one its instruction. The
// code-locals table follows the new layout's entries: {count; records {local count; code name;
// {slot; name}...}}.
inline constexpr size_t FUNCTION_ENTRY_BYTES = 12;
inline constexpr size_t FUNCTION_CHAIN_OFFSET = 4;
constexpr size_t FunctionReferenceToOperand(int32_t version) { return NewCodeLayout(version) ? 0 : OPERAND_OFFSET; }
inline constexpr size_t CODE_LOCALS_HEAD_BYTES = 8;
inline constexpr size_t CODE_LOCALS_CODE_NAME = 4;
inline constexpr size_t CODE_LOCAL_BYTES = 8;
inline constexpr size_t CODE_LOCAL_NAME = 4;

// OPTN: the old layout (first word not negative) has a word per switch; the new one starts
// {negative marker; 2; 64-bit switch bits}. Either head ends with the constant count, and the
// constants {name; value} follow it.
inline constexpr uint32_t OPTIONS_NEW_LAYOUT_WORD = 2;
inline constexpr size_t OPTIONS_CONSTANT_BYTES = 8;
inline constexpr size_t OPTIONS_CONSTANT_VALUE = 4;
// The fields both layouts hold, at their place in each.
struct OptionsLayout {
    size_t headBytes;
    size_t scale;
    size_t windowColour;
    size_t storedValueA;
    size_t storedValueB;
    size_t storedText;
    size_t storedSwitch;
};
inline constexpr OptionsLayout OPTIONS_OLD{144, 20, 32, 56, 84, 104, 112};
inline constexpr OptionsLayout OPTIONS_NEW{64, 16, 20, 36, 40, 52, 56};
inline constexpr size_t OPTIONS_NEW_SWITCHES = 8;
// The old layout's switch words and the bit each sets; bit 23's word comes with version 5.
struct OptionsSwitch {
    uint16_t offset;
    uint8_t bit;
};
inline constexpr OptionsSwitch OPTIONS_OLD_SWITCHES[] = {
    {0, 0},   {4, 1},   {8, 2},   {12, 3},  {16, 4},  {24, 5},   {28, 6},   {52, 8},   {60, 9},   {64, 10},  {68, 11},
    {72, 12}, {76, 13}, {80, 14}, {88, 15}, {92, 16}, {108, 17}, {116, 18}, {124, 20}, {128, 21}, {132, 22},
};
inline constexpr OptionsSwitch OPTIONS_OLD_SWITCH_23{136, 23};
inline constexpr int32_t OPTIONS_SWITCH_23_SINCE = 5;

// TPAG entry: eleven little-endian i16 (rectangle, offsets, crop and full size, page number).
inline constexpr size_t TEXTURE_ENTRY_BYTES = 22;
inline constexpr size_t TEXTURE_ENTRY_PAGE = 20;
// TXTR record: {flags; [mip levels, new-format games;] image offset}.
constexpr size_t TexturePageRecordBytes(bool newFormat) { return newFormat ? 12 : 8; }

// OBJT record: {name; sprite; visible; solid; depth; persistent; parent; mask}; from version 6
// a physics block (from version 9 with friction, awake and kinematic) and its points (x, y
// f32 pairs); then the event table {type count; list offsets}, each list {count; event record
// offsets}; an event record is {number; action count; action offsets}, and an action's code
// index is its word 8.
inline constexpr size_t OBJECT_RECORD_BYTES = 32;
inline constexpr uint32_t OBJECT_PHYSICS_SINCE = 6;
inline constexpr uint32_t OBJECT_PHYSICS_EXTRA_SINCE = 9;
inline constexpr size_t OBJECT_PHYSICS_BYTES = 36;
inline constexpr size_t OBJECT_PHYSICS_EXTRA_BYTES = 12;
// Within the physics block: the point count.
inline constexpr size_t OBJECT_PHYSICS_POINT_COUNT = 32;
inline constexpr size_t OBJECT_PHYSICS_POINT_BYTES = 8;
constexpr size_t ObjectPhysicsBytes(int32_t version)
{
    if (version < int32_t(OBJECT_PHYSICS_SINCE)) return 0;
    return OBJECT_PHYSICS_BYTES + (version >= int32_t(OBJECT_PHYSICS_EXTRA_SINCE) ? OBJECT_PHYSICS_EXTRA_BYTES : 0);
}
inline constexpr size_t EVENT_NUMBER = 0;
inline constexpr size_t EVENT_ACTION_COUNT = 4;
inline constexpr size_t EVENT_FIRST_ACTION = 8;
inline constexpr size_t ACTION_CODE_INDEX = 32;

// ROOM record: {name; caption; width; height; speed; persistent; colour; show colour; creation
// code; flags | format << 16; background, view, instance and tile list offsets}; from version 6
// a physics block {world on; 4 words; gravity x, y; pixels to metres}, after which stand the
// offsets of the layer and the sequence data.
inline constexpr size_t ROOM_CREATION_CODE = 32;
inline constexpr size_t ROOM_FLAGS = 36;
inline constexpr size_t ROOM_BACKGROUNDS = 40;
inline constexpr size_t ROOM_VIEWS = 44;
inline constexpr size_t ROOM_INSTANCES = 48;
inline constexpr size_t ROOM_TILES = 52;
inline constexpr uint32_t ROOM_PHYSICS_SINCE = 6;
inline constexpr size_t ROOM_PHYSICS_WORLD = 56;
inline constexpr size_t ROOM_GRAVITY_X = 76;
inline constexpr size_t ROOM_GRAVITY_Y = 80;
inline constexpr size_t ROOM_PIXELS_TO_METRES = 84;
// The record up to the layer and sequence offsets.
constexpr size_t RoomRecordBytes(int32_t version) { return version >= int32_t(ROOM_PHYSICS_SINCE) ? 88 : 56; }
// Record formats (the high half of the flags word): 1 no layers, 2 layers, 3 layers and sequences.
inline constexpr uint16_t ROOM_FORMAT_PLAIN = 1;
inline constexpr uint16_t ROOM_FORMAT_LAYERS = 2;
inline constexpr uint16_t ROOM_FORMAT_SEQUENCES = 3;
inline constexpr size_t ROOM_LAYER_DATA = 88;
inline constexpr size_t ROOM_SEQUENCE_DATA = 92;
// List entries: a background is 10 words, a view 14, an instance 12 and a tile 12.
inline constexpr size_t ROOM_BACKGROUND_BYTES = 40;
inline constexpr size_t ROOM_VIEW_BYTES = 56;
inline constexpr size_t ROOM_INSTANCE_BYTES = 48;
inline constexpr size_t ROOM_TILE_BYTES = 48;
// Instance entry: {x; y; object; id; creation code; x scale, y scale, image speed (f32); image
// index; colour; angle (f32); pre-create code}.
inline constexpr size_t INSTANCE_X = 0;
inline constexpr size_t INSTANCE_Y = 4;
inline constexpr size_t INSTANCE_OBJECT = 8;
inline constexpr size_t INSTANCE_ID = 12;
inline constexpr size_t INSTANCE_CREATION_CODE = 16;
inline constexpr size_t INSTANCE_PRE_CREATE_CODE = 44;

// Layer record (the list at ROOM_LAYER_DATA): {name; id; kind; depth; x, y, h speed, v speed
// (f32); visible; effect on; effect type; effect entry count}, the effect entries {value type;
// name; value text} (entries of one name in a row make one parameter), then the data of its
// kind: a background {visible; foreground; sprite; tiled across; tiled down; stretch; colour;
// image index, image speed (f32); speed type}, instances {count; instance ids}, assets {the
// offsets of the tile, sprite and sequence lists (0: none)}, a tile map {tileset (negative: no
// map); cells across; cells down; the cells}. Effect layers and other kinds carry nothing more.
inline constexpr int32_t ROOM_LAYER_BACKGROUND = 1;
inline constexpr int32_t ROOM_LAYER_INSTANCES = 2;
inline constexpr int32_t ROOM_LAYER_ASSETS = 3;
inline constexpr int32_t ROOM_LAYER_TILES = 4;
inline constexpr int32_t ROOM_LAYER_EFFECT = 6;
inline constexpr size_t LAYER_NAME = 0;
inline constexpr size_t LAYER_ID = 4;
inline constexpr size_t LAYER_KIND = 8;
inline constexpr size_t LAYER_DEPTH = 12;
inline constexpr size_t LAYER_X = 16;
inline constexpr size_t LAYER_Y = 20;
inline constexpr size_t LAYER_HSPEED = 24;
inline constexpr size_t LAYER_VSPEED = 28;
inline constexpr size_t LAYER_VISIBLE = 32;
inline constexpr size_t LAYER_EFFECT_ON = 36;
inline constexpr size_t LAYER_EFFECT_TYPE = 40;
inline constexpr size_t LAYER_EFFECT_COUNT = 44;
inline constexpr size_t LAYER_HEAD_BYTES = 48;
inline constexpr size_t LAYER_EFFECT_VALUE_TYPE = 0;
inline constexpr size_t LAYER_EFFECT_NAME = 4;
inline constexpr size_t LAYER_EFFECT_VALUE = 8;
inline constexpr size_t LAYER_EFFECT_BYTES = 12;
// Effect value types: a number, a colour "#AARRGGBB" and a texture's name.
inline constexpr int32_t LAYER_EFFECT_REAL = 0;
inline constexpr int32_t LAYER_EFFECT_COLOUR = 1;
inline constexpr int32_t LAYER_EFFECT_TEXTURE = 2;
// The kind's data, from the end of the effect entries.
constexpr size_t LayerDataAt(uint32_t effectCount)
{
    return LAYER_HEAD_BYTES + size_t(effectCount) * LAYER_EFFECT_BYTES;
}
inline constexpr size_t LAYER_BACKGROUND_VISIBLE = 0;
inline constexpr size_t LAYER_BACKGROUND_FOREGROUND = 4;
inline constexpr size_t LAYER_BACKGROUND_SPRITE = 8;
inline constexpr size_t LAYER_BACKGROUND_HTILED = 12;
inline constexpr size_t LAYER_BACKGROUND_VTILED = 16;
inline constexpr size_t LAYER_BACKGROUND_STRETCH = 20;
inline constexpr size_t LAYER_BACKGROUND_COLOUR = 24;
inline constexpr size_t LAYER_BACKGROUND_IMAGE_INDEX = 28;
inline constexpr size_t LAYER_BACKGROUND_IMAGE_SPEED = 32;
inline constexpr size_t LAYER_BACKGROUND_SPEED_TYPE = 36;
inline constexpr size_t LAYER_BACKGROUND_BYTES = 40;
inline constexpr size_t LAYER_INSTANCE_COUNT = 0;
inline constexpr size_t LAYER_INSTANCE_IDS = 4;
// Asset lists, in this order, each {count; record offsets}.
inline constexpr size_t LAYER_ASSET_LISTS = 3;
inline constexpr size_t LAYER_TILE_LIST = 0;
inline constexpr size_t LAYER_SPRITE_LIST = 4;
inline constexpr size_t LAYER_SEQUENCE_LIST = 8;
inline constexpr size_t LAYER_TILEMAP_TILESET = 0;
inline constexpr size_t LAYER_TILEMAP_WIDTH = 4;
inline constexpr size_t LAYER_TILEMAP_HEIGHT = 8;
inline constexpr size_t LAYER_TILEMAP_CELLS = 12;
// Tile record: {x; y; sprite; source x; source y; width; height; depth; id; x scale, y scale
// (f32); colour}.
inline constexpr size_t LAYER_TILE_X = 0;
inline constexpr size_t LAYER_TILE_Y = 4;
inline constexpr size_t LAYER_TILE_SPRITE = 8;
inline constexpr size_t LAYER_TILE_SOURCE_X = 12;
inline constexpr size_t LAYER_TILE_SOURCE_Y = 16;
inline constexpr size_t LAYER_TILE_WIDTH = 20;
inline constexpr size_t LAYER_TILE_HEIGHT = 24;
inline constexpr size_t LAYER_TILE_DEPTH = 28;
inline constexpr size_t LAYER_TILE_ID = 32;
inline constexpr size_t LAYER_TILE_XSCALE = 36;
inline constexpr size_t LAYER_TILE_YSCALE = 40;
inline constexpr size_t LAYER_TILE_COLOUR = 44;
inline constexpr size_t LAYER_TILE_BYTES = 48;
// Sprite and sequence record: {name; sprite or sequence; x; y; x scale, y scale (f32); colour;
// speed (f32); speed type; position, angle (f32)}.
inline constexpr size_t LAYER_ASSET_NAME = 0;
inline constexpr size_t LAYER_ASSET_INDEX = 4;
inline constexpr size_t LAYER_ASSET_X = 8;
inline constexpr size_t LAYER_ASSET_Y = 12;
inline constexpr size_t LAYER_ASSET_XSCALE = 16;
inline constexpr size_t LAYER_ASSET_YSCALE = 20;
inline constexpr size_t LAYER_ASSET_COLOUR = 24;
inline constexpr size_t LAYER_ASSET_SPEED = 28;
inline constexpr size_t LAYER_ASSET_SPEED_TYPE = 32;
inline constexpr size_t LAYER_ASSET_POSITION = 36;
inline constexpr size_t LAYER_ASSET_ANGLE = 40;
inline constexpr size_t LAYER_ASSET_BYTES = 44;

// BGND record: {name; transparent; smooth; preload; page entry}. Newer-format games add the tile
// words {tile version; tile width; tile height; border x; border y; columns; frames per tile; tile
// count; an unread word; frame length (64-bit)}, read from tile version 2 on, and then tile count x
// frames per tile ids.
inline constexpr size_t BACKGROUND_NAME = 0;
inline constexpr size_t BACKGROUND_TRANSPARENT = 4;
inline constexpr size_t BACKGROUND_SMOOTH = 8;
inline constexpr size_t BACKGROUND_PRELOAD = 12;
inline constexpr size_t BACKGROUND_ENTRY = 16;
inline constexpr size_t BACKGROUND_RECORD_BYTES = 20;
inline constexpr size_t BACKGROUND_TILE_VERSION = 20;
inline constexpr int32_t BACKGROUND_TILES_SINCE = 2;
inline constexpr size_t BACKGROUND_TILE_WIDTH = 24;
inline constexpr size_t BACKGROUND_TILE_HEIGHT = 28;
inline constexpr size_t BACKGROUND_BORDER_X = 32;
inline constexpr size_t BACKGROUND_BORDER_Y = 36;
inline constexpr size_t BACKGROUND_COLUMNS = 40;
inline constexpr size_t BACKGROUND_FRAMES_PER_TILE = 44;
inline constexpr size_t BACKGROUND_TILE_COUNT = 48;
inline constexpr size_t BACKGROUND_FRAME_LENGTH = 56;
inline constexpr size_t BACKGROUND_TILE_IDS = 64;

// TGIN: {version; the group table}. Group record {name; the offsets of its lists of textures,
// sprites, skeletal sprites, fonts and tilesets}, each list {count; indices}.
inline constexpr uint32_t TEXTURE_GROUPS_NEWEST_VERSION = 1;
inline constexpr size_t TEXTURE_GROUP_TABLE = 4;
inline constexpr size_t TEXTURE_GROUP_NAME = 0;
inline constexpr size_t TEXTURE_GROUP_LISTS = 4;
inline constexpr size_t TEXTURE_GROUP_LIST_COUNT = 5;
inline constexpr size_t TEXTURE_GROUP_RECORD_BYTES = TEXTURE_GROUP_LISTS + 4 * TEXTURE_GROUP_LIST_COUNT;

// EMBI: {version; image count; images {name; page entry offset}}.
inline constexpr uint32_t EMBEDDED_IMAGES_VERSION = 1;
inline constexpr size_t EMBEDDED_IMAGE_COUNT = 4;
inline constexpr size_t EMBEDDED_IMAGE_LIST = 8;
inline constexpr size_t EMBEDDED_IMAGE_NAME = 0;
inline constexpr size_t EMBEDDED_IMAGE_ENTRY = 4;
inline constexpr size_t EMBEDDED_IMAGE_BYTES = 8;

// FEDS: {an unread word; the effect table}. Effect record {name; description text (JSON)}.
inline constexpr size_t EFFECT_TABLE = 4;
inline constexpr size_t EFFECT_NAME = 0;
inline constexpr size_t EFFECT_TEXT = 4;
inline constexpr size_t EFFECT_RECORD_BYTES = 8;

// FONT record: {name; display name; size; bold; italic; first | charset << 16 | (antialias + 1)
// << 24; last; page entry; x scale, y scale (f32); [ascender offset;] glyph count; glyph offsets}.
// The size is an f32 from the ascender's version on, a whole number before. A glyph is i16
// {code (u16); x; y; width; height; shift; offset; kerning count}, then its kerning pairs
// {other code; amount} (i16).
inline constexpr size_t FONT_NAME = 0;
inline constexpr size_t FONT_DISPLAY_NAME = 4;
inline constexpr size_t FONT_SIZE = 8;
inline constexpr size_t FONT_BOLD = 12;
inline constexpr size_t FONT_ITALIC = 16;
inline constexpr size_t FONT_RANGE = 20;
inline constexpr size_t FONT_LAST = 24;
inline constexpr size_t FONT_ENTRY = 28;
inline constexpr size_t FONT_SCALE_X = 32;
inline constexpr size_t FONT_SCALE_Y = 36;
inline constexpr size_t FONT_ASCENDER = 40;
inline constexpr uint32_t FONT_ASCENDER_SINCE = 17;
constexpr uint32_t FontGlyphCountOffset(int32_t version) { return version >= int32_t(FONT_ASCENDER_SINCE) ? 44 : 40; }
inline constexpr size_t FONT_GLYPH_BYTES = 16;
inline constexpr size_t FONT_GLYPH_KERNING_COUNT = 14;
inline constexpr size_t FONT_KERNING_BYTES = 4;

// PATH record: {name; kind (0 straight, 1 smooth); closed; precision; point count} and that
// many points {x; y; speed} (f32).
inline constexpr size_t PATH_NAME = 0;
inline constexpr size_t PATH_KIND = 4;
inline constexpr size_t PATH_CLOSED = 8;
inline constexpr size_t PATH_PRECISION = 12;
inline constexpr size_t PATH_POINT_COUNT = 16;
inline constexpr size_t PATH_RECORD_BYTES = 20;
inline constexpr size_t PATH_POINT_BYTES = 12;

// TAGS: {version; tag count; that many tag texts}, then a table of asset records {key; tag count;
// tag texts}. The key holds the asset kind in its top byte and the asset's index below it.
inline constexpr uint32_t TAGS_VERSION = 1;
inline constexpr size_t TAGS_TAG_COUNT = 4;
inline constexpr size_t TAGS_TAG_LIST = 8;
inline constexpr size_t TAG_ASSET_KEY = 0;
inline constexpr size_t TAG_ASSET_TAG_COUNT = 4;
inline constexpr size_t TAG_ASSET_TAG_LIST = 8;
constexpr uint32_t TagAssetKey(int32_t kind, int32_t index)
{
    return uint32_t(kind) << 24 | (uint32_t(index) & 0xFFFFFFu);
}
constexpr int32_t TagAssetKind(uint32_t key) { return int32_t(key) >> 24; }
constexpr uint32_t TagAssetIndex(uint32_t key) { return key & 0xFFFFFFu; }

// LANG: {an unread word; language count; entry count; the entry names}, then per language {name;
// region; one text per entry}.
inline constexpr size_t LANG_LANGUAGE_COUNT = 4;
inline constexpr size_t LANG_ENTRY_COUNT = 8;
inline constexpr size_t LANG_ENTRY_NAMES = 12;
inline constexpr size_t LANGUAGE_NAME = 0;
inline constexpr size_t LANGUAGE_REGION = 4;
inline constexpr size_t LANGUAGE_TEXTS = 8;
// Where a language's record starts within the body.
constexpr uint64_t LanguageAt(uint64_t entries, uint64_t language)
{
    return LANG_ENTRY_NAMES + entries * 4 + language * (LANGUAGE_TEXTS + entries * 4);
}

// SHDR record: {name; language, its top bit set when an extension follows; six source texts;
// vertex stage; pixel stage; attribute count; attribute names}. With both stages given they are
// compiled blobs; with one, that stage's compiler report. The extension is {version; 8 words
// from version 1, 12 from version 2}.
inline constexpr size_t SHADER_NAME = 0;
inline constexpr size_t SHADER_LANGUAGE = 4;
inline constexpr uint32_t SHADER_HAS_EXTENSION = 0x80000000u;
inline constexpr size_t SHADER_SOURCES = 8;
inline constexpr size_t SHADER_SOURCE_COUNT = 6;
inline constexpr size_t SHADER_VERTEX = 32;
inline constexpr size_t SHADER_PIXEL = 36;
inline constexpr size_t SHADER_ATTRIBUTE_COUNT = 40;
inline constexpr size_t SHADER_ATTRIBUTES = 44;
constexpr int ShaderExtensionWords(uint32_t version) { return version >= 2 ? 12 : version >= 1 ? 8 : 0; }

// TMLN record: {name; moment count; moments {step; event record offset, 0 for a moment without
// code}}; the event record is laid out as an object's.
inline constexpr size_t TIME_LINE_NAME = 0;
inline constexpr size_t TIME_LINE_MOMENT_COUNT = 4;
inline constexpr size_t TIME_LINE_MOMENTS = 8;
inline constexpr size_t MOMENT_STEP = 0;
inline constexpr size_t MOMENT_EVENT = 4;
inline constexpr size_t MOMENT_BYTES = 8;

// ACRV: {an unread word; the curve table}. Curve record {name; an unread word; channel count}
// followed by its channels, one after another: {name; type; iterations; point count} and that
// many points of six f32 (x, value, incoming handle dx and dy, outgoing handle dx and dy).
inline constexpr size_t CURVE_TABLE = 4;
inline constexpr size_t CURVE_RECORD_BYTES = 12;
inline constexpr size_t CURVE_CHANNEL_COUNT = 8;
inline constexpr size_t CURVE_CHANNEL_BYTES = 16;
inline constexpr size_t CURVE_CHANNEL_TYPE = 4;
inline constexpr size_t CURVE_CHANNEL_ITERATIONS = 8;
inline constexpr size_t CURVE_CHANNEL_POINT_COUNT = 12;
inline constexpr size_t CURVE_POINT_BYTES = 24;
// SPRT record: {name; width; height; box left, right, bottom, top; transparent; smooth; preload;
// box mode; collision kind; x origin; y origin; frame count}. A frame count of -1 marks the
// extended form, which goes on {version; body kind} and in newer-format files {playback speed
// (f32); speed type; [sequence offset, version 2 on]; [nine-slice offset, version 3 on]}. The
// body follows: a bitmap body is {[frame count, in a newer-format file whose record gives 0 or
// is extended]; frame page entry offsets; mask count; masks of height x whole bytes per row}.
inline constexpr size_t SPRITE_NAME = 0;
inline constexpr size_t SPRITE_WIDTH = 4;
inline constexpr size_t SPRITE_HEIGHT = 8;
inline constexpr size_t SPRITE_BOX_LEFT = 12;
inline constexpr size_t SPRITE_BOX_RIGHT = 16;
inline constexpr size_t SPRITE_BOX_BOTTOM = 20;
inline constexpr size_t SPRITE_BOX_TOP = 24;
inline constexpr size_t SPRITE_TRANSPARENT = 28;
inline constexpr size_t SPRITE_SMOOTH = 32;
inline constexpr size_t SPRITE_PRELOAD = 36;
inline constexpr size_t SPRITE_BOX_MODE = 40;
inline constexpr size_t SPRITE_COLLISION = 44;
inline constexpr size_t SPRITE_X_ORIGIN = 48;
inline constexpr size_t SPRITE_Y_ORIGIN = 52;
inline constexpr size_t SPRITE_FRAME_COUNT = 56;
inline constexpr size_t SPRITE_RECORD_BYTES = 60;
inline constexpr int32_t SPRITE_EXTENDED = -1;
inline constexpr size_t SPRITE_VERSION = 60;
inline constexpr size_t SPRITE_KIND = 64;
inline constexpr size_t SPRITE_SPEED = 68;
inline constexpr size_t SPRITE_SPEED_TYPE = 72;
inline constexpr size_t SPRITE_SEQUENCE = 76;
inline constexpr int32_t SPRITE_SEQUENCE_SINCE = 2;
inline constexpr size_t SPRITE_NINE_SLICE = 80;
inline constexpr int32_t SPRITE_NINE_SLICE_SINCE = 3;
inline constexpr int32_t SPRITE_NEWEST_VERSION = 3;
// Body kinds of the extended form.
inline constexpr int32_t SPRITE_BODY_BITMAP = 0;
inline constexpr int32_t SPRITE_BODY_VECTOR = 1;
inline constexpr int32_t SPRITE_BODY_SKELETAL = 2;
// Where an extended record's body starts.
constexpr size_t SpriteBodyOffset(bool newFormat, int32_t version)
{
    if (!newFormat) return SPRITE_SPEED;
    return version >= SPRITE_NINE_SLICE_SINCE ? SPRITE_NINE_SLICE + 4
           : version >= SPRITE_SEQUENCE_SINCE ? SPRITE_SEQUENCE + 4
                                              : SPRITE_SEQUENCE;
}
constexpr uint64_t SpriteMaskBytes(int64_t width, int64_t height) { return uint64_t(height) * ((uint64_t(width) + 7) / 8); }
// A sprite's sequence is a SEQN record after a word that is not read.
inline constexpr size_t SPRITE_SEQUENCE_SKIPPED = 4;
// Nine-slice record: {left; top; right; bottom; enabled; five tile modes}.
inline constexpr size_t NINE_SLICE_LEFT = 0;
inline constexpr size_t NINE_SLICE_TOP = 4;
inline constexpr size_t NINE_SLICE_RIGHT = 8;
inline constexpr size_t NINE_SLICE_BOTTOM = 12;
inline constexpr size_t NINE_SLICE_ENABLED = 16;
inline constexpr size_t NINE_SLICE_TILE_MODES = 20;
inline constexpr size_t NINE_SLICE_TILE_MODE_COUNT = 5;
inline constexpr size_t NINE_SLICE_RECORD_BYTES = 40;

// An embedded curve (a track's owned resource, a key's own curve): an unread word, then the body
// of a curve record.
inline constexpr size_t CURVE_EMBEDDED_SKIPPED = 4;

// SEQN: {an unread word; the sequence table}. Sequence record: {name; loop mode; playback speed
// (f32); speed type; length (f32); x origin; y origin; volume (f32)}, then its message keys,
// {track count; tracks}, {event function count; {event; function name}...} and its moment keys.
// A key list is {count; keys}: a key {key (f32); length (f32); stretched; disabled; channel
// count} and that many channel records {channel; payload}. A message payload is {text count;
// texts}, a moment's {name count, 0 or 1; that name}.
inline constexpr size_t SEQUENCE_TABLE = 4;
inline constexpr size_t SEQUENCE_NAME = 0;
inline constexpr size_t SEQUENCE_LOOP_MODE = 4;
inline constexpr size_t SEQUENCE_SPEED = 8;
inline constexpr size_t SEQUENCE_SPEED_TYPE = 12;
inline constexpr size_t SEQUENCE_LENGTH = 16;
inline constexpr size_t SEQUENCE_X_ORIGIN = 20;
inline constexpr size_t SEQUENCE_Y_ORIGIN = 24;
inline constexpr size_t SEQUENCE_VOLUME = 28;
inline constexpr size_t SEQUENCE_HEAD_BYTES = 32;
inline constexpr size_t SEQUENCE_EVENT_FUNCTION_BYTES = 8;
inline constexpr size_t KEY_TIME = 0;
inline constexpr size_t KEY_LENGTH = 4;
inline constexpr size_t KEY_STRETCHED = 8;
inline constexpr size_t KEY_DISABLED = 12;
inline constexpr size_t KEY_CHANNEL_COUNT = 16;
inline constexpr size_t KEY_HEAD_BYTES = 20;
// Track: {type name; name; sub-type; traits; applied once; tag count; owned resource count;
// sub-track count}, the tags {kind; [linked track id, for a link]}, the owned resources {type
// name; [an embedded curve, for OWNED_CURVE_TYPE]}, the sub-tracks, and for a type with keys its
// key block, which starts on a whole word of the file: {[interpolation, real and colour keys];
// a key list}.
inline constexpr size_t TRACK_TYPE_NAME = 0;
inline constexpr size_t TRACK_NAME = 4;
inline constexpr size_t TRACK_SUB_TYPE = 8;
inline constexpr size_t TRACK_TRAITS = 12;
inline constexpr size_t TRACK_APPLIED_ONCE = 16;
inline constexpr size_t TRACK_TAG_COUNT = 20;
inline constexpr size_t TRACK_RESOURCE_COUNT = 24;
inline constexpr size_t TRACK_SUB_TRACK_COUNT = 28;
inline constexpr size_t TRACK_HEAD_BYTES = 32;
inline constexpr int32_t TRACK_TAG_KIND_LINK = 0;
inline constexpr int32_t TRACK_TAG_KIND_INVISIBLE = 1;
inline constexpr int32_t TRACK_TAG_KIND_DISABLE = 2;
inline constexpr char OWNED_CURVE_TYPE[] = "CLAnimCurve";
// A track type name starts with two characters that are not compared.
inline constexpr size_t TRACK_TYPE_PREFIX = 2;
// The payload of a key's channel record, by track type: one word (a sprite, object, image,
// sequence, or a bool in its low byte); a text; {sound; emitter; playback mode}; {value (f32 or
// colour); has its own curve; curve id; [the embedded curve]}.
enum class TrackKeys : uint8_t { NONE, WORD, TEXT, AUDIO, REAL, COLOUR };
struct TrackType {
    const char* name;
    TrackKeys keys;
};
inline constexpr TrackType TRACK_REAL{"RealTrack", TrackKeys::REAL};
inline constexpr TrackType TRACK_GRAPHIC{"GraphicTrack", TrackKeys::WORD};
inline constexpr TrackType TRACK_INSTANCE{"InstanceTrack", TrackKeys::WORD};
inline constexpr TrackType TRACK_COLOUR{"ColourTrack", TrackKeys::COLOUR};
inline constexpr TrackType TRACK_SPRITE_FRAMES{"SpriteFramesTrack", TrackKeys::WORD};
inline constexpr TrackType TRACK_SEQUENCE{"SequenceTrack", TrackKeys::WORD};
inline constexpr TrackType TRACK_AUDIO{"AudioTrack", TrackKeys::AUDIO};
inline constexpr TrackType TRACK_GROUP{"GroupTrack", TrackKeys::NONE};
inline constexpr TrackType TRACK_CLIP_MASK{"ClipMaskTrack", TrackKeys::NONE};
inline constexpr TrackType TRACK_CLIP_MASK_MASK{"ClipMask_Mask", TrackKeys::NONE};
inline constexpr TrackType TRACK_CLIP_MASK_SUBJECT{"ClipMask_Subject", TrackKeys::NONE};
inline constexpr TrackType TRACK_STRING{"StringTrack", TrackKeys::TEXT};
inline constexpr TrackType TRACK_BOOL{"BoolTrack", TrackKeys::WORD};
inline constexpr const TrackType* TRACK_TYPES[] = {
    &TRACK_REAL,     &TRACK_GRAPHIC,   &TRACK_INSTANCE,       &TRACK_COLOUR,           &TRACK_SPRITE_FRAMES,
    &TRACK_SEQUENCE, &TRACK_AUDIO,     &TRACK_GROUP,          &TRACK_CLIP_MASK,        &TRACK_CLIP_MASK_MASK,
    &TRACK_CLIP_MASK_SUBJECT, &TRACK_STRING, &TRACK_BOOL};
// The type a full type name (prefix included) names, or null.
inline const TrackType* FindTrackType(const char* typeName)
{
    if (!typeName || std::strlen(typeName) < TRACK_TYPE_PREFIX) return nullptr;
    for (const TrackType* type : TRACK_TYPES)
        if (std::strcmp(typeName + TRACK_TYPE_PREFIX, type->name) == 0) return type;
    return nullptr;
}

// SOND entry (36 bytes): {name; kind; -; file name; -; volume (f32); pitch (f32, not read by
// the runner); audio group; audio index}. AGRP entry: {name; ...}. AUDO: {count; entry offsets}, each entry {byte length;
// bytes}. An audio group file "audiogroup%d.dat" is {8 bytes not read; "AUDO"; chunk size;
// AUDO body}, its entry offsets counting from the start of that file.
inline constexpr size_t SOUND_ENTRY_BYTES = 36;
inline constexpr size_t SOUND_NAME = 0;
inline constexpr size_t SOUND_KIND = 4;
inline constexpr size_t SOUND_FILE_NAME = 12;
inline constexpr size_t SOUND_VOLUME = 20;
inline constexpr size_t SOUND_PITCH = 24;
inline constexpr size_t SOUND_GROUP = 28;
inline constexpr size_t SOUND_AUDIO_INDEX = 32;
// Kinds: below 100 the older layout (above 0 streamed, else uncompressed); above 103 uncompressed.
inline constexpr int32_t SOUND_KIND_STREAMED = 100;
inline constexpr int32_t SOUND_KIND_WAV = 101;
inline constexpr int32_t SOUND_KIND_OGG_IN_MEMORY = 102;
inline constexpr int32_t SOUND_KIND_OGG_DECODED_ON_LOAD = 103;
inline constexpr size_t AUDIO_GROUP_FILE_TAG = 8;
inline constexpr size_t AUDIO_GROUP_FILE_BODY = 16;
inline constexpr char AUDIO_GROUP_FILE_NAME[] = "audiogroup%d.dat";

}  // namespace DataFormat
