// The listing of a data file. Every offset is checked against the file before it is read; a
// damaged part is reported and the listing goes on with the next chunk.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/project/Project.h"

namespace project {
namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Has(uint64_t at, uint64_t bytes) const { return at <= m_size && bytes <= m_size - at; }
    bool U32(uint64_t at, uint32_t* out) const
    {
        if (!Has(at, 4)) return false;
        std::memcpy(out, m_data + at, 4);
        return true;
    }
    uint32_t U32Or(uint64_t at, uint32_t fallback = 0) const
    {
        uint32_t v = fallback;
        U32(at, &v);
        return v;
    }
    // A string field: quoted and escaped, "(none)" for 0, "(bad string)" outside the file.
    std::string Text(uint32_t offset) const
    {
        if (offset == 0) return "(none)";
        if (offset >= m_size) return "(bad string)";
        const void* end = std::memchr(m_data + offset, 0, m_size - offset);
        if (!end) return "(bad string)";
        return Quote(reinterpret_cast<const char*>(m_data + offset),
                     size_t(static_cast<const uint8_t*>(end) - (m_data + offset)));
    }
    static std::string Quote(const char* s, size_t n)
    {
        std::string q = "\"";
        for (size_t i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == '"' || c == '\\') {
                q += '\\';
                q += char(c);
            } else if (c == '\n') {
                q += "\\n";
            } else if (c < 0x20 || c == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                q += hex;
            } else {
                q += char(c);
            }
        }
        return q + "\"";
    }
    size_t Size() const { return m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
};

class Lister {
public:
    Lister(const uint8_t* data, size_t size) : r(data, size) {}
    bool Run();
    std::string out;

private:
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        out += text;
        out += '\n';
    }
    bool Damaged(const char* what)
    {
        Line("  damaged: %s", what);
        m_ok = false;
        return false;
    }
    // {count; count offsets} at at, inside the chunk [at, end): false when the table does not fit.
    bool Table(uint64_t at, uint64_t end, uint32_t* count)
    {
        if (!r.U32(at, count) || at + 4 + uint64_t(*count) * 4 > end) return Damaged("a table does not fit its chunk");
        return true;
    }
    void Header(uint64_t body, uint64_t size);
    void Objects(uint64_t body, uint64_t end);
    void Scripts(uint64_t body, uint64_t end);
    void Rooms(uint64_t body, uint64_t end);
    void IndexList(uint64_t body, uint64_t end);
    void Code(uint64_t body, uint64_t end);
    void Variables(uint64_t body, uint64_t end);
    void Functions(uint64_t body, uint64_t end);
    void Strings(uint64_t body, uint64_t end);

    Reader r;
    int32_t m_version = 17;
    bool m_ok = true;
};

uint32_t RoomOrderWord(uint32_t version)
{
    if (version <= 7) return 9;
    if (version <= 9) return 25;
    if (version == 10) return 26;
    if (version == 11) return 28;
    if (version == 12) return 30;
    if (version == 13) return 31;
    return 32;
}

float AsFloat(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

bool Lister::Run()
{
    uint32_t tag = 0, size = 0;
    if (!r.U32(0, &tag) || std::memcmp(&tag, "FORM", 4) != 0 || !r.U32(4, &size)) {
        Line("not a data file: no FORM header");
        return false;
    }
    Line("FORM %zu bytes", r.Size());
    if (uint64_t(size) + 8 != r.Size()) {
        Line("  damaged: the size word says %u, the file holds %zu bytes after it", size, r.Size() - 8);
        return false;
    }
    // The header gives the version the other chunks are laid out by; find it first.
    for (uint64_t at = 8; r.Has(at, 8); at += 8 + uint64_t(r.U32Or(at + 4))) {
        char t[4];
        const uint32_t w = r.U32Or(at);
        std::memcpy(t, &w, 4);
        if (std::memcmp(t, "GEN8", 4) == 0 || std::memcmp(t, "GEN7", 4) == 0 || std::memcmp(t, "GENL", 4) == 0) {
            m_version = int32_t((r.U32Or(at + 8) >> 8) & 0xFF);
            break;
        }
    }
    for (uint64_t at = 8; at < r.Size();) {
        uint32_t word = 0, chunkSize = 0;
        if (!r.U32(at, &word) || !r.U32(at + 4, &chunkSize)) {
            Line("damaged: a chunk header at %" PRIu64 " runs past the end", at);
            return false;
        }
        char tag4[5] = {};
        std::memcpy(tag4, &word, 4);
        for (char& c : tag4) {
            if (c != 0 && (c < 0x20 || c > 0x7E)) c = '?';
        }
        const uint64_t body = at + 8;
        const uint64_t end = body + chunkSize;
        Line("%s at %" PRIu64 ", %u bytes", tag4, at, chunkSize);
        if (end > r.Size()) {
            Line("  damaged: the chunk runs past the end of the file");
            return false;
        }
        const std::string t(tag4);
        if (chunkSize == 0) {
        } else if (t == "GEN8" || t == "GEN7" || t == "GENL") {
            Header(body, chunkSize);
        } else if (t == "OBJT") {
            Objects(body, end);
        } else if (t == "SCPT") {
            Scripts(body, end);
        } else if (t == "ROOM") {
            Rooms(body, end);
        } else if (t == "GLOB" || t == "CLEN") {
            IndexList(body, end);
        } else if (t == "CODE") {
            Code(body, end);
        } else if (t == "VARI") {
            Variables(body, end);
        } else if (t == "FUNC") {
            Functions(body, end);
        } else if (t == "STRG") {
            Strings(body, end);
        }
        at = end;
    }
    return m_ok;
}

void Lister::Header(uint64_t body, uint64_t size)
{
    auto word = [&](uint32_t n) { return r.U32Or(body + n * 4); };
    const uint32_t version = (word(0) >> 8) & 0xFF;
    const uint32_t orderAt = RoomOrderWord(version);
    if (size < uint64_t(orderAt + 1) * 4) {
        Damaged("the header is shorter than its version's layout");
        return;
    }
    Line("  bytecode version %u, debug flag %u", version, word(0) & 0xFF);
    Line("  file name %s, configuration %s", r.Text(word(1)).c_str(), r.Text(word(2)).c_str());
    Line("  last instance id %u, last tile id %u, game id %u", word(3), word(4), word(5));
    if (orderAt > 9) {
        Line("  project name %s, version %u.%u.%u.%u", r.Text(word(10)).c_str(), word(11), word(12), word(13),
             word(14));
        Line("  window %ux%u, info flags 0x%X", word(15), word(16), word(17));
        if (version >= 10) Line("  display name %s", r.Text(word(25)).c_str());
        if (version >= 13) Line("  steam app id %u", word(30));
    }
    const uint32_t count = word(orderAt);
    if (uint64_t(orderAt + 1 + uint64_t(count)) * 4 > size) {
        Damaged("the room order does not fit the header");
        return;
    }
    std::string order;
    for (uint32_t i = 0; i < count; ++i) order += " " + std::to_string(int32_t(word(orderAt + 1 + i)));
    Line("  room order (%u):%s", count, order.c_str());
    const uint64_t speedAt = uint64_t(orderAt + 1 + count) * 4 + 40;
    if (version >= 14 && speedAt + 4 <= size) Line("  game speed %g", double(AsFloat(r.U32Or(body + speedAt))));
}

void Lister::Objects(uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!Table(body, end, &count)) return;
    Line("  %u objects", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = r.U32Or(body + 4 + uint64_t(i) * 4);
        if (rec == 0) {
            Line("  object %u: (none)", i);
            continue;
        }
        if (!r.Has(rec, 32)) {
            Damaged("an object record lies outside the file");
            continue;
        }
        auto w = [&](uint32_t n) { return r.U32Or(uint64_t(rec) + n * 4); };
        Line("  object %u %s: sprite %d, visible %u, solid %u, depth %d, persistent %u, parent %d, mask %d", i,
             r.Text(w(0)).c_str(), int32_t(w(1)), w(2), w(3), int32_t(w(4)), w(5), int32_t(w(6)), int32_t(w(7)));
        uint64_t table = uint64_t(rec) + 32;
        if (m_version >= 6) {
            const uint64_t points = w(16);
            table = uint64_t(rec) + 68 + (m_version >= 9 ? 12 : 0);
            if (points > r.Size() / 8) {
                Damaged("an object's physics points run past the end");
                continue;
            }
            table += points * 8;
        }
        uint32_t types;
        if (!r.U32(table, &types) || !r.Has(table + 4, uint64_t(types) * 4)) {
            Damaged("an object's event table lies outside the file");
            continue;
        }
        for (uint32_t t = 0; t < types; ++t) {
            const uint32_t list = r.U32Or(table + 4 + uint64_t(t) * 4);
            uint32_t n;
            if (!r.U32(list, &n) || !r.Has(uint64_t(list) + 4, uint64_t(n) * 4)) {
                Damaged("an event list lies outside the file");
                break;
            }
            for (uint32_t k = 0; k < n; ++k) {
                const uint32_t event = r.U32Or(uint64_t(list) + 4 + uint64_t(k) * 4);
                uint32_t number, actions, action, code;
                if (!r.U32(event, &number) || !r.U32(uint64_t(event) + 4, &actions)) {
                    Damaged("an event record lies outside the file");
                    break;
                }
                if (actions == 0 || !r.U32(uint64_t(event) + 8, &action) || !r.U32(uint64_t(action) + 32, &code)) {
                    Line("    event %s,%d: no action", EventTypeName(int32_t(t)).c_str(), int32_t(number));
                    continue;
                }
                Line("    event %s,%d: code %d", EventTypeName(int32_t(t)).c_str(), int32_t(number), int32_t(code));
            }
        }
    }
}

void Lister::Scripts(uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!Table(body, end, &count)) return;
    Line("  %u scripts", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = r.U32Or(body + 4 + uint64_t(i) * 4);
        uint32_t name, code;
        if (rec == 0) {
            Line("  script %u: (none)", i);
        } else if (!r.U32(rec, &name) || !r.U32(uint64_t(rec) + 4, &code)) {
            Damaged("a script record lies outside the file");
        } else {
            Line("  script %u %s: code %d", i, r.Text(name).c_str(), int32_t(code));
        }
    }
}

void Lister::Rooms(uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!Table(body, end, &count)) return;
    Line("  %u rooms", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = r.U32Or(body + 4 + uint64_t(i) * 4);
        if (rec == 0) {
            Line("  room %u: (none)", i);
            continue;
        }
        if (!r.Has(rec, 56)) {
            Damaged("a room record lies outside the file");
            continue;
        }
        auto w = [&](uint32_t n) { return r.U32Or(uint64_t(rec) + n * 4); };
        Line("  room %u %s: caption %s, %dx%d, speed %d, persistent %u, colour 0x%06X, creation code %d", i,
             r.Text(w(0)).c_str(), r.Text(w(1)).c_str(), int32_t(w(2)), int32_t(w(3)), int32_t(w(4)), w(5), w(6),
             int32_t(w(8)));
        const uint32_t list = w(12);
        uint32_t n;
        if (!r.U32(list, &n) || !r.Has(uint64_t(list) + 4, uint64_t(n) * 4)) {
            Damaged("a room's instance list lies outside the file");
            continue;
        }
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t inst = r.U32Or(uint64_t(list) + 4 + uint64_t(k) * 4);
            if (!r.Has(inst, 48)) {
                Damaged("an instance record lies outside the file");
                break;
            }
            auto f = [&](uint32_t m) { return r.U32Or(uint64_t(inst) + m * 4); };
            Line("    instance %d: object %d at %d,%d, creation code %d, pre-create code %d", int32_t(f(3)),
                 int32_t(f(2)), int32_t(f(0)), int32_t(f(1)), int32_t(f(4)), int32_t(f(11)));
        }
    }
}

void Lister::IndexList(uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!Table(body, end, &count)) return;
    std::string list;
    for (uint32_t i = 0; i < count; ++i) list += " " + std::to_string(int32_t(r.U32Or(body + 4 + uint64_t(i) * 4)));
    Line("  code indices (%u):%s", count, list.c_str());
}

void Lister::Code(uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!Table(body, end, &count)) return;
    Line("  %u code entries", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t e = r.U32Or(body + 4 + uint64_t(i) * 4);
        uint32_t name, length;
        if (!r.U32(e, &name) || !r.U32(uint64_t(e) + 4, &length)) {
            Damaged("a code entry lies outside the file");
            continue;
        }
        if (m_version >= 15) {
            const uint32_t w = r.U32Or(uint64_t(e) + 8);
            Line("  code %u %s: %u bytes, %u locals, argument word %u", i, r.Text(name).c_str(), length, w & 0xFFFF,
                 w >> 16);
        } else {
            Line("  code %u %s: %u bytes", i, r.Text(name).c_str(), length);
        }
    }
}

void Lister::Variables(uint64_t body, uint64_t end)
{
    uint64_t at = body;
    const bool modern = m_version >= 15;
    if (modern) {
        if (end - body < 12) {
            Line("  no variables");
            return;
        }
        Line("  globals %u, instance variables %u, largest local count %u", r.U32Or(body), r.U32Or(body + 4),
             r.U32Or(body + 8));
        at += 12;
    }
    const uint64_t size = modern ? 20 : 12;
    for (; at + size <= end; at += size) {
        const uint32_t name = r.U32Or(at);
        if (modern) {
            Line("  variable %s: kind %d, id %d, references %u", r.Text(name).c_str(), int32_t(r.U32Or(at + 4)),
                 int32_t(r.U32Or(at + 8)), r.U32Or(at + 12));
        } else {
            Line("  variable %s: references %u", r.Text(name).c_str(), r.U32Or(at + 4));
        }
    }
}

void Lister::Functions(uint64_t body, uint64_t end)
{
    uint64_t at = body;
    uint64_t stop = end;
    if (m_version >= 15) {
        const uint32_t count = r.U32Or(body);
        at += 4;
        if (uint64_t(count) * 12 > end - at) {
            Damaged("the function count is larger than the chunk");
            return;
        }
        stop = at + uint64_t(count) * 12;
    }
    for (; at + 12 <= stop; at += 12) {
        Line("  function %s: references %u", r.Text(r.U32Or(at)).c_str(), r.U32Or(at + 4));
    }
    if (m_version < 15 || stop + 4 > end) return;
    // The code-locals table: {count; {local count; code name; {slot; name}...}}.
    const uint32_t tables = r.U32Or(stop);
    at = stop + 4;
    for (uint32_t i = 0; i < tables; ++i) {
        uint32_t n, code;
        if (at + 8 > end || !r.U32(at, &n) || !r.U32(at + 4, &code) || uint64_t(n) * 8 > end - (at + 8)) {
            Damaged("a code-locals record does not fit the chunk");
            return;
        }
        std::string names;
        for (uint32_t k = 0; k < n; ++k) names += " " + r.Text(r.U32Or(at + 8 + uint64_t(k) * 8 + 4));
        Line("  locals of %s:%s", r.Text(code).c_str(), names.c_str());
        at += 8 + uint64_t(n) * 8;
    }
}

void Lister::Strings(uint64_t body, uint64_t end)
{
    uint32_t count;
    if (!Table(body, end, &count)) return;
    Line("  %u strings", count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rec = r.U32Or(body + 4 + uint64_t(i) * 4);
        Line("  string %u: %s", i, r.Has(rec, 4) ? r.Text(rec + 4).c_str() : "(bad string)");
    }
}

}  // namespace

bool ListDataFile(const uint8_t* data, size_t size, std::string* listing)
{
    Lister l(data, size);
    const bool ok = l.Run();
    *listing = std::move(l.out);
    return ok;
}

}  // namespace project
