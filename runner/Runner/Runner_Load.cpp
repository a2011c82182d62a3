#include "runner/Runner/Runner_Load.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "runner/Code/Code_Main.h"
#include "runner/Code/GC.h"
#include "runner/Object/Object_Main.h"
#include "runner/Option/Option_Main.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Room/Room_Main.h"
#include "runner/Script/Script_Main.h"

GameHeader g_GameHeader;

namespace {

uint8_t* s_data = nullptr;
size_t s_size = 0;
bool s_inAWindow = false;
bool s_prePassFailed = false;
bool s_hasCode = false;
// The pre-pass made the variable name tables from a VARI chunk.
bool s_variRead = false;
uint32_t s_stringCount = 0;
uint32_t s_stringTable = 0;
std::vector<int32_t> s_globalInit;
std::vector<int32_t> s_gameEnd;
// The first failure since the pre-pass began.
std::string s_failure;

uint32_t ReadU32(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

struct ChunkTag {
    char text[5];
    uint32_t value;
};

ChunkTag TagAt(const uint8_t* p)
{
    ChunkTag tag;
    std::memcpy(tag.text, p, 4);
    tag.text[4] = 0;
    tag.value = ReadU32(p);
    return tag;
}

bool Is(const ChunkTag& tag, const char* text) { return std::memcmp(tag.text, text, 4) == 0; }

// The chunks each reader takes once: a second copy would enter its records again over the
// first (two objects of one index sharing event handlers) or split what the walks keep. The
// three header tags count as one.
bool Repeated(const ChunkTag& tag, std::vector<uint32_t>* seen)
{
    static const char* const once[] = {"GEN8", "GEN7", "GENL", "OBJT", "SCPT", "GLOB", "CLEN",
                                       "CODE", "VARI", "FUNC", "STRG", "TXTR", "TPAG", "OPTN", "ROOM"};
    bool single = false;
    for (const char* name : once) single = single || Is(tag, name);
    if (!single) return false;
    const bool header = Is(tag, "GEN8") || Is(tag, "GEN7") || Is(tag, "GENL");
    const uint32_t key = header ? TagAt(reinterpret_cast<const uint8_t*>("GEN8")).value : tag.value;
    for (uint32_t s : *seen)
        if (s == key) {
            LoadGame_Fail("Data file damaged: a second %s chunk\n", header ? "header" : tag.text);
            return true;
        }
    seen->push_back(key);
    return false;
}

bool ContainerMatches(const uint8_t* data, size_t size)
{
    return data && size >= 8 && std::memcmp(data, "FORM", 4) == 0 && uint64_t(ReadU32(data + 4)) == uint64_t(size) - 8;
}

// Calls visit(tag, body, bodySize) for every chunk of non-zero size. A chunk header cut off by
// the end of the file, or a body running past it, ends the walk with false.
template <typename Visit>
bool WalkChunks(const uint8_t* data, size_t size, Visit&& visit)
{
    size_t at = 8;
    while (at < size) {
        if (size - at < 8) {
            LoadGame_Fail("Data file damaged: a chunk header at %zu is cut off by the end of the file\n", at);
            return false;
        }
        const ChunkTag tag = TagAt(data + at);
        const uint32_t chunkSize = ReadU32(data + at + 4);
        if (chunkSize > size - at - 8) {
            LoadGame_Fail("Data file damaged: chunk %s at %zu runs %u bytes past the end of the file\n", tag.text, at,
                          uint32_t(chunkSize - (size - at - 8)));
            return false;
        }
        if (chunkSize != 0) visit(tag, data + at + 8, size_t(chunkSize));
        at += 8 + size_t(chunkSize);
    }
    return true;
}

// A string field: 0 is none; otherwise the offset and its terminator must lie in the file.
bool StringAt(const uint8_t* file, size_t fileSize, uint32_t offset, const char** text)
{
    if (offset == 0) {
        *text = nullptr;
        return true;
    }
    if (offset >= fileSize || !std::memchr(file + offset, 0, fileSize - offset)) return false;
    *text = reinterpret_cast<const char*>(file + offset);
    return true;
}

// The word at which the room order starts.
uint32_t RoomOrderWord(uint8_t version)
{
    if (version <= 7) return 9;
    if (version <= 9) return 25;
    if (version == 10) return 26;
    if (version == 11) return 28;
    if (version == 12) return 30;
    if (version == 13) return 31;
    return 32;
}

bool HeaderFail(const char* what) { return LoadGame_Fail("GEN8 chunk: %s lies outside the header\n", what); }

// A {count; count code indices} list, checked against the body.
bool ReadCodeIndexList(const ChunkTag& tag, const uint8_t* body, size_t size, std::vector<int32_t>* list)
{
    list->clear();
    if (size < 4) {
        LoadGame_Fail("%s chunk: too short for its count\n", tag.text);
        return false;
    }
    const uint32_t count = ReadU32(body);
    if (count > (size - 4) / 4) {
        LoadGame_Fail("%s chunk: %u entries do not fit in the chunk\n", tag.text, count);
        return false;
    }
    list->reserve(count);
    for (uint32_t i = 0; i < count; ++i) list->push_back(int32_t(ReadU32(body + 4 + size_t(i) * 4)));
    return true;
}

// The pre-pass header fields: what start-up needs before the load (new-format flag, window).
bool ReadHeaderFields(const uint8_t* body, size_t size, const uint8_t* file, size_t fileSize)
{
    GameHeader& h = g_GameHeader;
    auto word = [&](uint32_t index, uint32_t* value) {
        if (size_t(index) * 4 + 4 > size) return false;
        *value = ReadU32(body + size_t(index) * 4);
        return true;
    };
    uint32_t w0, config, project;
    if (!word(0, &w0)) return HeaderFail("word 0");
    h.debugFlag = uint8_t(w0);
    h.bytecodeVersion = uint8_t(w0 >> 8);
    const uint8_t version = h.bytecodeVersion;
    if (!word(2, &config) || !StringAt(file, fileSize, config, &h.configName)) return HeaderFail("the configuration name");
    if (!word(3, &h.lastInstanceId) || !word(4, &h.lastTileId) || !word(5, &h.gameId)) return HeaderFail("the ids");
    // Before version 8 the header ends with the room order at word 9, inside the identifier.
    const size_t identifierBytes = version <= 7 ? 12 : 16;
    if (24 + identifierBytes > size) return HeaderFail("the identifier");
    std::memset(h.identifier, 0, sizeof h.identifier);
    std::memcpy(h.identifier, body + 24, identifierBytes);
    h.projectName = nullptr;
    h.displayName = nullptr;
    h.major = 1;
    h.windowWidth = GAME_DEFAULT_WINDOW_WIDTH;
    h.windowHeight = GAME_DEFAULT_WINDOW_HEIGHT;
    h.infoFlags = 0;
    h.optionMask = -1;
    h.steamAppId = 0;
    if (version >= 8) {
        uint32_t major, width, height, flags;
        if (!word(10, &project) || !StringAt(file, fileSize, project, &h.projectName)) return HeaderFail("the project name");
        if (!word(11, &major)) return HeaderFail("the major version");
        if (!word(15, &width) || !word(16, &height) || !word(17, &flags)) return HeaderFail("the window fields");
        h.major = int32_t(major);
        h.windowWidth = int32_t(width);
        h.windowHeight = int32_t(height);
        h.infoFlags = flags;
        for (uint32_t k = 0; k < 5; ++k)
            if (!word(18 + k, &h.kept[k])) return HeaderFail("words 18-22");
    }
    if (s_inAWindow) h.infoFlags &= ~GAME_INFO_FULLSCREEN;
    if (version >= 10) {
        uint32_t display;
        if (!word(25, &display) || !StringAt(file, fileSize, display, &h.displayName)) return HeaderFail("the display name");
    }
    if (version >= 12) {
        uint32_t low, high;
        if (!word(28, &low) || !word(29, &high)) return HeaderFail("the option mask");
        h.optionMask = int64_t(int32_t(low)) | int64_t(uint64_t(high) << 32);
    }
    if (version >= 13 && !word(30, &h.steamAppId)) return HeaderFail("the application id");
    return true;
}

void FreeImage();

// The interpreter reads its constants from the code entries, which get them here.
void HandConstantsToCode()
{
    std::vector<const char*> strings(s_stringCount);
    for (uint32_t i = 0; i < s_stringCount; ++i) strings[i] = LoadGame_String(i);
    Code_SetConstants(std::move(strings), int32_t(LoadGame_VariableCounts().maxLocals));
}
}  // namespace

void GameHeader_SetInAWindow(bool on) { s_inAWindow = on; }

bool LoadGame_SetData(const uint8_t* data, size_t size)
{
    // A new image keeps the descriptor and the side file of the game being loaded.
    FreeImage();
    if (!data || size == 0) return false;
    // One zero byte past the end: no text of the image can run out of it, whatever the
    // readers patch.
    s_data = static_cast<uint8_t*>(MEM_ALLOC(size + 1));
    if (!s_data) return false;
    std::memcpy(s_data, data, size);
    s_data[size] = 0;
    s_size = size;
    return true;
}

uint8_t* LoadGame_Data() { return s_data; }
size_t LoadGame_Size() { return s_size; }

bool GameHeader_Read(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize)
{
    GameHeader& h = g_GameHeader;
    h.read = false;
    if (!ReadHeaderFields(body, bodySize, file, fileSize)) return false;
    const uint32_t orderWord = RoomOrderWord(h.bytecodeVersion);
    size_t at = size_t(orderWord) * 4;
    if (at + 4 > bodySize) return HeaderFail("the room order");
    const uint32_t count = ReadU32(body + at);
    if (count > (bodySize - at - 4) / 4) {
        LoadGame_Fail("GEN8 chunk: %u rooms of the room order do not fit in the header\n", count);
        return false;
    }
    h.roomOrder.clear();
    h.roomOrder.reserve(count);
    for (uint32_t i = 0; i < count; ++i) h.roomOrder.push_back(int32_t(ReadU32(body + at + 4 + size_t(i) * 4)));
    at += 4 + size_t(count) * 4;
    h.hasGameSpeed = false;
    h.gameSpeed = 0.0;
    if (h.major > 1 && h.bytecodeVersion >= 14) {
        if (at + 44 > bodySize) return HeaderFail("the game speed");
        float speed;
        std::memcpy(&speed, body + at + 40, 4);
        h.gameSpeed = double(speed);
        h.hasGameSpeed = true;
    }
    Room_SetLastInstanceId(h.lastInstanceId);
    Room_SetLastTileId(h.lastTileId);
    h.read = true;
    return true;
}

bool LoadGame_Fail(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_ReleaseLog->Output("%s", text);
    if (s_failure.empty()) {
        s_failure = text;
        while (!s_failure.empty() && s_failure.back() == '\n') s_failure.pop_back();
    }
    return false;
}

std::string LoadGame_FailureReason() { return s_failure.empty() ? "the data file is damaged" : s_failure; }

bool PrepareGame_PrePass()
{
    s_failure.clear();
    s_prePassFailed = false;
    s_hasCode = false;
    s_variRead = false;
    s_stringCount = 0;
    s_stringTable = 0;
    g_GameHeader = GameHeader{};
    Code_ClearBytecode();
    LoadGame_ClearCodeChunks();
    if (!ContainerMatches(s_data, s_size)) {
        LoadGame_Fail("Data file damaged: the container size does not match the file size\n");
        return false;
    }
    // CODE and VARI wait for the walk's end: the chains need the header's version and the
    // bytecode ranges, wherever the chunks stand.
    const uint8_t* code = nullptr;
    size_t codeSize = 0;
    const uint8_t* vari = nullptr;
    size_t variSize = 0;
    std::vector<uint32_t> seen;
    const bool walked = WalkChunks(s_data, s_size, [&](const ChunkTag& tag, const uint8_t* body, size_t size) {
        if (Repeated(tag, &seen)) {
            s_prePassFailed = true;
            return;
        }
        if (Is(tag, "STRG")) {
            g_DebugLog->Output("ID_STRG\n");
            const uint32_t count = size >= 4 ? ReadU32(body) : 0;
            if (size < 4 || count > (size - 4) / 4) {
                LoadGame_Fail("STRG chunk: %u strings do not fit in the chunk\n", count);
                s_prePassFailed = true;
                return;
            }
            // Each entry is a record {length; text; 0} the interpreter reads later.
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t record = ReadU32(body + 4 + size_t(i) * 4);
                const char* text;
                if (size_t(record) + 4 > s_size || !StringAt(s_data, s_size, record + 4, &text) ||
                    ReadU32(s_data + record) != std::strlen(text)) {
                    LoadGame_Fail("STRG chunk: string %u lies outside the data file\n", i);
                    s_prePassFailed = true;
                    return;
                }
            }
            s_stringCount = count;
            s_stringTable = uint32_t(body - s_data) + 4;
        } else if (Is(tag, "GEN7") || Is(tag, "GEN8") || Is(tag, "GENL")) {
            g_DebugLog->Output("Get Header Information\n");
            if (!ReadHeaderFields(body, size, s_data, s_size)) {
                s_prePassFailed = true;
                return;
            }
            g_GameHeader.generation = 800;
            Console_SetNewFormatGame(g_GameHeader.major > 1);
        } else if (Is(tag, "CODE")) {
            g_DebugLog->Output("Code_Load()\n");
            s_hasCode = true;
            code = body;
            codeSize = size;
        } else if (Is(tag, "VARI")) {
            g_DebugLog->Output("VARI_Load()\n");
            vari = body;
            variSize = size;
        }
    });
    if (!walked) s_prePassFailed = true;
    // CODE and VARI take their layout from the header's version.
    if (walked && !s_prePassFailed && g_GameHeader.generation == 0) {
        LoadGame_Fail("Data file damaged: no header chunk\n");
        s_prePassFailed = true;
    }
    const int32_t version = g_GameHeader.bytecodeVersion;
    if (walked && code) {
        if (!LoadGame_SetCodeRanges(code, codeSize, s_data, s_size, version)) s_prePassFailed = true;
        else if (!Code_SetBytecode(s_data, s_size, code, codeSize, version) || !LoadGame_MatchDescriptor())
            s_prePassFailed = true;
    }
    if (walked && !s_prePassFailed && vari) {
        s_variRead = true;
        if (!VARI_Load(vari, variSize, s_data, s_size, version)) {
            LoadGame_Fail("Failed to load chunk VARI\n");
            s_prePassFailed = true;
        }
    }
    if (walked && !s_prePassFailed && code) HandConstantsToCode();
    return !s_prePassFailed;
}

bool LoadGameData()
{
    g_DebugLog->Output("LoadGameData()\n");
    g_DebugLog->Output("initialise everything!\n");
    Script_Init();
    ObjectTable_Init();
    Room_InitGlobals();
    Options_Reset();
    LoadGame_ClearTextures();
    s_globalInit.clear();
    s_gameEnd.clear();
    if (!ContainerMatches(s_data, s_size)) return false;
    LoadGame_PrepareDescriptorNames(s_variRead);
    LoadGame_SetUpCollector();
    bool ok = !s_prePassFailed;
    std::vector<uint32_t> seen;
    const bool walked = WalkChunks(s_data, s_size, [&ok, &seen](const ChunkTag& tag, const uint8_t* body, size_t size) {
        g_DebugLog->Output("Process Chunk: %s   %d  (%4.2fMB)\n", tag.text, int(size), double(size) / 1048576.0);
        if (Repeated(tag, &seen)) {
            ok = false;
            return;
        }
        MemoryManager::PushTag(tag.text);
        bool chunkOk = true;
        if (Is(tag, "GEN8")) {
            chunkOk = GameHeader_Read(body, size, s_data, s_size);
        } else if (Is(tag, "GEN7") || Is(tag, "GENL")) {
            g_GameHeader.generation = 700;
            chunkOk = GameHeader_Read(body, size, s_data, s_size);
        } else if (Is(tag, "OBJT")) {
            chunkOk = Object_Load(body, size, s_data, s_size, g_GameHeader.bytecodeVersion);
        } else if (Is(tag, "SCPT")) {
            chunkOk = Script_Load(body, size, s_data, s_size);
        } else if (Is(tag, "GLOB")) {
            chunkOk = ReadCodeIndexList(tag, body, size, &s_globalInit);
        } else if (Is(tag, "CLEN")) {
            chunkOk = ReadCodeIndexList(tag, body, size, &s_gameEnd);
        } else if (Is(tag, "CODE")) {
            // Entries the pre-pass did not accept are not rewritten.
            if (!s_prePassFailed) chunkOk = CODE_Load(body, size, s_data, s_size, g_GameHeader.bytecodeVersion);
        } else if (Is(tag, "FUNC")) {
            // Its references lie in the bytecode the pre-pass accepted.
            if (!s_prePassFailed) chunkOk = FUNC_Load(body, size, s_data, s_size, g_GameHeader.bytecodeVersion);
        } else if (Is(tag, "ROOM")) {
            chunkOk = Room_LoadChunk(body, size, s_data, s_size, g_GameHeader.bytecodeVersion);
        } else if (Is(tag, "OPTN")) {
            chunkOk = Options_Load(body, size, s_data, s_size, g_GameHeader.bytecodeVersion);
        } else if (Is(tag, "TPAG")) {
            chunkOk = TPAG_Load(body, size, s_data, s_size);
        } else if (Is(tag, "TXTR")) {
            chunkOk = TXTR_Load(body, size, s_data, s_size);
        } else if (Is(tag, "NINE")) {
            g_ReleaseLog->Output("Nine-slice resource type not handled yet\n");
        } else {
            // Chunks whose readers come with their subsystems are accepted and not read yet.
            static const char* const known[] = {"OPTN", "LANG", "EXTN", "SOND", "AGRP", "SPRT", "BGND", "PATH",
                                                "SHDR", "FONT", "TMLN", "ACRV", "SEQN", "TAGS", "FEDS", "ROOM",
                                                "TPAG", "TGIN", "EMBI", "TXTR", "AUDO", "CODE", "FUNC", "STRG",
                                                "VARI", "DAFL", "HELP", "STAT", "PSPS", "RASP"};
            bool isKnown = false;
            for (const char* name : known) isKnown = isKnown || Is(tag, name);
            if (!isKnown) {
                LoadGame_Fail("unknown Chunk %s:%d\n", tag.text, int(tag.value));
                ok = false;
            }
        }
        MemoryManager::PopTag();
        if (!chunkOk) {
            LoadGame_Fail("Failed to load chunk %s\n", tag.text);
            ok = false;
        }
    });
    GC_SetLoadingGameData(false);
    // Without a header nothing can start; say so here rather than fail later for lack of it.
    if (walked && !g_GameHeader.read && !s_prePassFailed) {
        LoadGame_Fail("Data file damaged: no header chunk\n");
        ok = false;
    }
    if (walked && ok && !LoadGame_BindDescriptor()) ok = false;
    return ok && walked;
}

bool LoadGame_FromMemory(const uint8_t* data, size_t size)
{
    if (!LoadGame_SetData(data, size)) return false;
    if (s_size >= 4 && std::memcmp(s_data, "FORM", 4) == 0) g_DebugLog->Output("IFF wad found\n");
    const bool prePass = PrepareGame_PrePass();
    const bool loaded = LoadGameData();
    return prePass && loaded;
}

const std::vector<int32_t>& LoadGame_GlobalInitScripts() { return s_globalInit; }
const std::vector<int32_t>& LoadGame_GameEndScripts() { return s_gameEnd; }
uint32_t LoadGame_StringCount() { return s_stringCount; }

const char* LoadGame_String(uint32_t index)
{
    if (!s_data || index >= s_stringCount) return nullptr;
    return reinterpret_cast<const char*>(s_data + ReadU32(s_data + s_stringTable + size_t(index) * 4) + 4);
}

void RunnerFreeGame()
{
    FreeImage();
    LoadGame_FreeResourceTables();
    LoadGame_FreeDebugFile();
    LoadGame_ReleaseCollector();
    // The descriptor belongs to the compiled code; the runner only forgets it.
    LoadGame_SetDescriptor(nullptr);
}

namespace {
void FreeImage()
{
    // The readers keep pointers into the image: their tables go first.
    Room_FreeAll();
    Script_Free();
    ObjectTable_Free();
    Code_FreeTable();
    Code_ClearBytecode();
    LoadGame_ClearCodeChunks();
    LoadGame_ClearTextures();
    if (s_data) MEM_FREE(s_data);
    s_data = nullptr;
    s_size = 0;
    s_globalInit.clear();
    s_gameEnd.clear();
    s_stringCount = 0;
    s_stringTable = 0;
    s_hasCode = false;
    s_variRead = false;
    s_prePassFailed = false;
    g_GameHeader = GameHeader{};
}
}  // namespace
