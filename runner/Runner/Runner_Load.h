#pragma once
// The game data file: the "FORM" container, its two walks (the pre-pass and the load that
// hands every chunk to its reader) and the header chunk. The image stays in writable memory
// for the life of the game; readers keep pointers into it and patch it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/Base/GameHeader.h"

class IniFile;

// "-inawindow": the header's full-screen bit is cleared as it is read.
void GameHeader_SetInAWindow(bool on);

// Takes a writable copy of the data file (memory manager) in place of any kept one.
bool LoadGame_SetData(const uint8_t* data, size_t size);
uint8_t* LoadGame_Data();
size_t LoadGame_Size();

// Start-up step "Get Resolution" over the kept image: header, strings, code and variables.
// False when the container is damaged (the load then fails).
bool PrepareGame_PrePass();
// The second walk: every chunk to its reader. False when a chunk was unknown or damaged.
bool LoadGameData();
// Both walks over a copy of the bytes; for tests and embedded data.
bool LoadGame_FromMemory(const uint8_t* data, size_t size);

// The header body (GEN8, GEN7, GENL) of the kept image; false, with a message, when a field
// lies outside the body or a string outside the file.
bool GameHeader_Read(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize);

// The STRG table the pre-pass kept: count and the offset of its offset table (0 for none).
uint32_t LoadGame_StringCount();

// A load error that ends the game (a variable or function name that does not resolve). The
// default reports it through VM_Error and ends the process with exit code 1; a hook that
// returns makes the load fail instead. Null puts the default back.
using LoadFatalHook = void (*)(const char* message);
void LoadGame_SetFatalHook(LoadFatalHook hook);
// Hands the message to the fatal hook (returns only when the hook does).
void LoadGame_Fatal(const char* message);

// The bytecode ranges of the CODE chunk, against which every reference chain is checked;
// false, with a message, for an entry outside the file or a header inside another entry's
// bytecode.
bool LoadGame_SetCodeRanges(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize,
                            int32_t version);
// Second walk, files before version 15: the old instruction words are rewritten in place.
bool CODE_Load(const uint8_t* body, size_t bodySize, uint8_t* file, size_t fileSize, int32_t version);
// Name tables and ids of the variables, and their reference chains patched.
bool VARI_Load(const uint8_t* body, size_t bodySize, uint8_t* file, size_t fileSize, int32_t version);
// Function ids, and their reference chains patched.
bool FUNC_Load(const uint8_t* body, size_t bodySize, uint8_t* file, size_t fileSize, int32_t version);

// The VARI header of version 15 and later (all 0 before, the instance count 2).
struct VariableCounts {
    uint32_t globalCount = 0;
    uint32_t instanceCount = 0;
    uint32_t maxLocals = 0;
};
const VariableCounts& LoadGame_VariableCounts();
// A string constant of the STRG table; null outside it.
const char* LoadGame_String(uint32_t index);

struct CompiledCodeDescriptor;
// The compiled code's descriptor (owned by the compiled code); null while the game runs
// bytecode. Its code table becomes the code table of the runner at once.
void LoadGame_SetDescriptor(CompiledCodeDescriptor* descriptor);
CompiledCodeDescriptor* LoadGame_Descriptor();
// Pre-pass, after the CODE chunk, with a descriptor: every CODE entry without bytecode must bind
// to the compiled routine of its index, which must have its name; otherwise the load fails
// through the fatal hook, naming the entry. A data file all of whose entries have bytecode
// leaves the descriptor unused: it is forgotten for this load. (Without a descriptor an entry
// without bytecode is an empty one.)
bool LoadGame_MatchDescriptor();
// Before the walk, on the first load: the name tables for the descriptor's counts (unless a
// VARI chunk made them already) and its globals entered.
void LoadGame_PrepareDescriptorNames(bool tablesMade);
// After the walk: variable pairs to ids, built-in slots to registry indices, code name pairs to
// function ids. False, naming it, when a built-in slot does not resolve; nothing is bound then.
bool LoadGame_BindDescriptor();
// As the game goes: the variable pairs the bind gave ids are unbound again.
void LoadGame_UnbindDescriptor();

// Reads the game file from disk, with "options.ini" and the debug side file beside it, and
// keeps it as the image; the pre-pass and LoadGameData follow. A file that cannot be read goes
// to the fatal hook as "Unable to find game!!: <path>" and the answer is false.
bool RunnerLoadGame(const char* gamePath);
// "options.ini" in the game file's folder; empty when the path has no separator.
std::string LoadGame_OptionsIniPath(const std::string& gamePath);
// The game file with its extension replaced by ".qbdebug"; empty when its name has no dot.
std::string LoadGame_DebugFilePath(const std::string& gamePath);

// Forgets the bytecode ranges and variable counts (part of RunnerFreeGame).
void LoadGame_ClearCodeChunks();

// A TXTR page record: {flags; data offset} for old-format games, {flags; mip levels; data
// offset} for new-format ones, and the texture id it was given.
struct TexturePageRecord {
    uint32_t flags = 0;
    uint32_t mipLevels = 0;
    uint32_t dataOffset = 0;
    int32_t textureId = -1;
};
// The texture module's side of TXTR. create makes a page from the image (length is what the
// chunk holds from the image on, as the module reads the image's own header) and answers its
// id; finish runs once the TPAG entries are bound. Until the texture module installs them a
// page's id is its record number.
struct TexturePageHooks {
    int32_t (*create)(const uint8_t* image, size_t length, bool scaled, uint32_t mipLevels) = nullptr;
    void (*finish)() = nullptr;
};
void LoadGame_SetTexturePageHooks(const TexturePageHooks& hooks);
// TPAG: the body is kept and checked (every entry lies inside it); its entries are bound in
// TXTR.
bool TPAG_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize);
bool TXTR_Load(const uint8_t* body, size_t bodySize, uint8_t* file, size_t fileSize);
const std::vector<TexturePageRecord>& LoadGame_TexturePages();
// The kept TPAG entries (22 bytes of little-endian i16 each, in the image); null outside.
uint32_t LoadGame_TexturePageEntryCount();
const uint8_t* LoadGame_TexturePageEntry(uint32_t index);
void LoadGame_ClearTextures();
// TGIN and EMBI: texture groups and embedded images; a body of an unknown version is skipped.
bool TGIN_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize);
bool EMBI_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize);
// The groups' page numbers become texture ids once both chunks are read.
void TGIN_AfterPages();

// "options.ini": the pre-graphics keys, then section "DEFAULT": the four allowed screen
// orientations, "Debug" and "Trace".
void Options_ApplyIni(const IniFile* ini);
struct IniDefaults {
    // Landscape, landscape flipped, portrait, portrait flipped.
    int32_t orientations[4] = {1, 1, 1, 1};
};
extern IniDefaults g_IniDefaults;
// Debug mode ("-debug" or "Debug" in "options.ini"): the debug-output flags word becomes 2 and
// the physics assertion handler goes in (through the hook, once physics exists).
extern bool g_DebugMode;
extern int32_t g_DebugOutputFlags;
// Call tracing of the interpreter ("-trace" or "Trace" in "options.ini").
extern bool g_TraceCalls;
void Runner_SetDebugMode();
void Runner_SetPhysicsAssertHook(void (*install)());

// Load-time collector set-up: the global object and the "ObjectContainer" hanging off it are
// made when there is no global object yet (the global object is a root of the oldest
// generation); new objects go to the oldest generation while the data loads. When the game's
// collector runs on its own thread (start-up allows it; off by default, so tests that load
// games get no thread) the load starts that thread.
void LoadGame_SetUpCollector();
void LoadGame_SetCollectorThreadAllowed(bool allowed);
// RunnerFreeGame: the global object and container the load made are freed, and the objects
// they held leave the collector's remembered sets.
void LoadGame_ReleaseCollector();

// The preparation steps of subsystems that live outside the loader, which start-up installs; a
// null step does nothing and succeeds. message shows the failure text (default: a message box).
struct PrepareGameHooks {
    void (*audioInit)() = nullptr;
    void (*prepareRunState)() = nullptr;
    bool (*extensions)() = nullptr;
    bool (*timeLines)() = nullptr;
    bool (*sequences)() = nullptr;
    void (*audioFinish)() = nullptr;
    void (*message)(const char* text) = nullptr;
    // The path table, freed by RunnerFreeGame.
    void (*freePaths)() = nullptr;
};
void PrepareGame_SetHooks(const PrepareGameHooks& hooks);
// The hooks in force (start-up adds its own to those the modules installed).
const PrepareGameHooks& PrepareGame_Hooks();
// Prepares the loaded resources; false (after a message) when a step fails.
bool PrepareGame();
// The path table through its hook (part of RunnerFreeGame).
void LoadGame_FreeResourceTables();

// Frees the image and what loading kept, and forgets the compiled code's descriptor.
void RunnerFreeGame();
