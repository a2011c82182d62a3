#include "runner/Function/Function_File.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runner/Base/IniFile.h"
#include "runner/Buffer/Buffer_Main.h"
#include "runner/Buffer/Buffer_Table.h"
#include "runner/Code/RValue.h"
#include "runner/Code/RefString.h"
#include "runner/Code/ValueText.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Json.h"
#include "runner/Function/Function_Registry.h"
#include "runner/IO/LoadSave.h"
#include "runner/IO/LoadSaveFile.h"
#include "runner/IO/LoadSave_Http.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Script/ScriptError.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Support/Support_Csv.h"
#include "runner/Support/Support_FileM.h"
#include "runner/Support/Zip.h"

namespace {
constexpr int32_t kFileSlots = 32;
constexpr size_t kPathCapacity = 1024;

struct BinarySlot {
    std::string name;
    int32_t mode = 0;
    LoadSaveFile* file = nullptr;
    bool used = false;
};

// Text slot states.
constexpr int32_t kTextFree = 0;
constexpr int32_t kTextReading = 1;
constexpr int32_t kTextWriting = 2;

struct TextSlot {
    std::string name;
    LoadSaveFile* file = nullptr;
    int32_t state = kTextFree;
};

BinarySlot s_binary[kFileSlots];
TextSlot s_text[kFileSlots];

struct FindList {
    std::vector<std::string> names;
    size_t current = 0;
    bool active = false;
} s_find;

std::string ResolveSave(const char* name)
{
    char path[kPathCapacity];
    LoadSave_ResolveSavePath(path, sizeof path, name);
    return path;
}

std::string ResolveBundle(const char* name)
{
    char path[kPathCapacity];
    LoadSave_ResolveBundlePath(path, sizeof path, name);
    return path;
}

// The save area when the name exists there, else the program folder when it exists there.
std::string ResolveExistingOr(const char* name, bool writeSideOtherwise)
{
    if (LoadSave_SaveFileExists(name)) return ResolveSave(name);
    if (LoadSave_FileExists(name)) return ResolveBundle(name);
    return writeSideOtherwise ? ResolveSave(name) : std::string();
}

void SetText(RValue* result, const char* text) { RValue_SetString(result, text); }

int32_t HandleArgument(RValue* args) { return Arg_GetInt32(args, 0); }

bool InRange(int32_t handle) { return handle >= 1 && handle < kFileSlots; }

void FreeBinarySlot(BinarySlot& slot)
{
    LoadSaveFile_Close(slot.file);
    slot = BinarySlot{};
}

void FreeTextSlot(TextSlot& slot, bool save)
{
    if (slot.file && !save) slot.file->writeBack = false;
    LoadSaveFile_Close(slot.file);
    slot = TextSlot{};
}

int32_t FreeBinaryHandle()
{
    for (int32_t i = 1; i < kFileSlots; ++i) {
        if (!s_binary[i].used) return i;
    }
    return -1;
}

int32_t FreeTextHandle()
{
    for (int32_t i = 1; i < kFileSlots; ++i) {
        if (s_text[i].state == kTextFree) return i;
    }
    return -1;
}

void RaiseMaximum(RValue* result)
{
    *result = RValue_Real(-1.0);
    VM_Error("Cannot open another file (maximum exceeded).");
}

// The lowest free text handle; with none, the maximum error and -1.
int32_t TakeTextHandle(RValue* result)
{
    const int32_t handle = FreeTextHandle();
    if (handle < 0) RaiseMaximum(result);
    return handle;
}

void SetOpenResult(RValue* result, int32_t opened, const char* name)
{
    if (opened < 0) g_ReleaseLog->Output("ERROR!!! :: Failed to open file: %s\n", name);
    *result = RValue_Real(opened);
}

// The open binary slot of a handle, else the error and null.
BinarySlot* OpenBinary(RValue* args, const char* error = "File is not opened.")
{
    const int32_t handle = HandleArgument(args);
    if (!InRange(handle) || !s_binary[handle].used || !s_binary[handle].file) {
        VM_ErrorMessage(error);
        return nullptr;
    }
    return &s_binary[handle];
}

TextSlot* OpenText(RValue* args, int32_t state)
{
    const int32_t handle = HandleArgument(args);
    if (!InRange(handle) || s_text[handle].state != state || !s_text[handle].file) {
        VM_ErrorMessage(state == kTextReading ? "File is not opened for reading." : "File not opened for writing.");
        return nullptr;
    }
    return &s_text[handle];
}

// The scratch text of read_string and readln: starts at 1024 bytes and grows by half.
struct LineText {
    std::vector<char> bytes;
    LineText() { bytes.reserve(1024); }
    void Add(char c)
    {
        if (bytes.size() == bytes.capacity()) bytes.reserve(bytes.capacity() + bytes.capacity() / 2);
        bytes.push_back(c);
    }
    void Store(RValue* result)
    {
        bytes.push_back(0);
        SetText(result, bytes.data());
    }
};

int32_t OpenTextSlot(const std::string& name, const char* mode, int32_t state, int32_t handle)
{
    LoadSaveFile* file = LoadSaveFile_Open(name.c_str(), mode);
    if (!file) return -1;
    s_text[handle].name = name;
    s_text[handle].file = file;
    s_text[handle].state = state;
    return handle;
}

bool IsDotEntry(const char* name) { return !std::strcmp(name, ".") || !std::strcmp(name, ".."); }

// Lists the entries of a resolved "folder/pattern" path into the find list.
void FindIn(const std::string& resolved, int32_t mask)
{
    if (resolved.empty()) return;
    const size_t cut = resolved.find_last_of('/');
    const std::string folder = cut == std::string::npos ? "." : resolved.substr(0, cut + 1);
    const std::string pattern = cut == std::string::npos ? resolved : resolved.substr(cut + 1);
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        if (IsDotEntry(entry->d_name) || !File_WildcardMatch(pattern.c_str(), entry->d_name)) continue;
        if (std::find(s_find.names.begin(), s_find.names.end(), entry->d_name) != s_find.names.end()) continue;
        const int32_t attributes = File_Attributes((folder + entry->d_name).c_str());
        if (attributes < 0) continue;
        bool passes;
        if (attributes & 16) passes = (mask & 16) != 0;
        else passes = mask == 0 || mask == 16 || ((attributes & 0x37) & mask) != 0;
        if (passes) s_find.names.emplace_back(entry->d_name);
    }
    closedir(dir);
}

void FindNextName(RValue* result)
{
    if (!s_find.active || s_find.current >= s_find.names.size()) {
        SetText(result, "");
        return;
    }
    SetText(result, s_find.names[s_find.current++].c_str());
}

bool CopyStream(FILE* in, FILE* out)
{
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0) {
        if (std::fwrite(block, 1, n, out) != n) return false;
    }
    return !std::ferror(in);
}

void SetResultId(RValue* result, int32_t id) { *result = RValue_Real(id); }

const BuiltinFunctionRow kFileRowsBeforeJson[] = {
    {"file_bin_open", 2, F_FileBinOpen},
    {"file_bin_rewrite", 1, F_FileBinRewrite},
    {"file_bin_close", 1, F_FileBinClose},
    {"file_bin_position", 1, F_FileBinPosition},
    {"file_bin_size", 1, F_FileBinSize},
    {"file_bin_seek", 2, F_FileBinSeek},
    {"file_bin_read_byte", 1, F_FileBinReadByte},
    {"file_bin_write_byte", 2, F_FileBinWriteByte},
    {"file_text_open_from_string", 1, F_FileTextOpenFromString},
    {"file_text_open_read", 1, F_FileTextOpenRead},
    {"file_text_open_write", 1, F_FileTextOpenWrite},
    {"file_text_open_append", 1, F_FileTextOpenAppend},
    {"file_text_close", 1, F_FileTextClose},
    {"file_text_read_string", 1, F_FileTextReadString},
    {"file_text_read_real", 1, F_FileTextReadReal},
    {"file_text_readln", 1, F_FileTextReadln},
    {"file_text_eof", 1, F_FileTextEof},
    {"file_text_eoln", 1, F_FileTextEoln},
    {"file_text_write_string", 2, F_FileTextWriteString},
    {"file_text_write_real", 2, F_FileTextWriteReal},
    {"file_text_writeln", 1, F_FileTextWriteln},
    {"file_exists", 1, F_FileExists},
    {"file_delete", 1, F_FileDelete},
    {"file_rename", 2, F_FileRename},
    {"file_copy", 2, F_FileCopy},
    {"directory_exists", 1, F_DirectoryExists},
    {"directory_create", 1, F_DirectoryCreate},
    {"directory_destroy", 1, F_DirectoryDestroy},
    {"file_find_first", 2, F_FileFindFirst},
    {"file_find_next", 0, F_FileFindNext},
    {"file_find_close", 0, F_FileFindClose},
    {"file_attributes", 2, F_FileAttributes},
    {"filename_name", 1, F_FilenameName},
    {"filename_path", 1, F_FilenamePath},
    {"filename_dir", 1, F_FilenameDir},
    {"filename_drive", 1, F_FilenameDrive},
    {"filename_ext", 1, F_FilenameExt},
    {"filename_change_ext", 2, F_FilenameChangeExt},
    {"parameter_count", 0, F_ParameterCount},
    {"parameter_string", 1, F_ParameterString},
    {"environment_get_variable", 1, F_EnvironmentGetVariable},
    {"ini_open_from_string", 1, F_IniOpenFromString},
    {"ini_open", 1, F_IniOpen},
    {"ini_close", 0, F_IniClose},
    {"ini_read_string", 3, F_IniReadString},
    {"ini_read_real", 3, F_IniReadReal},
    {"ini_write_string", 3, F_IniWriteString},
    {"ini_write_real", 3, F_IniWriteReal},
    {"ini_key_exists", 2, F_IniKeyExists},
    {"ini_section_exists", 1, F_IniSectionExists},
    {"ini_key_delete", 2, F_IniKeyDelete},
    {"ini_section_delete", 1, F_IniSectionDelete},
    {"http_post_string", 2, F_HttpPostString},
    {"http_get", 1, F_HttpGet},
    {"http_get_file", 2, F_HttpGetFile},
    {"http_request", 4, F_HttpRequest},
    {"http_get_request_crossorigin", 0, F_HttpGetRequestCrossOrigin},
    {"http_set_request_crossorigin", 1, F_HttpSetRequestCrossOrigin},
};

const BuiltinFunctionRow kFileRowsAfterJson[] = {
    {"zip_unzip", 2, F_ZipUnzip},
    {"load_csv", 1, F_LoadCsv},
};
}  // namespace

bool File_WildcardMatch(const char* pattern, const char* name)
{
    // Iterative match with one back-track point: linear in practice, no recursion depth.
    const char* star = nullptr;
    const char* resume = nullptr;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && lower(*pattern) == lower(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == 0;
}

int32_t File_Attributes(const char* path)
{
    struct stat st;
    if (!path || !*path || stat(path, &st) != 0) return -1;
    int32_t bits = 0;
    if (S_ISDIR(st.st_mode)) bits |= 16;
    if (access(path, W_OK) != 0) bits |= 1;
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    if (base[0] == '.') bits |= 2;
    return bits & 0x37;
}

void InitFileFunctions()
{
    for (int32_t i = 0; i < kFileSlots; ++i) {
        if (s_binary[i].file) FreeBinarySlot(s_binary[i]);
        s_binary[i] = BinarySlot{};
        if (s_text[i].file) FreeTextSlot(s_text[i], false);
        s_text[i] = TextSlot{};
    }
    Function_AddTable(kFileRowsBeforeJson, sizeof kFileRowsBeforeJson / sizeof kFileRowsBeforeJson[0]);
    Json_RegisterBuiltins();
    Function_AddTable(kFileRowsAfterJson, sizeof kFileRowsAfterJson / sizeof kFileRowsAfterJson[0]);
}

void File_CloseAll()
{
    for (int32_t i = 0; i < kFileSlots; ++i) {
        if (s_binary[i].used || s_binary[i].file) FreeBinarySlot(s_binary[i]);
        if (s_text[i].file) FreeTextSlot(s_text[i], false);
    }
    s_find = FindList{};
}

void F_FileBinOpen(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = FreeBinaryHandle();
    if (handle < 0) {
        RaiseMaximum(result);
        return;
    }
    const char* name = Arg_GetString(args, 0);
    const int32_t mode = Arg_GetInt32(args, 1);
    const std::string resolved = ResolveExistingOr(name, true);
    BinarySlot& slot = s_binary[handle];
    if (slot.file) FreeBinarySlot(slot);
    LoadSaveFile* file = nullptr;
    if (!resolved.empty()) {
        if (mode == 0) {
            file = LoadSaveFile_Open(resolved.c_str(), "rb");
        } else {
            Directory_CreateForFile(resolved.c_str());
            file = LoadSaveFile_Open(resolved.c_str(), mode == 1 ? "wb" : "rw");
        }
    }
    if (!file) {
        g_ReleaseLog->Output("Error opening binary file %s\n", name);
        *result = RValue_Real(-1.0);
        return;
    }
    slot.name = resolved;
    slot.mode = mode;
    slot.file = file;
    slot.used = true;
    *result = RValue_Real(handle);
}

void F_FileBinRewrite(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    BinarySlot* slot = OpenBinary(args, "Trying to rewrite unopened file.");
    if (!slot) return;
    const std::string name = slot->name;
    LoadSaveFile_Close(slot->file);
    slot->file = LoadSaveFile_Open(name.c_str(), "wb+");
    slot->mode = 1;
}

void F_FileBinClose(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    BinarySlot* slot = OpenBinary(args, "Trying to close unopened file.");
    if (slot) FreeBinarySlot(*slot);
}

void F_FileBinPosition(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    if (BinarySlot* slot = OpenBinary(args)) *result = RValue_Real(LoadSaveFile_Tell(slot->file));
}

void F_FileBinSize(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    if (BinarySlot* slot = OpenBinary(args)) *result = RValue_Real(LoadSaveFile_Size(slot->file));
}

void F_FileBinSeek(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    if (BinarySlot* slot = OpenBinary(args)) LoadSaveFile_Seek(slot->file, Arg_GetInt32(args, 1), 0);
}

void F_FileBinReadByte(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    BinarySlot* slot = OpenBinary(args);
    if (!slot) return;
    uint8_t byte = 0;
    if (slot->mode == 1 || LoadSaveFile_Read(slot->file, &byte, 1, 1) != 1) {
        *result = RValue_Real(0.0);
        VM_ErrorMessage("Error reading byte.");
        return;
    }
    *result = RValue_Real(byte);
}

void F_FileBinWriteByte(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    BinarySlot* slot = OpenBinary(args);
    if (!slot || (slot->mode != 1 && slot->mode != 2)) return;
    const uint8_t byte = static_cast<uint8_t>(Arg_GetInt32(args, 1) & 0xFF);
    LoadSaveFile_Write(slot->file, &byte, 1, 1);
}

void F_FileTextOpenFromString(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = TakeTextHandle(result);
    if (handle < 0) return;
    if (RValue_GetKind(&args[0]) != KIND_STRING) {
        g_ReleaseLog->Output("ERROR!!! :: wrong type for filename\n");
        *result = RValue_Real(-1.0);
        return;
    }
    const char* text = RValue_GetStringOrEmpty(&args[0]);
    LoadSaveFile* file = LoadSaveFile_OpenBytes(text, static_cast<int32_t>(std::strlen(text)));
    if (!file) {
        *result = RValue_Real(-1.0);
        return;
    }
    s_text[handle].name = "FileFromString";
    s_text[handle].file = file;
    s_text[handle].state = kTextReading;
    *result = RValue_Real(handle);
}

void F_FileTextOpenRead(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = TakeTextHandle(result);
    if (handle < 0) return;
    const char* name = Arg_GetString(args, 0);
    const std::string resolved = ResolveExistingOr(name, false);
    const int32_t opened = resolved.empty() ? -1 : OpenTextSlot(resolved, "rt", kTextReading, handle);
    SetOpenResult(result, opened, name);
}

void F_FileTextOpenWrite(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = TakeTextHandle(result);
    if (handle < 0) return;
    const char* name = Arg_GetString(args, 0);
    const std::string resolved = ResolveSave(name);
    int32_t opened = -1;
    if (!resolved.empty()) {
        Directory_CreateForFile(resolved.c_str());
        opened = OpenTextSlot(resolved, "w", kTextWriting, handle);
    }
    SetOpenResult(result, opened, name);
}

void F_FileTextOpenAppend(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = TakeTextHandle(result);
    if (handle < 0) return;
    const char* name = Arg_GetString(args, 0);
    const std::string resolved = ResolveSave(name);
    int32_t opened = -1;
    if (!resolved.empty()) {
        // A file shipped in the program folder is copied first, so the shipped one never changes.
        if (!LoadSave_SaveFileExists(name) && LoadSave_FileExists(name)) {
            size_t size = 0;
            char* bytes = LoadSave_ReadBundleFile(name, &size);
            if (bytes) {
                LoadSave_WriteSaveFile(resolved.c_str(), bytes, size);
                MEM_FREE(bytes);
            }
        }
        Directory_CreateForFile(resolved.c_str());
        // Appending reads the save-area copy only: the bundle side must not feed a write-back.
        size_t size = 0;
        char* bytes = LoadSave_ReadSaveFile(resolved.c_str(), &size);
        LoadSaveFile* file = nullptr;
        if (bytes) {
            file = LoadSaveFile_OpenBytes(bytes, static_cast<int32_t>(size));
            MEM_FREE(bytes);
            if (file) {
                file->text = true;
                file->writeBack = true;
                file->name = String_Duplicate(resolved.c_str());
                LoadSaveFile_Seek(file, 0, 2);
            }
        } else {
            file = LoadSaveFile_Open(resolved.c_str(), "w");
        }
        if (file) {
            s_text[handle].name = resolved;
            s_text[handle].file = file;
            s_text[handle].state = kTextWriting;
            opened = handle;
        }
    }
    SetOpenResult(result, opened, name);
}

void F_FileTextClose(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t handle = HandleArgument(args);
    if (!InRange(handle)) {
        VM_ErrorMessage("Trying to close text file that has not been opened.");
        return;
    }
    if (s_text[handle].state == kTextFree) return;
    FreeTextSlot(s_text[handle], true);
}

void F_FileTextReadString(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    TextSlot* slot = OpenText(args, kTextReading);
    if (!slot) return;
    LineText line;
    while (!LoadSaveFile_Eof(slot->file)) {
        const int32_t c = LoadSaveFile_ReadChar(slot->file);
        if (c == '\r' || c == '\n') {
            LoadSaveFile_Seek(slot->file, -1, 1);
            break;
        }
        if (c != LOADSAVEFILE_END) line.Add(static_cast<char>(c));
    }
    line.Store(result);
}

void F_FileTextReadReal(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    TextSlot* slot = OpenText(args, kTextReading);
    if (!slot) return;
    double value = 0.0;
    LoadSaveFile_ReadReal(slot->file, &value);
    *result = RValue_Real(value);
}

void F_FileTextReadln(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    TextSlot* slot = OpenText(args, kTextReading);
    if (!slot) return;
    LineText line;
    while (!LoadSaveFile_Eof(slot->file)) {
        const int32_t c = LoadSaveFile_ReadChar(slot->file);
        line.Add(static_cast<char>(c));
        if (c == '\n') break;
    }
    line.Store(result);
}

void F_FileTextEof(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    if (TextSlot* slot = OpenText(args, kTextReading)) *result = RValue_Bool(LoadSaveFile_Eof(slot->file));
}

void F_FileTextEoln(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    if (TextSlot* slot = OpenText(args, kTextReading)) *result = RValue_Bool(LoadSaveFile_Eoln(slot->file));
}

void F_FileTextWriteString(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    if (TextSlot* slot = OpenText(args, kTextWriting)) LoadSaveFile_WriteText(slot->file, Arg_GetString(args, 1));
}

void F_FileTextWriteReal(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    TextSlot* slot = OpenText(args, kTextWriting);
    if (!slot) return;
    char text[64];
    std::snprintf(text, sizeof text, "%g ", Arg_GetReal(args, 1));
    LoadSaveFile_WriteText(slot->file, text);
}

void F_FileTextWriteln(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    if (TextSlot* slot = OpenText(args, kTextWriting)) LoadSaveFile_Write(slot->file, "\r\n", 1, 2);
}

void F_FileExists(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    *result = RValue_Bool(LoadSave_FileExists(name) || LoadSave_SaveFileExists(name));
}

void F_FileDelete(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    *result = RValue_Bool(LoadSave_SaveFileExists(name) && LoadSave_DeleteSaveFile(name));
}

void F_FileRename(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const char* from = Arg_GetString(args, 0);
    const std::string to = ResolveSave(Arg_GetString(args, 1));
    if (!LoadSave_SaveFileExists(from)) return;
    const std::string source = ResolveSave(from);
    *result = RValue_Bool(!source.empty() && !to.empty() && File_Rename(source.c_str(), to.c_str()) == 0);
}

void F_FileCopy(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const char* sourceName = Arg_GetString(args, 0);
    const std::string source = ResolveExistingOr(sourceName, false);
    const std::string destination = ResolveSave(Arg_GetString(args, 1));
    *result = RValue_Real(-1.0);
    if (!destination.empty()) Directory_CreateForFile(destination.c_str());
    FILE* in = source.empty() ? nullptr : LoadSave_OpenFile(source.c_str(), "rb");
    char* whole = nullptr;
    size_t wholeSize = 0;
    if (!in) whole = LoadSave_ReadBundleFile(sourceName, &wholeSize);
    if (!in && !whole) {
        g_ReleaseLog->Output("Unable to open source file %s\n", sourceName);
        return;
    }
    FILE* out = destination.empty() ? nullptr : LoadSave_OpenFile(destination.c_str(), "wb");
    if (!out) {
        g_ReleaseLog->Output("Unable to open destination file %s\n", Arg_GetString(args, 1));
        if (in) std::fclose(in);
        MEM_FREE(whole);
        return;
    }
    bool ok = in ? CopyStream(in, out) : std::fwrite(whole, 1, wholeSize, out) == wholeSize;
    if (in) std::fclose(in);
    MEM_FREE(whole);
    ok = std::fclose(out) == 0 && ok;
    *result = RValue_Real(ok ? 0.0 : -1.0);
}

void F_FileFindFirst(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const char* pattern = Arg_GetString(args, 0);
    const int32_t mask = Arg_GetInt32(args, 1);
    s_find = FindList{};
    s_find.active = true;
    FindIn(ResolveSave(pattern), mask);
    FindIn(ResolveBundle(pattern), mask);
    FindNextName(result);
}

void F_FileFindNext(RValue* result, CInstance*, CInstance*, int, RValue*) { FindNextName(result); }

void F_FileFindClose(RValue*, CInstance*, CInstance*, int, RValue*) { s_find = FindList{}; }

void F_FileAttributes(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    // Folders count too, so this looks at the paths rather than at what opens as a file.
    const char* name = Arg_GetString(args, 0);
    int32_t bits = File_Attributes(ResolveSave(name).c_str());
    if (bits < 0) bits = File_Attributes(ResolveBundle(name).c_str());
    *result = RValue_Real(bits < 0 ? 0 : bits);
}

std::string HttpHeaders_FromMap(int32_t mapIndex, int64_t* contentLength)
{
    std::string text;
    DsLock lock;
    CDS_Map* map = g_DsMaps.Get(mapIndex);
    if (!map) return text;
    for (RValue* key = map->FindFirst(); key; key = map->FindNext(key)) {
        CDS_MapEntry* entry = map->Find(key);
        if (!entry) break;
        char* keyText = nullptr;
        int keyCapacity = 0;
        RValue_AppendText(&keyText, &keyCapacity, &entry->key);
        text += keyText ? keyText : "";
        text += ": ";
        if (RValue_GetKind(&entry->key) == KIND_STRING && keyText && !std::strcmp(keyText, "Content-Length")) {
            int64_t value = RValue_ToInt64(&entry->value);
            if (contentLength && *contentLength >= 0) value = std::min(value, *contentLength);
            if (contentLength) *contentLength = value;
            text += std::to_string(static_cast<int32_t>(value));
        } else {
            char* valueText = nullptr;
            int valueCapacity = 0;
            RValue_AppendText(&valueText, &valueCapacity, &entry->value);
            text += valueText ? valueText : "";
            MEM_FREE(valueText);
        }
        text += "\r\n";
        MEM_FREE(keyText);
    }
    return text;
}

void F_HttpGet(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    g_HttpErrorLog = true;
    const char* url = Arg_GetString(args, 0);
    SetResultId(result, Http_IsWebUrl(url) ? LoadSave_HttpGet(url, nullptr) : -1);
}

void F_HttpGetFile(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    g_HttpErrorLog = true;
    const char* url = Arg_GetString(args, 0);
    if (!Http_IsWebUrl(url)) {
        SetResultId(result, -1);
        return;
    }
    const std::string local = ResolveSave(Arg_GetString(args, 1));
    if (!local.empty()) Directory_CreateForFile(local.c_str());
    SetResultId(result, local.empty() ? -1 : LoadSave_HttpGet(url, local.c_str()));
}

void F_HttpPostString(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    g_HttpErrorLog = true;
    const char* url = Arg_GetString(args, 0);
    SetResultId(result, Http_IsWebUrl(url) ? LoadSave_HttpPost(url, Arg_GetString(args, 1)) : -1);
}

void F_HttpRequest(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    g_HttpErrorLog = true;
    const char* url = Arg_GetString(args, 0);
    const void* body = nullptr;
    int64_t length = -1;
    IBuffer* destination = nullptr;
    const char* bodyText = RValue_GetKind(&args[3]) == KIND_STRING ? RValue_StringText(&args[3]) : nullptr;
    if (bodyText && *bodyText) {
        body = bodyText;
    } else if (IBuffer* buffer = Buffer_Get(RValue_ToInt32(&args[3]))) {
        if (buffer->UsedSize() > 0) {
            body = buffer->Data();
            length = buffer->UsedSize();
        } else {
            destination = buffer;
        }
    }
    const std::string headers = HttpHeaders_FromMap(Arg_GetInt32(args, 2), &length);
    if (!Http_IsWebUrl(url)) {
        SetResultId(result, -1);
        return;
    }
    if (destination) ++destination->m_RefCount;
    const int32_t id = LoadSave_HttpRequest(url, Arg_GetString(args, 1), headers.c_str(), body, length, destination);
    // Nothing was queued: the completion that would lower the count never comes.
    if (id < 0 && destination) --destination->m_RefCount;
    SetResultId(result, id);
}

void F_HttpGetRequestCrossOrigin(RValue* result, CInstance*, CInstance*, int, RValue*) { SetText(result, ""); }

void F_HttpSetRequestCrossOrigin(RValue*, CInstance*, CInstance*, int, RValue*) {}

void F_ZipUnzip(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string archive = ResolveExistingOr(Arg_GetString(args, 0), true);
    const std::string folder = ResolveSave(Arg_GetString(args, 1));
    if (archive.empty() || folder.empty()) {
        *result = RValue_Real(0.0);
        return;
    }
    *result = RValue_Real(Command_UnzipFile(archive.c_str(), folder.c_str()));
}

void F_LoadCsv(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    if (RValue_GetKind(&args[0]) != KIND_STRING) {
        *result = RValue_Real(-1.0);
        VM_ErrorMessage("load_csv - parameter should be a filename");
        return;
    }
    *result = RValue_Real(Csv_LoadToGrid(RValue_GetStringOrEmpty(&args[0])));
}
