/*
 * Turns comma-separated text into a grid of string cells. The text is first cut into lines, and
 * the first line is split once on its own to fix the width. Each line is then split and stored
 * cell by cell. Loading by name only fetches the bytes, hands them to the text version and frees
 * them afterwards. Lines are cut before quotes are looked at, so a quoted cell ends with its line.
 */
#include "runner/Support/Support_Csv.h"

#include <string>
#include <vector>

#include "runner/Code/RValue.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/LoadSave.h"

namespace {
// Points into the caller's text, which must outlive it; end is one past the last character.
struct Line {
    const char* begin;
    const char* end;
};

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// Every run of CR and LF is one break; empty lines make no row.
std::vector<Line> SplitLines(const char* text, size_t length)
{
    std::vector<Line> lines;
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        while (p < end && IsBreak(*p)) ++p;
        const char* start = p;
        while (p < end && !IsBreak(*p)) ++p;
        if (p > start) lines.push_back({start, p});
    }
    return lines;
}

// Quoting opens at the start of a cell and closes at a quote followed by ',' or the line end;
// inside it a doubled quote is one quote character.
std::vector<std::string> SplitCells(const Line& line)
{
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    bool cellStart = true;
    for (const char* p = line.begin; p < line.end; ++p) {
        const char c = *p;
        if (quoted) {
            if (c == '"') {
                // The line end is tested first, so p[1] is read only inside the line.
                const bool last = p + 1 == line.end;
                if (last || p[1] == ',') {
                    quoted = false;
                    continue;
                }
                // "a""b" gives a"b. A single quote before any other character falls through and is
                // kept as text.
                if (p[1] == '"') {
                    cell += '"';
                    ++p;
                    continue;
                }
            }
            cell += c;
            continue;
        }
        if (c == ',') {
            cells.push_back(cell);
            cell.clear();
            cellStart = true;
            continue;
        }
        if (c == '"' && cellStart) {
            quoted = true;
            cellStart = false;
            continue;
        }
        cellStart = false;
        cell += c;
    }
    // The last cell has no comma after it, so it is added here: a, gives two cells, the second
    // empty.
    cells.push_back(cell);
    return cells;
}
}  // namespace

int32_t Csv_LoadTextToGrid(const char* text, size_t length)
{
    const std::vector<Line> lines = SplitLines(text, length);
    if (lines.empty()) return -1;
    const size_t columns = SplitCells(lines[0]).size();
    const int32_t grid = DsGrid_Create(static_cast<int32_t>(columns), static_cast<int32_t>(lines.size()));
    if (grid < 0) return -1;
    for (size_t row = 0; row < lines.size(); ++row) {
        const std::vector<std::string> cells = SplitCells(lines[row]);
        // Cells beyond the first line's width are dropped; a shorter line leaves the rest of its
        // row as the grid was created.
        for (size_t column = 0; column < cells.size() && column < columns; ++column) {
            RValue value;
            RValue_InitString(&value, cells[column].c_str());
            DsGrid_SetUnchecked(grid, static_cast<int32_t>(column), static_cast<int32_t>(row), &value);
            RValue_Free(&value);
        }
    }
    return grid;
}

int32_t Csv_LoadToGrid(const char* name)
{
    if (!name) return -1;
    size_t size = 0;
    char* bytes = LoadSave_ReadSaveFile(name, &size);
    if (!bytes) bytes = LoadSave_ReadBundleFile(name, &size);
    if (!bytes) return -1;
    const int32_t grid = Csv_LoadTextToGrid(bytes, size);
    MEM_FREE(bytes);
    return grid;
}
