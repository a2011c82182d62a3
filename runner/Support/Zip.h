#pragma once
// Unpacking a zip archive into a folder of the save area.
#include <cstdint>

// Writes every file entry of the archive below the destination folder (making missing folders)
// and answers the archive's entry count, or 0 when it cannot be opened. Entries of size 0
// (folders, empty files) are counted but not written. Each entry is streamed to disk in steps
// of 1 MiB and appears only once whole; when writing one fails (a full disk) no part of it is
// left, "UNZIP: Failed to write compressed file entry :o" is logged, later entries are not
// written and the answer is 0.
// When names is given, slot i (nameSize bytes, nameCapacity slots) receives "<destination>/<entry
// name>" for the first nameCapacity entries.
//
// An archive whose entries together state more than kUnzipLimit bytes is refused whole before
// anything is written: it is logged and the answer is 0, as for one that cannot be opened.
//
// Archives come from players, so an entry whose name has a ".." step, is absolute or starts
// with a drive prefix is refused and logged, as is one whose path would reach outside the
// destination through a link or would not fit the 1023-character path; refused entries still
// count.
inline constexpr uint64_t kUnzipLimit = uint64_t(256) << 20;

int Command_UnzipFile(const char* archivePath, const char* destination, int nameCapacity = 0, int nameSize = 0,
                      char* names = nullptr);
