/*
 * Turns a runtime value into JSON text in one recursive walk, with no tree in between. Writer
 * picks a form for each value by its kind, and calls itself for what maps, lists, arrays and
 * structs hold, appending to one shared Text buffer. Maps and structs first gather their members
 * on a stack shared by all levels, so repeated names can be merged before anything is written. A
 * container met again inside itself, or nested too deep, becomes null. The data-structure lock is
 * held for the walk, and the finished buffer is then handed to the result string without a copy.
 */
#include "runner/Support/Json_Writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <forward_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Support/Json_Codec.h"
#include "runner/Support/Json_Walk.h"
#include "runner/Variable/Variable_Names.h"

namespace {

// The character after the backslash for bytes written escaped; 'u' for \u00XX; 0 for bytes
// written as they are.
struct EscapeTable {
    char letter[256] = {};
    constexpr EscapeTable()
    {
        // Every control character gets 'u' first; the lines below then overwrite those that have a
        // short form, so this loop has to come first.
        for (int c = 0; c < 32; ++c) letter[c] = 'u';
        letter[static_cast<unsigned char>('\b')] = 'b';
        letter[static_cast<unsigned char>('\t')] = 't';
        letter[static_cast<unsigned char>('\n')] = 'n';
        letter[static_cast<unsigned char>('\r')] = 'r';
        letter[static_cast<unsigned char>('"')] = '"';
        // The slash is escaped too: a/b is written as a\/b.
        letter[static_cast<unsigned char>('/')] = '/';
        letter[static_cast<unsigned char>('\\')] = '\\';
    }
};
constexpr EscapeTable kEscapes;

// The text being made, in memory-manager storage so that the string value can adopt it.
class Text {
public:
    Text() = default;
    ~Text() { MEM_FREE(m_data); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    // Gives a pointer to the end of the text with at least n writable bytes, leaving the size as
    // it is; the caller reports what it used through Advance. The pointer holds only until the
    // next Room or Put, since growing may move the buffer.
    char* Room(size_t n)
    {
        if (m_size + n > m_capacity) Grow(m_size + n);
        return m_data + m_size;
    }
    void Advance(size_t n) { m_size += n; }
    void Put(char c)
    {
        *Room(1) = c;
        ++m_size;
    }
    void Put(const char* s, size_t n)
    {
        // The source must not lie in this buffer, because Room may move it before the copy.
        std::memcpy(Room(n), s, n);
        m_size += n;
    }
    void Put(std::string_view s) { Put(s.data(), s.size()); }

    void MoveInto(RValue* out)
    {
        // The closing zero byte counts in m_size but not in the string's length: "[ ]" gives
        // m_size 4 and length 3.
        Put('\0');
        size_t length = m_size - 1;
        char* data = static_cast<char*>(MEM_REALLOC(m_data, m_size));
        // When trimming gives null, the larger block stays in use.
        if (data) m_data = data;
        RefCountedString* record = RefCountedString_Adopt(m_data, static_cast<int32_t>(length));
        // The record owns the block now; without this the destructor would free it a second time.
        m_data = nullptr;
        m_size = m_capacity = 0;
        RValue_SetFromStringRecord(out, record);
        RefCountedString_Release(record);
    }

private:
    void Grow(size_t need)
    {
        // Doubling keeps the number of moves low for long texts: from 256 bytes, a need of 700
        // goes through 512 to 1024.
        size_t capacity = m_capacity ? m_capacity * 2 : 256;
        while (capacity < need) capacity *= 2;
        m_data = static_cast<char*>(MEM_REALLOC(m_data, capacity));
        m_capacity = capacity;
    }

    char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// Both fields are borrowed: the name's characters and the value must stay in place until the
// member has been written.
struct Member {
    std::string_view name;
    const RValue* value;
};

class Writer {
public:
    explicit Writer(Text& out) : m_out(out) {}

    void Value(const RValue* v)
    {
        // The marks are tested on the raw kind before the switch, since a marked value carries the
        // handle of a map or list in val and not a number to print. A handle that finds nothing is
        // written as null.
        if (v->kind & DS_MARK_MAP) {
            CDS_Map* map = g_DsMaps.Get(Double_ToInt32(v->val));
            if (map) Map(map);
            else Null();
            return;
        }
        if (v->kind & DS_MARK_LIST) {
            CDS_List* list = g_DsLists.Get(Double_ToInt32(v->val));
            if (list) Elements(list, list->items, list->count);
            else Null();
            return;
        }
        switch (RValue_GetKind(v)) {
        case KIND_NUMBER:
            Number(v->val);
            break;
        case KIND_STRING: {
            const char* text = RValue_StringText(v);
            String(text ? std::string_view(text) : std::string_view());
            break;
        }
        case KIND_ARRAY:
            // An array value without storage is written like an empty one.
            if (!v->pArray) m_out.Put("[ ]");
            else Elements(v->pArray, v->pArray->items, v->pArray->length);
            break;
        case KIND_PTR:
            if (v->ptr) {
                char text[32];
                snprintf(text, sizeof text, "%p", v->ptr);
                String(text);
            } else {
                Null();
            }
            break;
        case KIND_OBJECT:
            if (v->pObj) Struct(v->pObj);
            else Null();
            break;
        case KIND_INT32:
            Integer(v->v32);
            break;
        case KIND_INT64: {
            int64_t n = v->v64;
            double d = static_cast<double>(n);
            // Both ends of the 32-bit range fall outside this test, so 2147483647 goes on to
            // Number and becomes 2147483647.0. Beyond it, a value that survives the trip through
            // double is written as a number; 9007199254740993 does not, and becomes a string. The
            // bounds on d come before the cast back because the largest int64 rounds up to 2^63,
            // which no int64 can hold.
            if (n >= -2147483647 && n <= 2147483646) Integer(n);
            else if (d > -9223372036854775808.0 && d < 9223372036854775808.0 && static_cast<int64_t>(d) == n) Number(d);
            else String(JSON_Int64Text(n));
            break;
        }
        case KIND_BOOL:
            m_out.Put(v->val != 0 ? std::string_view("true") : std::string_view("false"));
            break;
        default:
            Null();
            break;
        }
    }

    // A later member with the name of an earlier one takes its place (the tree's rule).
    void Map(CDS_Map* map)
    {
        // Tested before visit adds the map, or the map would find itself. The mark goes when this
        // call ends, so a map that appears twice side by side is written in full both times.
        if (VisitSet_Contains(map)) return Null();
        JsonNest nest(m_level);
        if (!nest.ok()) return Null();
        JsonVisit visit(map);
        size_t base = m_members.size();
        // Owns the names made from keys that are not strings. List nodes do not move when more are
        // added, so the views in m_members stay good until Members returns.
        std::forward_list<std::string> names;
        for (CDS_MapNode* n = map->FirstNode(); n; n = map->NextNode(n)) {
            const RValue* key = &n->entry.key;
            std::string_view name;
            if (RValue_GetKind(key) == KIND_STRING) {
                name = RValue_GetStringOrEmpty(key);
            } else {
                names.push_front(Json_KeyName(key));
                name = names.front().c_str();
            }
            m_members.push_back({name, &n->entry.value});
        }
        Members(base);
    }

private:
    void Null() { m_out.Put("null"); }

    // The container serves only as the identity in the visiting set, which lets arrays and lists
    // share this code. The numbers 1 and 2 give [ 1.0, 2.0 ].
    template <class Container>
    void Elements(Container* container, const RValue* items, int32_t count)
    {
        if (VisitSet_Contains(container)) return Null();
        JsonNest nest(m_level);
        if (!nest.ok()) return Null();
        JsonVisit visit(container);
        if (count == 0) return m_out.Put("[ ]");
        m_out.Put('[');
        for (int32_t i = 0; i < count; ++i) {
            m_out.Put(i ? std::string_view(", ") : std::string_view(" "));
            Value(&items[i]);
        }
        m_out.Put(" ]");
    }

    void Struct(QBObjectBase* s)
    {
        if (VisitSet_Contains(s)) return Null();
        JsonNest nest(m_level);
        if (!nest.ok()) return Null();
        JsonVisit visit(s);
        // Members from base on belong to this struct; those below it belong to the objects still
        // open around it.
        size_t base = m_members.size();
        if (s->slots)
            for (uint32_t i = 0; i < s->slotCount; ++i) AddStructMember(static_cast<int32_t>(i), &s->slots[i]);
        if (s->members)
            for (auto& element : *s->members) AddStructMember(element.key, element.value);
        Members(base);
    }

    void AddStructMember(int32_t id, const RValue* cell)
    {
        // Unset cells and methods leave no trace, so a struct holding nothing else is written as {
        // }.
        if (RValue_GetKind(cell) == KIND_UNSET || Json_IsMethod(cell)) return;
        const char* name = Variable_GetName(id);
        if (name) m_members.push_back({name, cell});
    }

    // Writes and drops the members gathered from base on, names made unique first.
    void Members(size_t base)
    {
        Unique(base);
        // Taken before the loop, since nested objects push onto the same vector. That may also
        // move its storage, so each member is reached by index and no reference is kept across
        // Value.
        size_t end = m_members.size();
        m_out.Put('{');
        for (size_t i = base; i < end; ++i) {
            m_out.Put(i > base ? std::string_view(", ") : std::string_view(" "));
            String(m_members[i].name);
            m_out.Put(": ");
            // Nested members are gathered past end and dropped before this returns.
            Value(m_members[i].value);
        }
        m_out.Put(" }");
        m_members.resize(base);
    }

    // A name met again keeps its first place and takes the later value.
    void Unique(size_t base)
    {
        size_t n = m_members.size() - base;
        Member* m = m_members.data() + base;
        size_t kept = 0;
        // A short list is scanned directly, a longer one goes through a hash table; both give the
        // same result. Members a=1, b=2, a=3 become a=3, b=2. Packing in place is sound because
        // kept never passes i.
        if (n <= 16) {
            for (size_t i = 0; i < n; ++i) {
                size_t j = 0;
                while (j < kept && m[j].name != m[i].name) ++j;
                if (j < kept) m[j].value = m[i].value;
                else m[kept++] = m[i];
            }
        } else {
            std::unordered_map<std::string_view, size_t> at;
            at.reserve(n);
            for (size_t i = 0; i < n; ++i) {
                auto [it, added] = at.emplace(m[i].name, kept);
                if (!added) m[it->second].value = m[i].value;
                else m[kept++] = m[i];
            }
        }
        m_members.resize(base + kept);
    }

    void String(std::string_view s)
    {
        // Six bytes at most for each byte written, and the quotes.
        char* out = m_out.Room(s.size() * 6 + 2);
        char* p = out;
        *p++ = '"';
        // Read as unsigned so that bytes from 0x80 up index the table correctly; they have no
        // entry and pass through unchanged.
        for (unsigned char c : s) {
            char e = kEscapes.letter[c];
            if (!e) {
                *p++ = static_cast<char>(c);
            } else if (e != 'u') {
                *p++ = '\\';
                *p++ = e;
            } else {
                static const char kHex[] = "0123456789abcdef";
                std::memcpy(p, "\\u00", 4);
                p[4] = kHex[c >> 4];
                p[5] = kHex[c & 15];
                p += 6;
            }
        }
        *p++ = '"';
        m_out.Advance(static_cast<size_t>(p - out));
    }

    void Integer(int64_t n)
    {
        // The longest int64 takes 20 characters with its sign, so to_chars cannot run out of room.
        char* out = m_out.Room(24);
        m_out.Advance(static_cast<size_t>(std::to_chars(out, out + 24, n).ptr - out));
    }

    // "%.32g", with ".0" when that has no point; NaN and the infinities as strings.
    void Number(double x)
    {
        if (std::isnan(x)) return m_out.Put("\"nan\"");
        if (std::isinf(x)) return m_out.Put(x > 0 ? std::string_view("\"infinity\"") : std::string_view("\"-infinity\""));
        // Integral values below 2^53 print all their digits, and nothing else, under "%.32g".
        if (std::fabs(x) < 9007199254740992.0 && x == std::trunc(x) && !(x == 0 && std::signbit(x))) {
            // Here 3 becomes 3.0. Minus zero is kept out because the cast would lose its sign; it
            // takes the path below and ends as -0.0.
            Integer(static_cast<int64_t>(x));
            return m_out.Put(".0");
        }
        char* out = m_out.Room(64);
        // The limit of 62 leaves two of the 64 bytes for the ".0" that may follow. 0.5 stays 0.5,
        // while 1e22 comes out as bare digits and needs the suffix.
        char* end = std::to_chars(out, out + 62, x, std::chars_format::general, 32).ptr;
        bool point = std::memchr(out, '.', static_cast<size_t>(end - out)) != nullptr;
        if (!point) {
            *end++ = '.';
            *end++ = '0';
        }
        m_out.Advance(static_cast<size_t>(end - out));
    }

    Text& m_out;
    // Objects and arrays open around the value being written.
    int m_level = 0;
    // Members of the objects being written, innermost last.
    std::vector<Member> m_members;
};

}  // namespace

void JsonWriter_Value(const RValue* value, RValue* out)
{
    // Declared outside the locked scope so that the text outlives it. The lock spans the whole
    // walk, as Value looks up handles and reads their contents throughout; out is replaced only
    // after the lock is released and the input is no longer needed.
    Text text;
    {
        ScopedLock lock(DsMutex());
        Writer(text).Value(value);
    }
    text.MoveInto(out);
}

void JsonWriter_Map(CDS_Map* map, RValue* out)
{
    Text text;
    {
        ScopedLock lock(DsMutex());
        // Enters at Map directly, as the caller has the map itself and not a marked handle; the
        // map counts as nesting level 1.
        Writer(text).Map(map);
    }
    text.MoveInto(out);
}
