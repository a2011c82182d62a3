/*
 * Turns text rows into element bindings and keeps the rows in one table that the rest of the file
 * shares. Rows from the built-in text, a file or the environment each go through
 * GamepadMapping_Parse and are appended, so the newest sits last. Lookup and listing walk from the
 * back, which lets a later row override an earlier one with the same GUID. A lookup hands out a
 * pointer to a row the table still owns, so it holds only until the table is cleared.
 */
#include "runner/IO/GamepadMapping.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/LoadSave.h"

namespace {

const char* const kElementNames[GAMEPAD_ELEMENTS] = {
    "a", "b", "x", "y", "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger", "guide", "start",
    "leftstick", "rightstick", "dpup", "dpdown", "dpleft", "dpright", "leftx", "lefty", "rightx", "righty", "back",
};

const char kBuiltInRows[] =
    "# Windows - DINPUT\n"
    "6d0416c2000000000000504944564944,Generic DirectInput Controller,a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,rightshoulder:b5,"
    "rightstick:b11,righttrigger:b7,rightx:a2,righty:a3,start:b9,x:b0,y:b3,platform:Windows,\n"
    "7e050920000000000000504944564944,Nintendo Switch Pro Controller,dpup:h0.1,dpright:h0.2,dpdown:h0.4,"
    "dpleft:h0.8,leftx:a0,lefty:a1,rightx:a2,righty:a3,leftshoulder:b4,lefttrigger:b6,rightshoulder:b5,"
    "righttrigger:b7,a:b0,b:b1,x:b2,y:b3,guide:b12,start:b13,leftstick:b10,rightstick:b11,platform:Windows,\n";

// Newest row last; lookups walk backwards.
std::vector<std::unique_ptr<GamepadMapping>>& Table()
{
    // Rows are held by unique_ptr, so a row keeps its address when the vector grows. Pointers from
    // GamepadMapping_Find depend on that.
    static std::vector<std::unique_ptr<GamepadMapping>> table;
    return table;
}

// Decimal digits filling [p, end) exactly, within int32.
bool ParseIndex(const char* p, const char* end, int32_t* out)
{
    // An empty range is refused, so a bare "b" or "h.4" is no valid binding.
    if (p == end) return false;
    int64_t n = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + (*p - '0');
        // Checked after every digit, so n is within int32 before the next multiplication and
        // cannot overflow int64. "2147483648" is refused here.
        if (n > INT32_MAX) return false;
    }
    *out = int32_t(n);
    return true;
}

bool ParseBinding(const std::string& value, GamepadBinding* out)
{
    // Built in a local so that *out stays untouched on failure. "-a2~" gives marks 2 | 4 = 6,
    // axis, index 2; "h0.4" gives hat 0 with mask 4.
    GamepadBinding b;
    const char* p = value.c_str();
    const char* end = p + value.size();
    if (*p == '+') b.marks |= 1, ++p;
    else if (*p == '-') b.marks |= 2, ++p;
    if (p == end) return false;
    const char kind = *p++;
    if (kind == 'a') {
        // The "~" has to go before the digits are read. It is stripped for axes only, so "b3~"
        // fails in ParseIndex.
        if (p < end && end[-1] == '~') b.marks |= 4, --end;
        b.kind = GAMEPAD_BIND_AXIS;
        if (!ParseIndex(p, end, &b.index)) return false;
    } else if (kind == 'b') {
        b.kind = GAMEPAD_BIND_BUTTON;
        if (!ParseIndex(p, end, &b.index)) return false;
    } else if (kind == 'h') {
        const char* dot = static_cast<const char*>(std::memchr(p, '.', size_t(end - p)));
        b.kind = GAMEPAD_BIND_HAT;
        if (!dot || !ParseIndex(p, dot, &b.index) || !ParseIndex(dot + 1, end, &b.hatMask)) return false;
    } else {
        return false;
    }
    *out = b;
    return true;
}

int32_t PlatformCode(const std::string& value)
{
    // Whatever is not listed, "Windows" among it, gives 0, the code that GamepadMapping_Find
    // matches.
    if (strcasecmp(value.c_str(), "mac os x") == 0) return 1;
    if (strcasecmp(value.c_str(), "linux") == 0) return 6;
    if (strcasecmp(value.c_str(), "android") == 0) return 4;
    return 0;
}

const char* PlatformName(int32_t code)
{
    switch (code) {
    case 1: return "Mac OS X";
    case 4: return "android";
    case 6: return "linux";
    default: return "Windows";
    }
}

void ApplyField(GamepadMapping* row, const std::string& key, const std::string& value)
{
    if (strcasecmp(key.c_str(), "platform") == 0) {
        row->platform = PlatformCode(value);
        return;
    }
    // An element with nothing after its colon keeps the binding it already has.
    if (value.empty()) return;
    for (int32_t e = 0; e < GAMEPAD_ELEMENTS; ++e) {
        if (strcasecmp(key.c_str(), kElementNames[e]) != 0) continue;
        GamepadBinding b;
        if (!ParseBinding(value, &b)) g_ReleaseLog->Output("Unable to parse gamepad mapping value - %s", value.c_str());
        // Assigned even when parsing failed: b is then still the default, so the element ends up
        // unbound, and an earlier binding for it in the same row is dropped.
        row->bindings[e] = b;
        return;
    }
}

void PushRow(std::unique_ptr<GamepadMapping> row)
{
    // Set here alone, so a row that came straight from GamepadMapping_Parse can be told from one
    // the table owns.
    row->inTable = true;
    Table().push_back(std::move(row));
}

}  // namespace

const char* GamepadMapping_ElementName(int32_t element)
{
    return element >= 0 && element < GAMEPAD_ELEMENTS ? kElementNames[element] : "";
}

std::unique_ptr<GamepadMapping> GamepadMapping_Parse(const char* text)
{
    if (!text) return nullptr;
    const char* first = std::strchr(text, ',');
    const char* second = first ? std::strchr(first + 1, ',') : nullptr;
    if (!second) return nullptr;
    auto row = std::make_unique<GamepadMapping>();
    // The GUID runs to the first comma and the name to the second, so neither can hold a comma
    // itself.
    row->guid.assign(text, first);
    row->name.assign(first + 1, second);
    const char* p = second + 1;
    while (true) {
        const char* comma = std::strchr(p, ',');
        const char* end = comma ? comma : p + std::strlen(p);
        const char* colon = static_cast<const char*>(std::memchr(p, ':', size_t(end - p)));
        // A field without a colon ends the row, and whatever follows it is ignored. The usual
        // trailing comma leaves an empty last field, which stops the loop here.
        if (!colon) break;
        ApplyField(row.get(), std::string(p, colon), std::string(colon + 1, end));
        if (!comma) break;
        p = comma + 1;
    }
    return row;
}

bool GamepadMapping_AddRow(const char* text)
{
    auto row = GamepadMapping_Parse(text);
    if (!row) {
        g_ReleaseLog->Output("Unable to parse mapping string - %s\n", text ? text : "");
        return false;
    }
    PushRow(std::move(row));
    return true;
}

int32_t GamepadMapping_ParseRows(const char* text, size_t length)
{
    int32_t added = 0;
    size_t i = 0;
    while (i < length) {
        size_t start = i;
        while (i < length && text[i] != '\r' && text[i] != '\n') ++i;
        std::string line(text + start, i - start);
        while (i < length && (text[i] == '\r' || text[i] == '\n')) ++i;
        // The loop above swallows a whole run of line breaks, so an empty line turns up only when
        // the text starts with one.
        if (line.empty() || line[0] == '#') continue;
        if (GamepadMapping_AddRow(line.c_str())) ++added;
    }
    return added;
}

int32_t GamepadMapping_LoadFile(const char* name)
{
    if (!name) return 0;
    size_t size = 0;
    char* bytes = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &size) : nullptr;
    // Reached both when the save area has no such file and when reading it gave nothing.
    if (!bytes) bytes = LoadSave_ReadBundleFile(name, &size);
    if (!bytes) return 0;
    const int32_t added = GamepadMapping_ParseRows(bytes, size);
    // The buffer is this function's to free; the rows hold their own string copies by now.
    MEM_FREE(bytes);
    return added;
}

std::string GamepadMapping_GuidText(const uint8_t guid[16])
{
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        // High half first, so byte 0x6d becomes "6d" and 16 bytes make 32 lower-case digits, the
        // form of the GUIDs in the rows.
        text += kHex[guid[i] >> 4];
        text += kHex[guid[i] & 15];
    }
    return text;
}

const GamepadMapping* GamepadMapping_Find(const uint8_t guid[16])
{
    const std::string text = GamepadMapping_GuidText(guid);
    auto& table = Table();
    for (auto it = table.rbegin(); it != table.rend(); ++it)
        if ((*it)->platform == GAMEPAD_PLATFORM_RUNNING && strcasecmp((*it)->guid.c_str(), text.c_str()) == 0)
            return it->get();
    return nullptr;
}

std::string GamepadMapping_ToString(const GamepadMapping& row)
{
    std::string out = row.guid + "," + row.name + ",platform:" + PlatformName(row.platform) + ",";
    for (int32_t e = 0; e < GAMEPAD_ELEMENTS; ++e) {
        const GamepadBinding& b = row.bindings[e];
        if (b.kind == GAMEPAD_BIND_NONE) continue;
        out += kElementNames[e];
        out += ':';
        if (b.kind == GAMEPAD_BIND_AXIS) out += "a" + std::to_string(b.index);
        else if (b.kind == GAMEPAD_BIND_BUTTON) out += "b" + std::to_string(b.index);
        else out += "h" + std::to_string(b.index) + "." + std::to_string(b.hatMask);
        out += ',';
    }
    return out;
}

std::string GamepadMapping_AllRows()
{
    std::string out;
    auto& table = Table();
    for (auto it = table.rbegin(); it != table.rend(); ++it) out += GamepadMapping_ToString(**it) + "\n";
    return out;
}

void GamepadMapping_ClearTable() { Table().clear(); }

void GamepadMapping_LoadTable()
{
    // Destroys the rows, so pointers earlier taken from GamepadMapping_Find must be looked up
    // again afterwards.
    GamepadMapping_ClearTable();
    // The length leaves out the literal's closing zero byte, which would otherwise be parsed as
    // one more line.
    GamepadMapping_ParseRows(kBuiltInRows, sizeof kBuiltInRows - 1);
    GamepadMapping_LoadFile("gamecontrollerdb.txt");
    // Added last, so for the same GUID this row wins over the file, and the file over the built-in
    // rows.
    if (const char* env = std::getenv("SDL_GAMECONTROLLERCONFIG")) GamepadMapping_AddRow(env);
}
