#pragma once
// Writers of the chunks whose readers exist: the header (GEN8), objects (OBJT), scripts
// (SCPT), the code-index lists (GLOB, CLEN), texture pages (TXTR) and their entries (TPAG),
// and the code chunks (CODE, VARI, FUNC with the code-locals table).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/datawriter/DataWriter.h"

namespace datawriter {

struct GameHeaderDesc {
    uint8_t debugFlag = 0;
    // 7, 14 or 17 are the layouts written; any value from 7 to 17 is accepted.
    uint8_t bytecodeVersion = 17;
    std::string fileName = "game";
    std::string configName = "Default";
    uint32_t lastInstanceId = 100000;
    uint32_t lastTileId = 10000000;
    uint32_t gameId = 0;
    uint8_t identifier[16] = {};
    std::string projectName = "Game";
    uint32_t major = 2;
    uint32_t minor = 0;
    uint32_t release = 0;
    uint32_t build = 0;
    uint32_t windowWidth = 640;
    uint32_t windowHeight = 480;
    uint32_t infoFlags = 0;
    std::string displayName = "Game";
    int64_t optionMask = 0;
    uint32_t steamAppId = 0;
    std::vector<int32_t> roomOrder;
    float gameSpeed = 60.0f;
};

struct EventDesc {
    int32_t type = 0;
    int32_t number = 0;
    int32_t codeIndex = 0;
};

struct ObjectDesc {
    std::string name;
    int32_t sprite = -1;
    bool visible = true;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    bool physicsEnabled = false;
    bool physicsSensor = false;
    int32_t physicsShape = 1;
    float density = 0.5f;
    float restitution = 0.1f;
    int32_t collisionGroup = 0;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    float friction = 0.2f;
    bool physicsAwake = true;
    bool physicsKinematic = false;
    std::vector<float> points;  // x, y pairs
    std::vector<EventDesc> events;
    // False writes a 0 offset: an index without an object.
    bool present = true;
};

// An object-event record with one action naming the code entry (objects' event lists and
// time-line moments); its offset.
uint32_t WriteEventRecord(DataWriter& w, int32_t number, int32_t codeIndex);

struct MomentDesc {
    int32_t step = 0;
    // -1: a moment without an event record.
    int32_t codeIndex = -1;
};

struct TimeLineDesc {
    std::string name;
    // Steps must ascend for the reader to accept them.
    std::vector<MomentDesc> moments;
    // False writes a 0 offset: an empty slot.
    bool present = true;
};

void WriteTmln(DataWriter& w, const std::vector<TimeLineDesc>& timeLines);

struct ScriptDesc {
    std::string name;
    uint32_t codeIndex = 0;
    bool present = true;
};

// A TPAG entry: a rectangle on a texture page and the image it holds (little-endian i16 each).
struct TexturePageEntryDesc {
    int16_t x = 0, y = 0, width = 0, height = 0;
    int16_t xOffset = 0, yOffset = 0, cropWidth = 0, cropHeight = 0;
    int16_t fullWidth = 0, fullHeight = 0;
    // The TXTR page number; the loader replaces it by the texture id.
    int16_t page = 0;
};

// A TXTR page: flags (bit 0 "scaled"), the mip-level count (new-format games only) and the
// encoded image, written inside the chunk after the records.
struct TexturePageDesc {
    uint32_t flags = 0;
    uint32_t mipLevels = 0;
    std::vector<uint8_t> image;
};

// The options block ("OPTN") in the new layout: the switch bits, the scale and window colour,
// no stored values and no constants.
struct OptionsDesc {
    uint64_t flags = 0;
    int32_t scale = 100;
    uint32_t windowColour = 0xFFFFFFFF;
};
void WriteOptn(DataWriter& w, const OptionsDesc& options);

// Word 0 of the header: {flag, version, 0}; the room order's place and the words around it
// follow the version.
void WriteGen8(DataWriter& w, const GameHeaderDesc& header);
// Where WriteObjt put each present object's record and event table (absolute offsets, in
// object order), for tests that damage them.
struct ObjtLayout {
    std::vector<uint32_t> records;
    std::vector<uint32_t> eventTables;
};

// bytecodeVersion selects the physics block (6 and later; friction and flags from 9).
void WriteObjt(DataWriter& w, const std::vector<ObjectDesc>& objects, int32_t bytecodeVersion,
               ObjtLayout* layout = nullptr);
void WriteScpt(DataWriter& w, const std::vector<ScriptDesc>& scripts);
// "GLOB" or "CLEN": {count; code indices}.
void WriteCodeIndexList(DataWriter& w, const char* tag, const std::vector<int32_t>& codeIndices);
// "TPAG": {count; entry offsets; 22-byte entries}. Answers each entry's absolute offset (the
// sprite and font records refer to entries by it).
std::vector<uint32_t> WriteTpag(DataWriter& w, const std::vector<TexturePageEntryDesc>& entries);
// "TXTR": {count; record offsets; records; images}. newFormat (major version above 1) writes
// the mip-level word.
void WriteTxtr(DataWriter& w, const std::vector<TexturePageDesc>& pages, bool newFormat);

}  // namespace datawriter

namespace datawriter {

// A place in the bytecode: code entry and the index of an instruction word in it.
struct CodeRef {
    uint32_t code = 0;
    uint32_t word = 0;
};

struct CodeEntryDesc {
    std::string name;
    // Instruction and operand words as they stand in the file.
    std::vector<uint32_t> words;
    // Version 15 and later only.
    uint16_t localsCount = 0;
    uint16_t argumentWord = 0;
};

struct VariableDesc {
    std::string name;
    // Version 15 and later only.
    int32_t instanceKind = -1;
    int32_t storedId = 0;
    // Instructions whose operand word (the word after) names the variable.
    std::vector<CodeRef> refs;
};

struct FunctionDesc {
    std::string name;
    // Call instructions whose operand word (the word after) names the function.
    std::vector<CodeRef> refs;
};

// A code entry's locals by slot (the code-locals table after FUNC, version 15 and later).
struct CodeLocalsDesc {
    std::string codeName;
    std::vector<std::pair<uint32_t, std::string>> locals;
};

struct CodeChunksDesc {
    std::vector<CodeEntryDesc> code;
    std::vector<VariableDesc> variables;
    std::vector<FunctionDesc> functions;
    // The VARI header of version 15 and later.
    uint32_t globalCount = 0;
    uint32_t instanceCount = 0;
    uint32_t maxLocals = 0;
    std::vector<CodeLocalsDesc> codeLocals;
};

// "CODE", "VARI" and "FUNC" in the layout of the bytecode version (before 15, or 15 and
// later). The references of each name are threaded through the operand words as a chain in
// ascending order: each operand keeps its top bits (VARI) and holds the distance to the next
// reference, the last one 0.
void WriteCodeChunks(DataWriter& w, const CodeChunksDesc& desc, int32_t bytecodeVersion);

}  // namespace datawriter
