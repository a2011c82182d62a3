/*
 * Implements the script built-ins for binary and text files, file searches, HTTP requests,
 * unzipping and CSV loading, and registers them in tables. File handles are indexes into two fixed
 * slot tables; an open call fills a slot, later calls look it up and check its state, and a close
 * call resets it. Names are resolved against a writable save area and a read-only side shipped
 * with the program, with the save area looked at first. HTTP calls only queue a request and answer
 * its id; a result callback later builds the map for the async event, and a release callback gives
 * back what the request held. InitFileFunctions must run before scripts can find these functions,
 * and File_CloseAll ends all open files and the search.
 */
#include "runner/Function/Function_File.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runner/Support/Support_Buffer.h"
#include "runner/Buffer/Buffer_Table.h"
#include "runner/Code/RValue.h"
#include "runner/Code/RefString.h"
#include "runner/Code/ValueText.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Json.h"
#include "runner/Function/Function_Ini.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Support/LoadSave.h"
#include "runner/IO/LoadSaveFile.h"
#include "runner/Networking/LoadSave_Http.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Code/ScriptError.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Support/Support_Csv.h"
#include "runner/Support/Support_FileM.h"
#include "runner/Support/Zip.h"

namespace {
// Slot 0 is never handed out, so handles run from 1 to 31 and at most 31 files of each kind are
// open at once.
constexpr int32_t kFileSlots = 32;
constexpr size_t kPathCapacity = 1024;

// An open binary file. The name is the resolved path, kept so that file_bin_rewrite can open the
// same file again. Mode 0 opens for reading, 1 for writing, and other values for both; the read
// and write calls check it again on each byte.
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

// An open text file. The state, not the file pointer, marks a slot as taken, and it must match
// what a call wants to do: a slot opened for writing is refused by the read calls and the other
// way round.
struct TextSlot {
    std::string name;
    LoadSaveFile* file = nullptr;
    int32_t state = kTextFree;
};

// The tables are shared by all the built-ins below, and a handle given to a script is the plain
// index into one of them. Binary and text handles are counted apart, so both kinds can have a
// handle 1 at the same time.
BinarySlot s_binary[kFileSlots];
TextSlot s_text[kFileSlots];

// The one search that can be under way. The names are all gathered by file_find_first, so files
// made or deleted later do not change the list; current is the index of the next name to hand out.
struct FindList {
    std::vector<std::string> names;
    size_t current = 0;
    bool active = false;
} s_find;

// The path is built in a local buffer and returned as a string of its own. Callers treat an empty
// result as "no usable path" and must check for it before opening or writing.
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
    // The order matters: a save-area copy hides a shipped file of the same name, so a script reads
    // back what it wrote.
    if (LoadSave_SaveFileExists(name)) return ResolveSave(name);
    if (LoadSave_FileExists(name)) return ResolveBundle(name);
    // With the flag set, a name found nowhere still gets a save-area path, so that a new file can
    // be created there. Without it the empty string tells the caller that there is nothing to
    // read.
    return writeSideOtherwise ? ResolveSave(name) : std::string();
}

int32_t HandleArgument(RValue* args) { return Arg_GetInt32(args, 0); }

// Handles index the slot tables directly, so this must hold before any lookup. Handle 0 is refused
// although slot 0 exists.
bool InRange(int32_t handle) { return handle >= 1 && handle < kFileSlots; }

void FreeBinarySlot(BinarySlot& slot)
{
    LoadSaveFile_Close(slot.file);
    slot = BinarySlot{};
}

// Closes the file and resets the slot. Without save, the write-back flag has to be cleared before
// the close, because the close is the last use of the file and the text it holds would otherwise
// still be written out.
void FreeTextSlot(TextSlot& slot, bool save)
{
    if (slot.file && !save) slot.file->writeBack = false;
    LoadSaveFile_Close(slot.file);
    slot = TextSlot{};
}

// Finds the lowest unused handle, so a closed handle's number is the first to be given out again;
// -1 when 1 to 31 are all taken. It only looks: the slot is not reserved until the caller fills
// it.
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

// The -1 is stored before the error is raised, so the result is set even if raising it does not
// return here.
void RaiseMaximum(RValue* result)
{
    RValue_SetReal(result, -1.0);
    VM_Error("Cannot open another file (maximum exceeded).");
}

// The lowest free text handle; with none, the maximum error and -1.
int32_t TakeTextHandle(RValue* result)
{
    const int32_t handle = FreeTextHandle();
    if (handle < 0) RaiseMaximum(result);
    return handle;
}

// Common end of the text open calls: a negative value is logged with the name the script gave, not
// the resolved path, and is also the script's result.
void SetOpenResult(RValue* result, int32_t opened, const char* name)
{
    if (opened < 0) g_ReleaseLog->Output("ERROR!!! :: Failed to open file: %s\n", name);
    RValue_SetReal(result, opened);
}

// The open binary slot of a handle, else the error and null.
BinarySlot* OpenBinary(RValue* args, const char* error = "File is not opened.")
{
    const int32_t handle = HandleArgument(args);
    // The range check comes first because the other two tests index the table with the handle.
    if (!InRange(handle) || !s_binary[handle].used || !s_binary[handle].file) {
        VM_ErrorMessage(error);
        return nullptr;
    }
    return &s_binary[handle];
}

// Finds the slot of a handle that is open in exactly the wanted state; otherwise it reports the
// error for that state and returns null. Callers then return at once and leave their result
// untouched.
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
        // Growth is explicit rather than left to the vector: 1024 bytes become 1536, then 2304.
        if (bytes.size() == bytes.capacity()) bytes.reserve(bytes.capacity() + bytes.capacity() / 2);
        bytes.push_back(c);
    }
    void Store(RValue* result)
    {
        // The terminator is added to the collected bytes themselves, so Store is meant to be
        // called once, at the end. The text goes over as a C string, so a zero byte read from the
        // file would end it early.
        bytes.push_back(0);
        RValue_SetString(result, bytes.data());
    }
};

// The slot is filled only after the file has opened, so a failed open leaves the handle free for
// the next call.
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
    // A folder that does not exist just adds no names; it is not an error.
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        if (IsDotEntry(entry->d_name) || !File_WildcardMatch(pattern.c_str(), entry->d_name)) continue;
        // The list may already hold names from the save area, so a file present on both sides is
        // reported once.
        if (std::find(s_find.names.begin(), s_find.names.end(), entry->d_name) != s_find.names.end()) continue;
        bool passes;
        // These two masks need no attribute bits: 0 lists plain files only, 16 lists files and
        // folders alike.
        if (mask == 0 || mask == 16) {
            // Only whether the entry is a folder decides, which its listed type tells without a
            // look at the disk unless it is a link or the type is unknown.
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type != DT_DIR && entry->d_type != DT_REG) {
                // File_Attributes follows links, so a link to a folder counts as a folder; a link
                // whose target is gone gives -1 and is skipped.
                const int32_t attributes = File_Attributes((folder + entry->d_name).c_str());
                if (attributes < 0) continue;
                isFolder = (attributes & 16) != 0;
            }
            passes = !isFolder || mask == 16;
        } else {
            // Other masks need the real bits. A folder passes only if the mask contains 16; a file
            // must share at least one bit with the mask. With mask 2, ".cfg" (bits 2) is listed,
            // while a writable "a.txt" (bits 0) is not.
            const int32_t attributes = File_Attributes((folder + entry->d_name).c_str());
            if (attributes < 0) continue;
            if (attributes & 16) passes = (mask & 16) != 0;
            else passes = ((attributes & 0x37) & mask) != 0;
        }
        if (passes) s_find.names.emplace_back(entry->d_name);
    }
    closedir(dir);
}

// Hands out the next gathered name and moves on. After the last name, or with no search active, it
// answers an empty string, and does so again on each further call.
void FindNextName(RValue* result)
{
    if (!s_find.active || s_find.current >= s_find.names.size()) {
        RValue_SetString(result, "");
        return;
    }
    RValue_SetString(result, s_find.names[s_find.current++].c_str());
}

bool CopyStream(FILE* in, FILE* out)
{
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0) {
        // A short write means that not all bytes reached the stream, for instance on a full disk,
        // so the copy counts as failed.
        if (std::fwrite(block, 1, n, out) != n) return false;
    }
    // fread returns 0 both at the end of the file and on an error; only the error flag tells a
    // whole copy from a broken one.
    return !std::ferror(in);
}

}  // namespace

// Matches a whole name against a pattern in which '*' stands for any run of bytes, also an empty
// one, and '?' for exactly one byte. Case is ignored for A to Z only; other bytes, such as those
// of UTF-8 letters, must be equal.
bool File_WildcardMatch(const char* pattern, const char* name)
{
    // Iterative match with one back-track point: linear in practice, no recursion depth.
    const char* star = nullptr;
    const char* resume = nullptr;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    while (*name) {
        if (*pattern == '*') {
            // The star is first taken as matching nothing. Its place and the current name position
            // are kept for a later retry; a newer star replaces an older one, which never needs to
            // be tried again.
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && lower(*pattern) == lower(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            // On a mismatch the last star swallows one more byte and matching restarts behind it.
            // For "*ab" and "aab", the 'b' fails on the second 'a', so the star takes the first
            // 'a' and "ab" then matches.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    // The name is used up, and trailing stars may match nothing; anything else left in the pattern
    // means failure, as with "a?" and the name "a".
    return *pattern == 0;
}

// Builds the attribute bits from the file system: 16 for a folder, 1 if this process may not write
// to it, 2 if the last part of the path starts with a dot. A write-protected folder ".cache" gives
// 16 + 1 + 2 = 19. A missing file or an empty path gives -1, which keeps it apart from 0, a plain
// writable file.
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


// Closes everything scripts left open. Text files are closed with saving on, so text still waiting
// for its write-back is kept, unlike in InitFileFunctions.
void File_CloseAll()
{
    for (int32_t i = 0; i < kFileSlots; ++i) {
        if (s_binary[i].used || s_binary[i].file) FreeBinarySlot(s_binary[i]);
        if (s_text[i].file) FreeTextSlot(s_text[i], true);
    }
    s_find = FindList{};
    Ini_Close();
}

BUILTIN(F_FileBinOpen)
{
    const int32_t handle = FreeBinaryHandle();
    if (handle < 0) {
        RaiseMaximum(result);
        return;
    }
    const char* name = Arg_GetString(args, 0);
    const int32_t mode = Arg_GetInt32(args, 1);
    // A name found on neither side resolves to the save area, so the write modes can create it; in
    // mode 0 the open then fails and the script gets -1.
    const std::string resolved = ResolveExistingOr(name, true);
    BinarySlot& slot = s_binary[handle];
    if (slot.file) FreeBinarySlot(slot);
    LoadSaveFile* file = nullptr;
    if (!resolved.empty()) {
        if (mode == 0) {
            file = LoadSaveFile_Open(resolved.c_str(), "rb");
        } else {
            // The folders on the way to the file must exist before a write mode can create it.
            Directory_CreateForFile(resolved.c_str());
            file = LoadSaveFile_Open(resolved.c_str(), mode == 1 ? "wb" : "rw");
        }
    }
    if (!file) {
        g_ReleaseLog->Output("Error opening binary file %s\n", name);
        RValue_SetReal(result, -1.0);
        return;
    }
    // The slot is claimed only now, after the open has succeeded, so the failure path above has
    // nothing to undo.
    slot.name = resolved;
    slot.mode = mode;
    slot.file = file;
    slot.used = true;
    RValue_SetReal(result, handle);
}

BUILTIN(F_FileBinRewrite)
{
    BinarySlot* slot = OpenBinary(args, "Trying to rewrite unopened file.");
    if (!slot) return;
    // The file is closed and opened again under the same path, which empties it while the script's
    // handle stays valid. The slot then counts as write-only, so file_bin_read_byte refuses it
    // from here on.
    const std::string name = slot->name;
    LoadSaveFile_Close(slot->file);
    slot->file = LoadSaveFile_Open(name.c_str(), "wb+");
    slot->mode = 1;
}

BUILTIN(F_FileBinClose)
{
    BinarySlot* slot = OpenBinary(args, "Trying to close unopened file.");
    if (slot) FreeBinarySlot(*slot);
}

BUILTIN(F_FileBinPosition)
{
    if (BinarySlot* slot = OpenBinary(args)) RValue_SetReal(result, LoadSaveFile_Tell(slot->file));
}

BUILTIN(F_FileBinSize)
{
    if (BinarySlot* slot = OpenBinary(args)) RValue_SetReal(result, LoadSaveFile_Size(slot->file));
}

BUILTIN(F_FileBinSeek)
{
    // The last argument 0 means an offset counted from the start of the file.
    if (BinarySlot* slot = OpenBinary(args)) LoadSaveFile_Seek(slot->file, Arg_GetInt32(args, 1), 0);
}

BUILTIN(F_FileBinReadByte)
{
    BinarySlot* slot = OpenBinary(args);
    if (!slot) return;
    uint8_t byte = 0;
    // Reading from a write-only slot and reading past the end are reported alike: the result is 0
    // together with an error message.
    if (slot->mode == 1 || LoadSaveFile_Read(slot->file, &byte, 1, 1) != 1) {
        RValue_SetReal(result, 0.0);
        VM_ErrorMessage("Error reading byte.");
        return;
    }
    RValue_SetReal(result, byte);
}

BUILTIN(F_FileBinWriteByte)
{
    BinarySlot* slot = OpenBinary(args);
    // A slot opened for reading ignores the write without an error.
    if (!slot || (slot->mode != 1 && slot->mode != 2)) return;
    // Only the low eight bits are written: 256 becomes 0 and -1 becomes 255.
    const uint8_t byte = static_cast<uint8_t>(Arg_GetInt32(args, 1) & 0xFF);
    LoadSaveFile_Write(slot->file, &byte, 1, 1);
}

// Lets the text read calls work on a string as if it were a file. The slot is always in the
// reading state, and its name is a mere label, not a path.
BUILTIN(F_FileTextOpenFromString)
{
    const int32_t handle = TakeTextHandle(result);
    if (handle < 0) return;
    if (RValue_GetKind(&args[0]) != KIND_STRING) {
        g_ReleaseLog->Output("ERROR!!! :: wrong type for filename\n");
        RValue_SetReal(result, -1.0);
        return;
    }
    const char* text = RValue_GetStringOrEmpty(&args[0]);
    // The length is taken up to the first zero byte of the string.
    LoadSaveFile* file = LoadSaveFile_OpenBytes(text, static_cast<int32_t>(std::strlen(text)));
    if (!file) {
        RValue_SetReal(result, -1.0);
        return;
    }
    s_text[handle].name = "FileFromString";
    s_text[handle].file = file;
    s_text[handle].state = kTextReading;
    RValue_SetReal(result, handle);
}

BUILTIN(F_FileTextOpenRead)
{
    const int32_t handle = TakeTextHandle(result);
    if (handle < 0) return;
    const char* name = Arg_GetString(args, 0);
    // Reading never creates a file, so a name found on neither side gives an empty path and the
    // open fails without being tried.
    const std::string resolved = ResolveExistingOr(name, false);
    const int32_t opened = resolved.empty() ? -1 : OpenTextSlot(resolved, "rt", kTextReading, handle);
    SetOpenResult(result, opened, name);
}

BUILTIN(F_FileTextOpenWrite)
{
    const int32_t handle = TakeTextHandle(result);
    if (handle < 0) return;
    const char* name = Arg_GetString(args, 0);
    // Writing goes to the save area only, even if a shipped file has the same name; from then on
    // the new file hides the shipped one.
    const std::string resolved = ResolveSave(name);
    int32_t opened = -1;
    if (!resolved.empty()) {
        Directory_CreateForFile(resolved.c_str());
        opened = OpenTextSlot(resolved, "w", kTextWriting, handle);
    }
    SetOpenResult(result, opened, name);
}

BUILTIN(F_FileTextOpenAppend)
{
    const int32_t handle = TakeTextHandle(result);
    if (handle < 0) return;
    const char* name = Arg_GetString(args, 0);
    const std::string resolved = ResolveSave(name);
    int32_t opened = -1;
    if (!resolved.empty()) {
        // A file shipped in the program folder is copied first, so the shipped one never changes.
        if (!LoadSave_SaveFileExists(name) && LoadSave_FileExists(name)) {
            // This must come before the save-area copy is read below, or the appended text would
            // not follow the shipped content.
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
            // The bytes are freed right after this call, so the opened file has to hold its own
            // copy of them.
            file = LoadSaveFile_OpenBytes(bytes, static_cast<int32_t>(size));
            MEM_FREE(bytes);
            if (file) {
                // A file opened from bytes knows no path. The name and the write-back flag make
                // the close store the old content together with the appended text at the resolved
                // path.
                file->text = true;
                file->writeBack = true;
                file->name = String_Duplicate(resolved.c_str());
                // Moves to the end of the old content, so that writes follow it instead of
                // overwriting it.
                LoadSaveFile_Seek(file, 0, 2);
            }
        } else {
            // There is nothing in the save area to keep, so appending is the same as writing a new
            // file.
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

// Closes a handle in either state, which is why it does not go through OpenText. Only a number out
// of range is an error; closing a free handle does nothing.
BUILTIN(F_FileTextClose)
{
    const int32_t handle = HandleArgument(args);
    if (!InRange(handle)) {
        VM_ErrorMessage("Trying to close text file that has not been opened.");
        return;
    }
    if (s_text[handle].state == kTextFree) return;
    FreeTextSlot(s_text[handle], true);
}

// Reads the rest of the current line without its line break. At a line end it returns an empty
// string and does not move on; file_text_readln is needed to get past the break.
BUILTIN(F_FileTextReadString)
{
    TextSlot* slot = OpenText(args, kTextReading);
    if (!slot) return;
    LineText line;
    while (!LoadSaveFile_Eof(slot->file)) {
        const int32_t c = LoadSaveFile_ReadChar(slot->file);
        if (c == '\r' || c == '\n') {
            // Steps back over the break so that file_text_eoln and file_text_readln still see it.
            LoadSaveFile_Seek(slot->file, -1, 1);
            break;
        }
        // The end marker can turn up before the end of the file is reported, and it is not a
        // character of the text.
        if (c != LOADSAVEFILE_END) line.Add(static_cast<char>(c));
    }
    line.Store(result);
}

BUILTIN(F_FileTextReadReal)
{
    TextSlot* slot = OpenText(args, kTextReading);
    if (!slot) return;
    double value = 0.0;
    LoadSaveFile_ReadReal(slot->file, &value);
    RValue_SetReal(result, value);
}

BUILTIN(F_FileTextReadln)
{
    TextSlot* slot = OpenText(args, kTextReading);
    if (!slot) return;
    LineText line;
    while (!LoadSaveFile_Eof(slot->file)) {
        const int32_t c = LoadSaveFile_ReadChar(slot->file);
        // Unlike in file_text_read_string, the break is stored as part of the result. Only '\n'
        // ends the line; a lone '\r' is passed over.
        line.Add(static_cast<char>(c));
        if (c == '\n') break;
    }
    line.Store(result);
}

BUILTIN(F_FileTextEof)
{
    if (TextSlot* slot = OpenText(args, kTextReading)) RValue_SetBool(result, LoadSaveFile_Eof(slot->file));
}

BUILTIN(F_FileTextEoln)
{
    if (TextSlot* slot = OpenText(args, kTextReading)) RValue_SetBool(result, LoadSaveFile_Eoln(slot->file));
}

BUILTIN(F_FileTextWriteString)
{
    if (TextSlot* slot = OpenText(args, kTextWriting)) LoadSaveFile_WriteText(slot->file, Arg_GetString(args, 1));
}

BUILTIN(F_FileTextWriteReal)
{
    TextSlot* slot = OpenText(args, kTextWriting);
    if (!slot) return;
    char text[64];
    // "%g" keeps six significant digits, so 3.14159265 is written as "3.14159 " and 1234567 as
    // "1.23457e+06 ". The trailing space keeps numbers written one after another apart.
    std::snprintf(text, sizeof text, "%g ", Arg_GetReal(args, 1));
    LoadSaveFile_WriteText(slot->file, text);
}

BUILTIN(F_FileTextWriteln)
{
    if (TextSlot* slot = OpenText(args, kTextWriting)) LoadSaveFile_Write(slot->file, "\r\n", 1, 2);
}

BUILTIN(F_FileExists)
{
    const char* name = Arg_GetString(args, 0);
    RValue_SetBool(result, LoadSave_FileExists(name) || LoadSave_SaveFileExists(name));
}

BUILTIN(F_FileDelete)
{
    const char* name = Arg_GetString(args, 0);
    // Only the save area is touched: a file that exists just on the shipped side gives false and
    // stays.
    RValue_SetBool(result, LoadSave_SaveFileExists(name) && LoadSave_DeleteSaveFile(name));
}

BUILTIN(F_FileRename)
{
    const char* from = Arg_GetString(args, 0);
    const std::string to = ResolveSave(Arg_GetString(args, 1));
    // Both names are resolved against the save area, so shipped files can be neither the source
    // nor the target. If the source does not exist there, the call ends without setting a result.
    if (!LoadSave_SaveFileExists(from)) return;
    const std::string source = ResolveSave(from);
    RValue_SetBool(result, !source.empty() && !to.empty() && File_Rename(source.c_str(), to.c_str()) == 0);
}

BUILTIN(F_FileCopy)
{
    const char* sourceName = Arg_GetString(args, 0);
    const std::string source = ResolveExistingOr(sourceName, false);
    const std::string destination = ResolveSave(Arg_GetString(args, 1));
    // Set ahead so that each early return below reports failure; only a finished copy replaces it
    // with 0.
    RValue_SetReal(result, -1.0);
    if (!destination.empty()) Directory_CreateForFile(destination.c_str());
    FILE* in = source.empty() ? nullptr : LoadSave_OpenFile(source.c_str(), "rb");
    char* whole = nullptr;
    size_t wholeSize = 0;
    // If the source does not open as an ordinary file, its bytes are fetched whole by the script's
    // name from the program's own files. From here on exactly one of the two sources is in use.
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
    // fclose writes out the last buffered bytes and can itself fail, so its result counts too. It
    // stands before "&& ok" so that the file is closed even after a failed copy.
    ok = std::fclose(out) == 0 && ok;
    RValue_SetReal(result, ok ? 0.0 : -1.0);
}

BUILTIN(F_FileFindFirst)
{
    const char* pattern = Arg_GetString(args, 0);
    const int32_t mask = Arg_GetInt32(args, 1);
    // Starting a search drops the one before it, even if that was not closed.
    s_find = FindList{};
    s_find.active = true;
    const std::string saved = ResolveSave(pattern);
    FindIn(saved, mask);
    // A name under the save area is the same folder on both sides: a second listing adds nothing.
    const std::string bundled = ResolveBundle(pattern);
    if (bundled != saved) FindIn(bundled, mask);
    // The first match is taken from the list by the same step file_find_next uses, so that call
    // goes on with the second.
    FindNextName(result);
}

BUILTIN(F_FileFindNext) { FindNextName(result); }

BUILTIN(F_FileFindClose) { s_find = FindList{}; }

BUILTIN(F_FileAttributes)
{
    // Folders count too, so this looks at the paths rather than at what opens as a file.
    const char* name = Arg_GetString(args, 0);
    // The save area is asked first, as for reading; a path missing on both sides is answered with
    // 0.
    int32_t bits = File_Attributes(ResolveSave(name).c_str());
    if (bits < 0) bits = File_Attributes(ResolveBundle(name).c_str());
    RValue_SetReal(result, bits < 0 ? 0 : bits);
}

namespace {

// "status" 0 for a whole response, an empty body (204, a HEAD, a 200 of no bytes) included: a
// transfer that broke off keeps the bytes that came, but says it failed, and so does a request
// that got neither a status line nor a byte.
double HttpStatus(const HTTP_REQ_CONTEXT* r, uint32_t received)
{
    const bool answered = received > 0 || r->status.load() != 0;
    return !answered || LoadSave_HttpFailed(r) ? -1.0 : 0.0;
}

// The body as text; the text takes the body over, as bodies may be large.
int32_t HttpTextResult(HTTP_REQ_CONTEXT* r, void*, int32_t* mapIndex)
{
    // The byte count and the status are worked out before the map is built, because building it
    // takes the body away from the request.
    const uint32_t received = r->data ? r->received.load() : 0;
    const double status = HttpStatus(r, received);
    *mapIndex = DsMap_CreateWithPairs({{"id", double(r->id), nullptr},
                                       {"url", 0, r->url ? r->url : ""},
                                       {"result", 0, nullptr, LoadSave_TakeBodyText(r)},
                                       {"http_status", double(r->status.load()), nullptr},
                                       {"response_headers", double(r->headersMap), nullptr},
                                       {"status", status, nullptr}});
    return ASYNC_EVENT_HTTP;
}

// The file takes the place of whatever stood at the path only once it is whole.
bool WriteWholeSaveFile(const std::string& name, const void* bytes, size_t length)
{
    // The name from http_get_file is already resolved, so the resolver must map such a path onto
    // itself.
    const std::string path = ResolveSave(name.c_str());
    return !path.empty() && File_ReplaceWhole(path, [&](int fd) { return File_WriteAll(fd, bytes, length); });
}

// The user record is the resolved save-area name; "status" says whether the file was written.
// A failed transfer writes nothing: a part of a file under the asked name would pass for it.
int32_t HttpFileResult(HTTP_REQ_CONTEXT* r, void* user, int32_t* mapIndex)
{
    const auto* name = static_cast<const std::string*>(user);
    const uint32_t received = r->data ? r->received.load() : 0;
    // The failure test comes first, so after a broken transfer the file at the path is not
    // touched. A whole transfer with an empty body still writes an empty file.
    const bool written = !LoadSave_HttpFailed(r) && WriteWholeSaveFile(*name, r->data, received);
    *mapIndex = DsMap_CreateWithPairs({{"id", double(r->id), nullptr},
                                       {"url", 0, r->url ? r->url : ""},
                                       {"result", 0, name->c_str()},
                                       {"http_status", double(r->status.load()), nullptr},
                                       {"response_headers", double(r->headersMap), nullptr},
                                       {"status", written ? 0.0 : -1.0, nullptr}});
    return ASYNC_EVENT_HTTP;
}

// Frees the path string that http_get_file made for the request, once the request is done with it.
void HttpFileRelease(HTTP_REQ_CONTEXT* r)
{
    delete static_cast<std::string*>(r->userData);
    r->userData = nullptr;
}

// The user record is the destination buffer's index, its reference count raised while the
// request is queued.
int32_t HttpBufferResult(HTTP_REQ_CONTEXT* r, void* user, int32_t* mapIndex)
{
    const uint32_t received = r->data ? r->received.load() : 0;
    // The pointer-sized user value carries the buffer's index, not an address, so the buffer is
    // looked up again here. If it is not found, the body is dropped and the position reported is
    // 0.
    IBuffer* buffer = Buffer_Get(int32_t(reinterpret_cast<intptr_t>(user)));
    int32_t position = 0;
    if (buffer) {
        // The bytes go in at the buffer's current position. The "result" entry is the position
        // after the write, so it equals the body's size only if the buffer started at 0. Bytes of
        // a broken transfer are written as well, with "status" -1.
        buffer->Write(r->data, 1, int32_t(received));
        position = buffer->Position();
    }
    *mapIndex = DsMap_CreateWithPairs({{"id", double(r->id), nullptr},
                                       {"url", 0, r->url ? r->url : ""},
                                       {"result", double(position), nullptr},
                                       {"http_status", double(r->status.load()), nullptr},
                                       {"response_headers", double(r->headersMap), nullptr},
                                       {"contentLength", double(received), nullptr},
                                       {"sizeDownloaded", double(received), nullptr},
                                       {"status", HttpStatus(r, received), nullptr}});
    return ASYNC_EVENT_HTTP;
}

void HttpBufferRelease(HTTP_REQ_CONTEXT* r)
{
    IBuffer* buffer = Buffer_Get(int32_t(reinterpret_cast<intptr_t>(r->userData)));
    // Undoes the raise made by http_request when the request was queued; a count below zero is
    // logged and set back to 0.
    if (buffer && --buffer->m_RefCount < 0) {
        g_ReleaseLog->Output("Decrementing buffer ref count to less than zero\n");
        buffer->m_RefCount = 0;
    }
}

}  // namespace

BUILTIN(F_HttpGet)
{
    g_HttpErrorLog = true;
    const char* url = Arg_GetString(args, 0);
    // An address that is not a web URL is answered with -1 and nothing is queued. Otherwise the
    // result is the request's id, which comes back as "id" in the event's map.
    RValue_SetReal(result, Http_IsWebUrl(url) ? LoadSave_HttpGet(url, HttpTextResult, nullptr, nullptr) : -1);
}

BUILTIN(F_HttpGetFile)
{
    g_HttpErrorLog = true;
    const char* url = Arg_GetString(args, 0);
    if (!Http_IsWebUrl(url)) {
        RValue_SetReal(result, -1);
        return;
    }
    const std::string local = ResolveSave(Arg_GetString(args, 1));
    if (local.empty()) {
        RValue_SetReal(result, -1);
        return;
    }
    Directory_CreateForFile(local.c_str());
    // The path must outlive this call, so it is put on the heap and belongs to the request, whose
    // release callback deletes it.
    auto* name = new std::string(local);
    const int32_t id = LoadSave_HttpGet(url, HttpFileResult, HttpFileRelease, name);
    // No request was queued, so no release callback will run and the string is freed here.
    if (id < 0) delete name;
    RValue_SetReal(result, id);
}

BUILTIN(F_HttpPostString)
{
    g_HttpErrorLog = true;
    const char* url = Arg_GetString(args, 0);
    RValue_SetReal(result, Http_IsWebUrl(url)
                               ? LoadSave_HttpPost(url, Arg_GetString(args, 1), HttpTextResult, nullptr, nullptr)
                               : -1);
}

// The fourth argument plays one of three parts: a string is the body to send, a buffer with
// content is also a body, and an empty buffer is the place the response is written to. Without
// such a buffer the response comes back as text.
BUILTIN(F_HttpRequest)
{
    g_HttpErrorLog = true;
    const char* url = Arg_GetString(args, 0);
    const void* body = nullptr;
    // Stays -1 when the fourth argument supplies no body, which is different from 0, a body known
    // to be empty.
    int64_t length = -1;
    int32_t destination = -1;
    const bool textBody = RValue_GetKind(&args[3]) == KIND_STRING;
    const char* bodyText = textBody ? RValue_StringText(&args[3]) : nullptr;
    if (bodyText && *bodyText) {
        // Its bytes are all there is: a larger Content-Length must not send what lies past them.
        body = bodyText;
        length = int64_t(std::strlen(bodyText));
    } else if (textBody) {
        // An empty text is no body, never a buffer index: a request without content.
        length = 0;
    } else if (IBuffer* buffer = Buffer_Get(RValue_ToInt32(&args[3]))) {
        // The used size decides the buffer's role: one holding 10 bytes sends those 10, while one
        // holding none becomes the destination.
        if (buffer->UsedSize() > 0) {
            body = buffer->Data();
            length = buffer->UsedSize();
        } else {
            destination = RValue_ToInt32(&args[3]);
        }
    }
    // The length goes in by address and may be changed by the headers, so the body must be settled
    // before this line.
    const std::string headers = HttpHeaders_FromMap(Arg_GetInt32(args, 2), &length);
    if (!Http_IsWebUrl(url)) {
        RValue_SetReal(result, -1);
        return;
    }
    // Without a destination the index is -1, which must find no buffer; that null then selects the
    // text result below.
    IBuffer* target = Buffer_Get(destination);
    // Raised before the request is made, so that the release callback finds the count already
    // raised whenever it runs.
    if (target) ++target->m_RefCount;
    const int32_t id =
        target ? LoadSave_HttpRequest(url, Arg_GetString(args, 1), headers.c_str(), body, HttpBufferResult,
                                      HttpBufferRelease, reinterpret_cast<void*>(intptr_t(destination)), length)
               : LoadSave_HttpRequest(url, Arg_GetString(args, 1), headers.c_str(), body, HttpTextResult, nullptr,
                                      nullptr, length);
    // Nothing was queued: the completion that would lower the count never comes.
    if (id < 0 && target) --target->m_RefCount;
    RValue_SetReal(result, id);
}

BUILTIN(F_HttpGetRequestCrossOrigin) { RValue_SetString(result, ""); }

BUILTIN(F_HttpSetRequestCrossOrigin) {}

BUILTIN(F_ZipUnzip)
{
    const std::string archive = ResolveExistingOr(Arg_GetString(args, 0), true);
    // The archive may be a saved or a shipped file, but unpacking goes to the save area only. If
    // either path is unusable the answer is 0.
    const std::string folder = ResolveSave(Arg_GetString(args, 1));
    if (archive.empty() || folder.empty()) {
        RValue_SetReal(result, 0.0);
        return;
    }
    RValue_SetReal(result, Command_UnzipFile(archive.c_str(), folder.c_str()));
}

BUILTIN(F_LoadCsv)
{
    if (RValue_GetKind(&args[0]) != KIND_STRING) {
        RValue_SetReal(result, -1.0);
        VM_ErrorMessage("load_csv - parameter should be a filename");
        return;
    }
    RValue_SetReal(result, Csv_LoadToGrid(RValue_GetStringOrEmpty(&args[0])));
}

// Each row gives the script name, the number of arguments and the function. The functions index
// args without checking a count, so a row's number must cover the highest index its function
// reads.
static const BuiltinFunctionRow kFileRows[] = {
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
};

static const BuiltinFunctionRow kFileFindRows[] = {
    {"file_find_first", 2, F_FileFindFirst},
    {"file_find_next", 0, F_FileFindNext},
    {"file_find_close", 0, F_FileFindClose},
    {"file_attributes", 2, F_FileAttributes},
};

static const BuiltinFunctionRow kHttpRows[] = {
    {"http_post_string", 2, F_HttpPostString},
    {"http_get", 1, F_HttpGet},
    {"http_get_file", 2, F_HttpGetFile},
    {"http_request", 4, F_HttpRequest},
    {"http_get_request_crossorigin", 0, F_HttpGetRequestCrossOrigin},
    {"http_set_request_crossorigin", 1, F_HttpSetRequestCrossOrigin},
};

static const BuiltinFunctionRow kArchiveRows[] = {
    {"zip_unzip", 2, F_ZipUnzip},
    {"load_csv", 1, F_LoadCsv},
};

// Resets the slots and registers the built-ins. Text files still open are closed without saving
// here, so call File_CloseAll first if their content is to be kept.
void InitFileFunctions()
{
    for (int32_t i = 0; i < kFileSlots; ++i) {
        if (s_binary[i].file) FreeBinarySlot(s_binary[i]);
        s_binary[i] = BinarySlot{};
        if (s_text[i].file) FreeTextSlot(s_text[i], false);
        s_text[i] = TextSlot{};
    }
    // The rows are split into several tables so that those of the directory, name, INI and JSON
    // parts can be added in between; the order of these calls is the order of registration.
    Function_AddTable(kFileRows);
    FileM_AddDirectoryRows();
    Function_AddTable(kFileFindRows);
    FileM_AddNameRows();
    Ini_AddRows();
    Function_AddTable(kHttpRows);
    Json_RegisterBuiltins();
    Function_AddTable(kArchiveRows);
}
