#pragma once
// The file library: numbered text and binary file handles, file-level built-ins, file search,
// the HTTP, archive and table rows, and the registration of the whole group.
#include <cstdint>
#include <string>
#include <vector>

struct RValue;
class CInstance;

// Empties both handle tables, then registers the 67 file-library built-ins in their order.
void InitFileFunctions();
// Shutdown: every binary file still open is closed as file_bin_close does (pending writes reach
// the disk); text handles still open are dropped unsaved.
void File_CloseAll();

// The header text of an HTTP request from a map: "name: value\r\n" per entry in iteration
// order. A "Content-Length" entry carries the smaller of its value and the body length (its
// own value when the body length is unknown, -1). A bad map index gives "".
std::string HttpHeaders_FromMap(int32_t mapIndex, int64_t* contentLength);

// The Windows-style wildcard test ("*" any run, "?" one character), ASCII letters matched
// without regard to case as the file system lookups do.
bool File_WildcardMatch(const char* pattern, const char* name);
// The attribute bits of a path (read-only 1, hidden 2, directory 16); -1 when it is missing.
int32_t File_Attributes(const char* path);

void F_FileBinOpen(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileBinRewrite(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileBinClose(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileBinPosition(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileBinSize(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileBinSeek(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileBinReadByte(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileBinWriteByte(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextOpenFromString(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextOpenRead(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextOpenWrite(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextOpenAppend(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextClose(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextReadString(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextReadReal(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextReadln(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextEof(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextEoln(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextWriteString(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextWriteReal(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileTextWriteln(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileExists(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileDelete(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileRename(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileCopy(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileFindFirst(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileFindNext(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileFindClose(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FileAttributes(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HttpGet(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HttpGetFile(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HttpPostString(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HttpRequest(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HttpGetRequestCrossOrigin(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HttpSetRequestCrossOrigin(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ZipUnzip(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LoadCsv(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
