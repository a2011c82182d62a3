// (path, force strings, cell delimiter, string delimiter, line-feed line ends): a delimited UTF-8
// file read into a new grid, one row per line and one column per field, short rows padded.
// A line break in a text, written as backslash-n or inside quotes, becomes a line feed, the one
// character the text library breaks a line on.
// The file's bytes are walked here in C++ over the buffer that buffer_load made; the grid is
// laid out in a local copy and handed to the grid built-ins once, cell by cell.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/ksl/Buffers.h"
#include "game/ksl/Text.h"
#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(csv_to_grid)

namespace {

constexpr int32_t kCr = 13, kLf = 10, kBackslash = 92, kLetterN = 110;

// A cell as the grid holds it: a number, or a text.
struct Cell {
    bool isText = false;
    double number = 0;
    std::string text;
};

// The grid while it is read; resizes keep the cells inside both sizes, new cells are 0.
class Layout {
public:
    Layout() : m_rows(1, std::vector<Cell>(1)) { m_rows[0][0].isText = true; }
    int32_t width() const { return m_width; }
    int32_t height() const { return int32_t(m_rows.size()); }
    // A new row touches only itself, so a file's rows cost linear time.
    void Resize(int32_t width, int32_t height)
    {
        const size_t kept = m_rows.size();
        m_rows.resize(size_t(height < 0 ? 0 : height));
        const size_t from = width == m_width ? std::min(kept, m_rows.size()) : 0;
        for (size_t y = from; y < m_rows.size(); ++y) m_rows[y].resize(size_t(width));
        m_width = width;
    }
    Cell& at(int32_t x, int32_t y) { return m_rows[size_t(y)][size_t(x)]; }
    void SetText(int32_t x, int32_t y)
    {
        Cell& cell = at(x, y);
        cell = Cell{};
        cell.isText = true;
    }

private:
    int32_t m_width = 1;
    std::vector<std::vector<Cell>> m_rows;
};

// An unquoted field made of digits, minus signs and full stops is a number only when the whole
// text is one; «-», «.» and «1.2.3» stay text.
bool WholeNumber(const std::string& text, double* out)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, *out);
    return error == std::errc() && stop == end;
}

void AppendCodePoint(std::string& text, uint32_t code)
{
    // chr(0) is the empty string.
    if (code == 0) return;
    char bytes[8];
    char* cursor = bytes;
    Utf8_WriteChar(&cursor, code);
    text.append(bytes, size_t(cursor - bytes));
}

struct Reader {
    Layout grid;
    int32_t column = 0, rows = 1, width = 0;

    // A field ends: stored at the current row's next column, the grid widened as needed.
    void Store(std::string& field, bool mayBeNumber)
    {
        ++column;
        if (column > width) {
            width = column;
            grid.Resize(width, rows);
            for (int32_t y = 0; rows >= 2 && y <= rows - 2; ++y) grid.SetText(width - 1, y);
        }
        Cell& cell = grid.at(column - 1, rows - 1);
        cell = Cell{};
        double number = 0;
        if (mayBeNumber && (field.empty() || WholeNumber(field, &number))) {
            cell.number = number;
        } else {
            cell.isText = true;
            cell.text = std::move(field);
        }
        field.clear();
    }
    void EndRow()
    {
        for (int32_t x = column; x < width; ++x) grid.SetText(x, rows - 1);
        column = 0;
        ++rows;
        grid.Resize(width, rows);
    }
};

// The code point at bytes[*at] (advanced past its continuation bytes), or false when the file
// ends inside it.
bool DecodeChar(const uint8_t* bytes, int64_t total, int64_t* at, uint32_t* out)
{
    const uint32_t lead = bytes[*at];
    int extra = 0;
    uint32_t code = lead;
    if ((lead & 0xE0) == 0xC0) extra = 1, code = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) extra = 2, code = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) extra = 3, code = lead & 0x07;
    if (*at + extra >= total) return false;
    for (int k = 1; k <= extra; ++k) code = (code << 6) | (bytes[*at + k] & 0x3F);
    *at += extra;
    *out = code;
    return true;
}

}  // namespace

KSL_SCRIPT(csv_to_grid)
{
    if (c.argc() < 1 || c.argc() > 5) {
        const std::string text = "Incorrect number of arguments (" + Value(c.argc()).str() + ")";
        VM_ErrorMessage(text.c_str());
        return {};
    }
    const Value path = c.arg(0);
    bool forceStrings = false;
    Value cellDelimiter = ",", stringDelimiter = "\"";
    bool lineFeedEnds = false;
    if (!c.arg(1).isUndefined()) forceStrings = static_cast<bool>(c.arg(1));
    if (!c.arg(2).isUndefined()) cellDelimiter = c.arg(2);
    if (!c.arg(3).isUndefined()) stringDelimiter = c.arg(3);
    if (!c.arg(4).isUndefined()) lineFeedEnds = static_cast<bool>(c.arg(4));
    if (!(ksl::string_length(c, cellDelimiter) == Value(1)) || !(ksl::string_length(c, stringDelimiter) == Value(1))) {
        VM_ErrorMessage("Delimiters must be one character");
        return {};
    }
    const uint32_t cellCode = uint32_t(ksl::ord(c, cellDelimiter).i64());
    const uint32_t quoteCode = uint32_t(ksl::ord(c, stringDelimiter).i64());

    // An empty file loads as no buffer: it reads as a text without bytes.
    const Value buffer = ksl::buffer_load(c, path);
    const bool loaded = buffer != Value(-1);
    const int64_t total = loaded ? ksl::buffer_get_size(c, buffer).i64() : 0;
    const IBuffer* data = Buffer_Get(buffer.i32());
    const uint8_t* bytes = data ? data->Data() : nullptr;
    int64_t at = 0;
    if (total >= 3 && bytes[0] == 239 && bytes[1] == 187 && bytes[2] == 191) {
        at = 3;
    } else {
        const Value line = "CAUTION: csv_to_grid: " + path + ": CSV file might not be UTF-8 encoded (no BOM)";
        ksl::show_debug_message(c, line);
    }

    Reader r;
    std::string field;
    uint32_t character = 0, previous = 0;
    bool inQuotes = false, rowEnd = false;
    const bool numbersAllowed = !forceStrings;
    bool mayBeNumber = numbersAllowed;
    for (; at < total; ++at) {
        previous = character;
        if (!DecodeChar(bytes, total, &at, &character)) break;
        if (character == quoteCode) {
            mayBeNumber = false;
            if (inQuotes) {
                if (at + 1 < total && bytes[at + 1] == quoteCode) continue;
                if (previous == quoteCode) {
                    AppendCodePoint(field, quoteCode);
                    continue;
                }
            }
            inQuotes = !inQuotes;
            continue;
        }
        if (lineFeedEnds) {
            rowEnd = character == uint32_t(kLf);
        } else {
            rowEnd = previous == uint32_t(kCr) && character == uint32_t(kLf);
            if (rowEnd && inQuotes) {
                if (!field.empty() && field.back() == char(kCr)) field.back() = char(kLf);
                continue;
            }
        }
        if ((character == cellCode || rowEnd) && !inQuotes) {
            r.Store(field, mayBeNumber);
            inQuotes = false;
            mayBeNumber = numbersAllowed;
            if (rowEnd) r.EndRow();
            continue;
        }
        if (previous == uint32_t(kBackslash) && character == uint32_t(kLetterN)) {
            if (!field.empty()) field.pop_back();
            field.push_back(char(kLf));
            continue;
        }
        if ((character == uint32_t(kLf) || character == uint32_t(kCr)) && !inQuotes) continue;
        if (character != '-' && character != '.' && (character < '0' || character > '9')) mayBeNumber = false;
        AppendCodePoint(field, character);
    }
    if (!field.empty()) r.Store(field, mayBeNumber);
    if (rowEnd) r.grid.Resize(r.width, r.rows - 1);
    if (loaded) ksl::buffer_delete(c, buffer);

    const Value grid = ksl::ds_grid_create(c, r.grid.width(), r.grid.height());
    for (int32_t y = 0; y < r.grid.height(); ++y) {
        for (int32_t x = 0; x < r.grid.width(); ++x) {
            const Cell& cell = r.grid.at(x, y);
            if (cell.isText) ksl::ds_grid_set(c, grid, x, y, Value(cell.text));
            else if (cell.number != 0 || std::signbit(cell.number)) ksl::ds_grid_set(c, grid, x, y, cell.number);
        }
    }
    return grid;
}

KSL_GLOBAL_SCRIPT(csv_to_grid)
{
    c.global()[v::csv_to_grid] = c.method(ksl_Script_csv_to_grid, c.self().get());
    return {};
}
