#include "runner/Background/Background.h"
#include "runner/Base/DataReader.h"
#include "runner/Debug/Debug_SideFile.h"
#include "runner/Runner/Runner_Load.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataText.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Code/Code_Main.h"
#include "runner/Code/GC.h"
#include "runner/Extension/Extension_Main.h"
#include "runner/Font/Font.h"
#include "runner/Graphics/Image_Codecs.h"
#include "runner/Graphics/Shader.h"
#include "runner/Language/Language_Manager.h"
#include "runner/Object/Object_Main.h"
#include "runner/Option/Option_Main.h"
#include "runner/Path/Path.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Particle/Particle.h"
#include "runner/Room/Room_Layer.h"
#include "runner/Room/Room_Main.h"
#include "runner/Runner/Runner_Effects.h"
#include "runner/Script/Script_Main.h"
#include "runner/Shader/EffectInfo.h"
#include "runner/Shader/EffectsManager.h"
#include "runner/Run/Run_Draw.h"
#include "runner/Sequence/AnimCurve_Load.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/Sequence_Load.h"
#include "runner/VM/VM_StackMap.h"
#include "runner/TimeLine/TimeLine.h"
#include "runner/Sound/Audio_Load.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Tags/TagManager.h"
#include "runner/Sound/Audio_Sound.h"

using namespace DataFormat;
static_assert(sizeof GameHeader::kept / sizeof GameHeader::kept[0] == HEADER_KEPT.words);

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

// The chunks each reader takes once: a second copy would enter its records again over the
// first (two objects of one index sharing event handlers) or split what the walks keep. The
// three header tags count as one.
bool Repeated(const Tag& tag, std::vector<uint32_t>* seen)
{
    static constexpr Tag once[] = {CHUNK_GEN8, CHUNK_GEN7, CHUNK_GENL, CHUNK_OBJT, CHUNK_SCPT,
                                   CHUNK_GLOB, CHUNK_CLEN, CHUNK_CODE, CHUNK_VARI, CHUNK_FUNC,
                                   CHUNK_STRG, CHUNK_TXTR, CHUNK_TPAG, CHUNK_OPTN, CHUNK_ROOM, CHUNK_ACRV,
                                   CHUNK_SEQN, CHUNK_TMLN, CHUNK_SOND, CHUNK_AGRP, CHUNK_AUDO, CHUNK_TGIN, CHUNK_EMBI,
                                   CHUNK_SPRT, CHUNK_FONT, CHUNK_PATH, CHUNK_BGND, CHUNK_SHDR, CHUNK_EXTN};
    bool single = false;
    for (const Tag& kind : once) single = single || tag == kind;
    if (!single) return false;
    const bool header = IsHeaderChunk(tag);
    const uint32_t key = header ? CHUNK_GEN8.Word() : tag.Word();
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
    return data && size >= CONTAINER_HEADER_BYTES && Tag::At(data) == FORM &&
           uint64_t(ReadU32(data + 4)) == uint64_t(size) - CONTAINER_HEADER_BYTES;
}

// Calls visit(tag, body, bodySize) for every chunk of non-zero size. A chunk header cut off by
// the end of the file, or a body running past it, ends the walk with false.
template <typename Visit>
bool WalkChunks(const uint8_t* data, size_t size, Visit&& visit)
{
    size_t at = CONTAINER_HEADER_BYTES;
    while (at < size) {
        if (size - at < CHUNK_HEADER_BYTES) {
            LoadGame_Fail("Data file damaged: a chunk header at %zu is cut off by the end of the file\n", at);
            return false;
        }
        const Tag tag = Tag::At(data + at);
        const uint32_t chunkSize = ReadU32(data + at + 4);
        const size_t left = size - at - CHUNK_HEADER_BYTES;
        if (chunkSize > left) {
            LoadGame_Fail("Data file damaged: chunk %s at %zu runs %u bytes past the end of the file\n", tag.text, at,
                          uint32_t(chunkSize - left));
            return false;
        }
        if (chunkSize != 0) visit(tag, data + at + CHUNK_HEADER_BYTES, size_t(chunkSize));
        at += CHUNK_HEADER_BYTES + size_t(chunkSize);
    }
    return true;
}

bool HeaderFail(const char* what) { return LoadGame_Fail("GEN8 chunk: %s lies outside the header\n", what); }

// The window's sides and the frame rate go into the window's and the timers' arithmetic; values
// no game uses are damage. A side past the largest texture makes no back buffer.
constexpr double kMaxGameSpeed = 1000000.0;

// A {count; count code indices} list, checked against the body.
bool ReadCodeIndexList(const Tag& tag, const uint8_t* body, size_t size, std::vector<int32_t>* list)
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
    auto word = [&](const HeaderField& field, uint32_t* value, uint32_t k = 0) {
        const size_t at = size_t(field.word + k) * 4;
        if (at + 4 > size) return false;
        *value = ReadU32(body + at);
        return true;
    };
    uint32_t flags, config, project;
    if (!word(HEADER_FLAGS, &flags)) return HeaderFail("word 0");
    h.debugFlag = HeaderDebugFlag(flags);
    h.bytecodeVersion = HeaderVersion(flags);
    const uint8_t version = h.bytecodeVersion;
    if (!word(HEADER_CONFIG_NAME, &config) || !DataText_At(file, fileSize, config, &h.configName))
        return HeaderFail("the configuration name");
    if (!word(HEADER_LAST_INSTANCE_ID, &h.lastInstanceId) || !word(HEADER_LAST_TILE_ID, &h.lastTileId) ||
        !word(HEADER_GAME_ID, &h.gameId))
        return HeaderFail("the ids");
    // An older header ends with the room order inside the identifier.
    const size_t identifierAt = size_t(HEADER_IDENTIFIER.word) * 4;
    const size_t identifierBytes = IdentifierBytes(version);
    if (identifierAt + identifierBytes > size) return HeaderFail("the identifier");
    std::memset(h.identifier, 0, sizeof h.identifier);
    std::memcpy(h.identifier, body + identifierAt, identifierBytes);
    h.projectName = nullptr;
    h.displayName = nullptr;
    h.major = 1;
    h.windowWidth = GAME_DEFAULT_WINDOW_WIDTH;
    h.windowHeight = GAME_DEFAULT_WINDOW_HEIGHT;
    h.infoFlags = 0;
    h.optionMask = -1;
    h.steamAppId = 0;
    if (Holds(version, HEADER_PROJECT_NAME)) {
        uint32_t major, width, height, info;
        if (!word(HEADER_PROJECT_NAME, &project) || !DataText_At(file, fileSize, project, &h.projectName))
            return HeaderFail("the project name");
        if (!word(HEADER_MAJOR, &major)) return HeaderFail("the major version");
        if (!word(HEADER_WINDOW_WIDTH, &width) || !word(HEADER_WINDOW_HEIGHT, &height) ||
            !word(HEADER_INFO_FLAGS, &info))
            return HeaderFail("the window fields");
        if (width < 1 || width > IMAGE_MAX_SIDE || height < 1 || height > IMAGE_MAX_SIDE)
            return LoadGame_Fail("GEN8 chunk: the window size %u x %u is out of range\n", width, height);
        h.major = int32_t(major);
        h.windowWidth = int32_t(width);
        h.windowHeight = int32_t(height);
        h.infoFlags = info;
        for (uint32_t k = 0; k < HEADER_KEPT.words; ++k)
            if (!word(HEADER_KEPT, &h.kept[k], k)) return HeaderFail("words 18-22");
    }
    if (s_inAWindow) h.infoFlags &= ~GAME_INFO_FULLSCREEN;
    if (Holds(version, HEADER_DISPLAY_NAME)) {
        uint32_t display;
        if (!word(HEADER_DISPLAY_NAME, &display) || !DataText_At(file, fileSize, display, &h.displayName))
            return HeaderFail("the display name");
    }
    if (Holds(version, HEADER_OPTION_MASK)) {
        uint32_t low, high;
        if (!word(HEADER_OPTION_MASK, &low) || !word(HEADER_OPTION_MASK, &high, 1))
            return HeaderFail("the option mask");
        h.optionMask = int64_t(int32_t(low)) | int64_t(uint64_t(high) << 32);
    }
    if (Holds(version, HEADER_STEAM_APP_ID) && !word(HEADER_STEAM_APP_ID, &h.steamAppId))
        return HeaderFail("the application id");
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
    if (h.major > 1 && h.bytecodeVersion >= GAME_SPEED_SINCE) {
        if (at + GAME_SPEED_SKIPPED_BYTES + 4 > bodySize) return HeaderFail("the game speed");
        float speed;
        std::memcpy(&speed, body + at + GAME_SPEED_SKIPPED_BYTES, 4);
        // Also false for NaN.
        if (!(speed >= 0.0f && double(speed) <= kMaxGameSpeed))
            return LoadGame_Fail("GEN8 chunk: the game speed %g is out of range\n", double(speed));
        h.gameSpeed = double(speed);
        h.hasGameSpeed = true;
    }
    Room_SetLastInstanceId(h.lastInstanceId);
    Room_SetLastTileId(h.lastTileId);
    h.read = true;
    return true;
}

bool PrepareGame_PrePass()
{
    LoadGame_ClearFailure();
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
    const bool walked = WalkChunks(s_data, s_size, [&](const Tag& tag, const uint8_t* body, size_t size) {
        if (Repeated(tag, &seen)) {
            s_prePassFailed = true;
            return;
        }
        if (tag == CHUNK_STRG) {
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
                if (size_t(record) + STRING_TEXT_OFFSET > s_size ||
                    !DataText_At(s_data, s_size, record + STRING_TEXT_OFFSET, &text) ||
                    ReadU32(s_data + record) != std::strlen(text)) {
                    LoadGame_Fail("STRG chunk: string %u lies outside the data file\n", i);
                    s_prePassFailed = true;
                    return;
                }
            }
            s_stringCount = count;
            s_stringTable = uint32_t(body - s_data) + 4;
        } else if (tag == CHUNK_GEN7 || tag == CHUNK_GEN8 || tag == CHUNK_GENL) {
            g_DebugLog->Output("Get Header Information\n");
            if (!ReadHeaderFields(body, size, s_data, s_size)) {
                s_prePassFailed = true;
                return;
            }
            g_GameHeader.generation = 800;
            Console_SetNewFormatGame(g_GameHeader.major > 1);
        } else if (tag == CHUNK_CODE) {
            g_DebugLog->Output("Code_Load()\n");
            s_hasCode = true;
            code = body;
            codeSize = size;
        } else if (tag == CHUNK_VARI) {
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
    Sprite_Init();
    Font_Init();
    Path_FreeAll();
    Background_FreeAll();
    Room_InitGlobals();
    Room_ResetDrawSettings();
    Layer_ResetModule();
    Options_Reset();
    Tags_Free();
    Language_Free();
    // Descriptions made up for another file's effects do not carry over.
    EffectInfo_MakeMap();
    EffectsManager_Forget();
    if (Game_IsNewFormat()) {
        CameraManager::FreeAll();
        Camera_CreateDefault();
    }
    LoadGame_ClearTextures();
    Script_GlobalInitScripts().clear();
    Script_GameEndScripts().clear();
    if (!ContainerMatches(s_data, s_size)) return false;
    LoadGame_PrepareDescriptorNames(s_variRead);
    LoadGame_SetUpCollector();
    Sequence_BeginDataFile();
    TimeLine_Init();
    bool ok = !s_prePassFailed;
    std::vector<uint32_t> seen;
    const bool walked = WalkChunks(s_data, s_size, [&ok, &seen](const Tag& tag, const uint8_t* body, size_t size) {
        g_DebugLog->Output("Process Chunk: %s   %d  (%4.2fMB)\n", tag.text, int(size), double(size) / 1048576.0);
        if (Repeated(tag, &seen)) {
            ok = false;
            return;
        }
        MemoryManager::PushTag(tag.text);
        bool chunkOk = true;
        if (tag == CHUNK_GEN8) {
            chunkOk = GameHeader_Read(body, size, s_data, s_size);
        } else if (tag == CHUNK_GEN7 || tag == CHUNK_GENL) {
            g_GameHeader.generation = 700;
            chunkOk = GameHeader_Read(body, size, s_data, s_size);
        } else if (tag == CHUNK_OBJT) {
            chunkOk = Object_Load(body, size, s_data, s_size, g_GameHeader.bytecodeVersion);
        } else if (tag == CHUNK_SPRT) {
            chunkOk = Sprite_Load(body, size, s_data, s_size);
        } else if (tag == CHUNK_FONT) {
            chunkOk = Font_Load(body, size, s_data, s_size, g_GameHeader.bytecodeVersion);
        } else if (tag == CHUNK_PATH) {
            chunkOk = Path_Load(body, size, s_data, s_size);
        } else if (tag == CHUNK_SHDR) {
            chunkOk = SHDR_Load(body, size, s_data, s_size);
        } else if (tag == CHUNK_BGND) {
            chunkOk = BGND_Load(body, size, s_data, s_size);
        } else if (tag == CHUNK_SCPT) {
            chunkOk = Script_Load(body, size, s_data, s_size);
        } else if (tag == CHUNK_GLOB) {
            chunkOk = ReadCodeIndexList(tag, body, size, &Script_GlobalInitScripts());
        } else if (tag == CHUNK_CLEN) {
            chunkOk = ReadCodeIndexList(tag, body, size, &Script_GameEndScripts());
        } else if (tag == CHUNK_CODE) {
            // Entries the pre-pass did not accept are not rewritten.
            if (!s_prePassFailed) chunkOk = CODE_Load(body, size, s_data, s_size, g_GameHeader.bytecodeVersion);
        } else if (tag == CHUNK_FUNC) {
            // Its references lie in the bytecode the pre-pass accepted.
            if (!s_prePassFailed) chunkOk = FUNC_Load(body, size, s_data, s_size, g_GameHeader.bytecodeVersion);
        } else if (tag == CHUNK_ROOM) {
            chunkOk = Room_LoadChunk(body, size, s_data, s_size, g_GameHeader.bytecodeVersion);
        } else if (tag == CHUNK_OPTN) {
            chunkOk = Options_Load(body, size, s_data, s_size, g_GameHeader.bytecodeVersion);
        } else if (tag == CHUNK_TPAG) {
            chunkOk = TPAG_Load(body, size, s_data, s_size);
        } else if (tag == CHUNK_TXTR) {
            chunkOk = TXTR_Load(body, size, s_data, s_size);
        } else if (tag == CHUNK_ACRV) {
            chunkOk = ACRV_Load(body, size, s_data, s_size);
        } else if (tag == CHUNK_TMLN) {
            chunkOk = TMLN_Load(body, size, s_data, s_size);
        } else if (tag == CHUNK_SEQN) {
            chunkOk = SEQN_Load(body, size, s_data, s_size);
        } else if (tag == CHUNK_SOND) {
            chunkOk = Audio_Load(body, size, s_data, s_size);
        } else if (tag == CHUNK_AGRP) {
            chunkOk = AudioGroup_Load(body, size, s_data, s_size);
        } else if (tag == CHUNK_AUDO) {
            chunkOk = Audio_WAVs(body, size, s_data, s_size, 0);
        } else if (tag == CHUNK_TGIN) {
            chunkOk = TGIN_Load(body, size, s_data, s_size);
        } else if (tag == CHUNK_EMBI) {
            chunkOk = EMBI_Load(body, size, s_data, s_size);
            if (chunkOk) Particle_FindShapeImages();
        } else if (tag == CHUNK_TAGS) {
            // A damaged or unknown TAGS body is logged and leaves no tags; the game still runs.
            Tags_Load(body, size, s_data, s_size);
        } else if (tag == CHUNK_LANG) {
            // Likewise: a damaged LANG body leaves no languages.
            Language_Load(body, size, s_data, s_size);
        } else if (tag == CHUNK_FEDS) {
            chunkOk = FEDS_Load(body, size, s_data, s_size);
        } else if (tag == CHUNK_EXTN) {
            chunkOk = Extension_Load(body, size, s_data, s_size);
        } else if (tag == CHUNK_NINE) {
            g_ReleaseLog->Output("Nine-slice resource type not handled yet\n");
        } else {
            // Chunks whose readers come with their subsystems are accepted and not read yet.
            const bool isKnown = IsKnownChunk(tag);
            if (!isKnown) {
                LoadGame_Fail("unknown Chunk %s:%d\n", tag.text, int(tag.Word()));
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
    // Bytecode runs only once it is known to keep to its stack and its instructions.
    if (std::string fault; walked && ok && !VM_VerifyBytecode(&fault)) {
        LoadGame_Fail("Data file damaged: %s\n", fault.c_str());
        ok = false;
    }
    return ok && walked;
}

bool LoadGame_FromMemory(const uint8_t* data, size_t size)
{
    if (!LoadGame_SetData(data, size)) return false;
    if (s_size >= 4 && Tag::At(s_data) == FORM) g_DebugLog->Output("IFF wad found\n");
    const bool prePass = PrepareGame_PrePass();
    const bool loaded = LoadGameData();
    return prePass && loaded;
}

uint32_t LoadGame_StringCount() { return s_stringCount; }

const char* LoadGame_String(uint32_t index)
{
    if (!s_data || index >= s_stringCount) return nullptr;
    return reinterpret_cast<const char*>(s_data + ReadU32(s_data + s_stringTable + size_t(index) * 4) +
                                         STRING_TEXT_OFFSET);
}

void RunnerFreeGame()
{
    Particle_Shutdown();
    FreeImage();
    LoadGame_FreeResourceTables();
    LoadGame_FreeDebugFile();
    // The data file's sequences and curves go with the game: a later load must find their
    // tables empty, or its curves would take other slots than their ids.
    Sequence_FreeAll();
    // The packages' texts are copies, but a next game brings its own.
    Extension_Free();
    LoadGame_ReleaseCollector();
    // The descriptor belongs to the compiled code; the runner only hands back the ids it gave.
    LoadGame_UnbindDescriptor();
    LoadGame_SetDescriptor(nullptr);
}

namespace {
void FreeImage()
{
    // The readers keep pointers into the image: their tables go first.
    Room_FreeAll();
    Font_FreeAll();
    Sprite_FreeAll();
    Tags_Free();
    Language_Free();
    // The rooms' cameras go with them; a next game of the older format makes none.
    CameraManager::FreeAll();
    Audio_FreeTables();
    Script_Free();
    ObjectTable_Free();
    // Their names point into the image, and their moments' code into the bytecode.
    TimeLine_FreeAll();
    Code_FreeTable();
    Code_ClearBytecode();
    LoadGame_ClearCodeChunks();
    LoadGame_ClearTextures();
    if (s_data) MEM_FREE(s_data);
    s_data = nullptr;
    s_size = 0;
    Script_GlobalInitScripts().clear();
    Script_GameEndScripts().clear();
    s_stringCount = 0;
    s_stringTable = 0;
    s_hasCode = false;
    s_variRead = false;
    s_prePassFailed = false;
    g_GameHeader = GameHeader{};
}
}  // namespace
