#include "runner/Support/Json_Reader.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runner/Code/GC.h"
#include "runner/Code/RefArray.h"
#include "runner/Code/RefString.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/DS_Common.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Support/Json_Codec.h"
#include "runner/Support/Json_Syntax.h"
#include "runner/Support/Json_Walk.h"
#include "runner/Variable/Variable_Names.h"

namespace {

// What JSON objects and arrays become: script structs and arrays (json_parse), or data
// structures (json_decode).
enum class Target { Values, DsStructures };

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What may follow a number or a literal inside the text.
bool IsDelimiter(char c) { return IsSpace(c) || c == ',' || c == ']' || c == '}'; }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char* PutUtf8(char* out, uint32_t cp)
{
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// The map or list a marked value names goes, with what it holds.
void DestroyMarked(const RValue* v)
{
    if (v->kind & DS_MARK_MAP) DsMap_DestroyIndex(Double_ToInt32(v->val));
    else if (v->kind & DS_MARK_LIST) DsList_DestroyIndex(Double_ToInt32(v->val));
}

class Reader {
public:
    Reader(const char* text, size_t length, Target target) : m_p(text), m_end(text + length), m_target(target) {}
    ~Reader()
    {
        for (KeySlot& slot : m_keys) RValue_Free(&slot.key);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    void SkipSpace()
    {
        while (m_p < m_end && IsSpace(*m_p)) ++m_p;
    }
    bool AtEnd()
    {
        SkipSpace();
        return m_p == m_end;
    }
    bool Peek(char c)
    {
        SkipSpace();
        return m_p < m_end && *m_p == c;
    }

    // On false *out is undefined and nothing built stays. An object or array at this level is
    // declined past the limit, so the strict check names the text too deep.
    bool Value(RValue* out, int level, const RValue& nullValue)
    {
        *out = RValue_Undefined();
        SkipSpace();
        if (m_p == m_end) return false;
        switch (*m_p) {
        case '{':
            if (level > kJsonDepthLimit) return false;
            return m_target == Target::Values ? Struct(out, level) : Map(out, level);
        case '[':
            if (level > kJsonDepthLimit) return false;
            return m_target == Target::Values ? Array(out, level) : List(out, level);
        case '"':
            return String(out);
        case 't':
            return Literal("true", RValue_Real(1), out);
        case 'f':
            return Literal("false", RValue_Real(0), out);
        case 'n':
            return Literal("null", nullValue, out);
        default:
            return Number(out);
        }
    }

    // An array as a new list, stored marked; public for the array text a new map wraps.
    bool List(RValue* out, int level)
    {
        ++m_p;
        CDS_List* list = new CDS_List();
        int32_t index = g_DsLists.Add(list);
        if (!Peek(']')) {
            for (;;) {
                RValue element;
                if (!Value(&element, level + 1, RValue_Undefined())) {
                    DsList_DestroyIndex(index);
                    return false;
                }
                list->Add(&element);
                RValue_Free(&element);
                if (!Separator(']')) {
                    DsList_DestroyIndex(index);
                    return false;
                }
                if (m_p[-1] == ']') break;
            }
        } else {
            ++m_p;
        }
        *out = RValue_Real(index);
        out->kind |= DS_MARK_LIST;
        return true;
    }

private:
    // After a member or element: "," (another follows) or the closing character.
    bool Separator(char close)
    {
        SkipSpace();
        if (m_p == m_end || (*m_p != ',' && *m_p != close)) return false;
        ++m_p;
        return true;
    }

    bool Literal(const char* word, const RValue& value, RValue* out)
    {
        size_t n = std::strlen(word);
        if (static_cast<size_t>(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0) return false;
        if (m_p + n < m_end && !IsDelimiter(m_p[n])) return false;
        m_p += n;
        *out = value;
        return true;
    }

    bool Number(RValue* out)
    {
        const char* start = m_p;
        const char* p = m_p;
        bool negative = p < m_end && *p == '-';
        if (negative) ++p;
        const char* digits = p;
        if (p < m_end && *p == '0') {
            ++p;
        } else {
            while (p < m_end && *p >= '0' && *p <= '9') ++p;
        }
        if (p == digits) return false;
        const char* digitsEnd = p;
        bool fraction = false;
        if (p < m_end && *p == '.') {
            ++p;
            const char* first = p;
            while (p < m_end && *p >= '0' && *p <= '9') ++p;
            if (p == first) return false;
            fraction = true;
        }
        if (p < m_end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p < m_end && (*p == '+' || *p == '-')) ++p;
            const char* first = p;
            while (p < m_end && *p >= '0' && *p <= '9') ++p;
            if (p == first) return false;
            fraction = true;
        }
        if (p < m_end && !IsDelimiter(*p)) return false;
        double x;
        if (!fraction) {
            // An integer: the tokener holds it as a 64-bit integer (and saturates beyond).
            if (digitsEnd - digits > 19) return false;
            uint64_t n = 0;
            for (const char* d = digits; d < digitsEnd; ++d) n = n * 10 + static_cast<uint64_t>(*d - '0');
            if (n > (negative ? 9223372036854775808ull : 9223372036854775807ull)) return false;
            x = static_cast<double>(negative ? static_cast<int64_t>(0 - n) : static_cast<int64_t>(n));
        } else {
            auto [end, error] = std::from_chars(start, p, x);
            if (error != std::errc() || end != p) return false;
        }
        m_p = p;
        *out = RValue_Real(x);
        return true;
    }

    // Finds the end of the string starting at the quote; false for text the tokener reads
    // otherwise (control characters, which it keeps as they are).
    bool ScanString(const char** begin, const char** stop, bool* escaped)
    {
        const char* p = m_p + 1;
        *begin = p;
        *escaped = false;
        for (;;) {
            if (p == m_end) return false;
            unsigned char c = static_cast<unsigned char>(*p);
            if (c == '"') break;
            if (c < 0x20) return false;
            if (c == '\\') {
                *escaped = true;
                if (++p == m_end) return false;
            }
            ++p;
        }
        *stop = p;
        m_p = p + 1;
        return true;
    }

    // The escapes of [begin, stop) decoded to out (room for stop - begin bytes); null for
    // escapes the tokener reads otherwise (unknown ones, U+0000, lone surrogates).
    static char* Unescape(const char* begin, const char* stop, char* out)
    {
        for (const char* p = begin; p < stop;) {
            if (*p != '\\') {
                *out++ = *p++;
                continue;
            }
            char e = p[1];
            p += 2;
            switch (e) {
            case '"': *out++ = '"'; break;
            case '\\': *out++ = '\\'; break;
            case '/': *out++ = '/'; break;
            case 'b': *out++ = '\b'; break;
            case 'f': *out++ = '\f'; break;
            case 'n': *out++ = '\n'; break;
            case 'r': *out++ = '\r'; break;
            case 't': *out++ = '\t'; break;
            case 'u': {
                uint32_t cp;
                if (!Hex4(p, stop, &cp)) return nullptr;
                p += 4;
                if (cp == 0 || (cp >= 0xDC00 && cp <= 0xDFFF)) return nullptr;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    uint32_t low;
                    if (stop - p < 6 || p[0] != '\\' || p[1] != 'u' || !Hex4(p + 2, stop, &low) || low < 0xDC00 ||
                        low > 0xDFFF)
                        return nullptr;
                    p += 6;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                out = PutUtf8(out, cp);
                break;
            }
            default:
                return nullptr;
            }
        }
        return out;
    }

    static bool Hex4(const char* p, const char* stop, uint32_t* out)
    {
        if (stop - p < 4) return false;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            int d = HexDigit(p[i]);
            if (d < 0) return false;
            v = v * 16 + static_cast<uint32_t>(d);
        }
        *out = v;
        return true;
    }

    // A member name and its colon: m_name views it (in the text, or in m_key when it had
    // escapes).
    bool Key()
    {
        if (!Peek('"')) return false;
        const char* begin;
        const char* stop;
        bool escaped;
        if (!ScanString(&begin, &stop, &escaped)) return false;
        if (!escaped) {
            m_name = std::string_view(begin, static_cast<size_t>(stop - begin));
        } else {
            m_key.resize(static_cast<size_t>(stop - begin));
            char* end = Unescape(begin, stop, m_key.data());
            if (!end) return false;
            m_name = std::string_view(m_key.data(), static_cast<size_t>(end - m_key.data()));
        }
        return Peek(':') && (++m_p, true);
    }

    // The name as a terminated text.
    const char* NameText()
    {
        if (m_name.data() != m_key.data()) m_key.assign(m_name);
        m_key.resize(m_name.size());
        return m_key.c_str();
    }

    size_t NameSlotIndex() const
    {
        uint32_t h = 2166136261u;
        for (char c : m_name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        return h % kNameSlots;
    }

    // The variable id of the name; the members of like objects in an array repeat their names,
    // so ids found are kept by name for the rest of the text.
    int32_t NameId()
    {
        NameSlot& slot = m_ids[NameSlotIndex()];
        if (slot.id >= 0 && slot.name == m_name) return slot.id;
        slot.id = Variable_GetSlotForName(NameText());
        slot.name.assign(m_name);
        return slot.id;
    }

    // The name as a map key, a counted copy of a string kept by name for the rest of the text:
    // the maps of like objects share one string per name instead of each making its own.
    void NameKey(RValue* out)
    {
        KeySlot& slot = m_keys[NameSlotIndex()];
        if (RValue_GetKind(&slot.key) != KIND_STRING || slot.name != m_name) {
            RValue_Free(&slot.key);
            RValue_InitString(&slot.key, NameText());
            slot.name.assign(m_name);
        }
        RValue_CopyConstruct(out, &slot.key);
    }

    bool String(RValue* out)
    {
        const char* begin;
        const char* stop;
        bool escaped;
        if (!ScanString(&begin, &stop, &escaped)) return false;
        size_t room = static_cast<size_t>(stop - begin);
        char* text = static_cast<char*>(MEM_ALLOC_NOCLEAR(room + 1));
        char* end = text + room;
        if (!escaped) {
            std::memcpy(text, begin, room);
        } else if (!(end = Unescape(begin, stop, text))) {
            MEM_FREE(text);
            return false;
        }
        *end = '\0';
        size_t length = static_cast<size_t>(end - text);
        int64_t marked;
        if (JSON_ReadInt64Text(text, length, &marked)) {
            MEM_FREE(text);
            *out = RValue_Int64(marked);
            return true;
        }
        out->v64 = 0;
        out->pString = RefCountedString_Adopt(text, static_cast<int32_t>(length));
        out->flags = 0;
        out->kind = KIND_STRING;
        return true;
    }

    // A member seen twice: the tokener keeps its first place and last value, and builds
    // nothing for the values it drops; such a text is left to it.
    bool Struct(RValue* out, int level)
    {
        ++m_p;
        QBObjectBase* object = VM_NewStruct(out);
        Object_InitPlain(out);
        object->className = "___struct___";
        if (Peek('}')) {
            ++m_p;
            return true;
        }
        for (;;) {
            if (!Key()) break;
            // The member exists before its value is read, so the value is held by the
            // struct as soon as it is made; a new member's cell reads as unset.
            RValue* cell = object->GetSlot(NameId());
            if (RValue_GetKind(cell) != KIND_UNSET) break;
            RValue value;
            if (!Value(&value, level + 1, RValue_Ptr(nullptr))) break;
            *cell = value;
            cell->flags = MEMBER_PLAIN;
            Json_Barrier(object, cell);
            if (!Separator('}')) break;
            if (m_p[-1] == '}') return true;
        }
        RValue_Free(out);
        *out = RValue_Undefined();
        return false;
    }

    bool Array(RValue* out, int level)
    {
        ++m_p;
        size_t base = m_elements.size();
        bool read = true;
        if (Peek(']')) {
            ++m_p;
        } else {
            for (;;) {
                RValue element;
                if (!Value(&element, level + 1, RValue_Ptr(nullptr))) {
                    read = false;
                    break;
                }
                m_elements.push_back(element);
                if (!Separator(']')) {
                    read = false;
                    break;
                }
                if (m_p[-1] == ']') break;
            }
        }
        if (!read) {
            for (size_t i = base; i < m_elements.size(); ++i) RValue_Free(&m_elements[i]);
            m_elements.resize(base);
            return false;
        }
        int32_t n = static_cast<int32_t>(m_elements.size() - base);
        out->pArray = Array_Create();
        out->kind = KIND_ARRAY;
        RefDynamicArrayOfRValue* a = out->pArray;
        Array_Grow(a, n);
        if (n) std::memcpy(static_cast<void*>(a->items), &m_elements[base], static_cast<size_t>(n) * sizeof(RValue));
        m_elements.resize(base);
        for (int32_t i = 0; i < n; ++i) Json_Barrier(a, &a->items[i]);
        return true;
    }

    // A member seen twice is left to the tokener, as for structs.
    bool Map(RValue* out, int level)
    {
        ++m_p;
        CDS_Map* map = new CDS_Map();
        int32_t index = DsMap_Store(map);
        bool read = true;
        if (Peek('}')) {
            ++m_p;
        } else {
            for (;;) {
                RValue key, value;
                if (!Key()) {
                    read = false;
                    break;
                }
                NameKey(&key);
                if (!Value(&value, level + 1, RValue_Ptr(nullptr))) {
                    RValue_Free(&key);
                    read = false;
                    break;
                }
                bool added = map->Add(&key, &value);
                RValue_Free(&key);
                if (!added) DestroyMarked(&value);
                RValue_Free(&value);
                if (!added || !Separator('}')) {
                    read = false;
                    break;
                }
                if (m_p[-1] == '}') break;
            }
        }
        if (!read) {
            DsMap_DestroyIndex(index);
            return false;
        }
        *out = RValue_Real(index);
        out->kind |= DS_MARK_MAP;
        return true;
    }

    static constexpr size_t kNameSlots = 64;
    struct NameSlot {
        std::string name;
        int32_t id = -1;
    };
    struct KeySlot {
        std::string name;
        RValue key = RValue_Undefined();
    };

    const char* m_p;
    const char* m_end;
    Target m_target;
    std::string_view m_name;
    std::string m_key;
    NameSlot m_ids[kNameSlots];
    KeySlot m_keys[kNameSlots];
    // Elements of the arrays being read, innermost last.
    std::vector<RValue> m_elements;
};

}  // namespace

bool JsonReader_ToValue(const char* text, size_t length, RValue* out)
{
    Reader reader(text, length, Target::Values);
    if (!reader.Value(out, 1, RValue_Ptr(nullptr))) return false;
    if (reader.AtEnd()) return true;
    RValue_Free(out);
    *out = RValue_Undefined();
    return false;
}

bool JsonReader_ToDsMap(const char* text, size_t length, int32_t* index)
{
    ScopedLock lock(DsMutex());
    Reader reader(text, length, Target::DsStructures);
    RValue map;
    if (!reader.Peek('{') || !reader.Value(&map, 1, RValue_Ptr(nullptr))) return false;
    if (!reader.AtEnd()) {
        DestroyMarked(&map);
        return false;
    }
    *index = Double_ToInt32(map.val);
    return true;
}

bool JsonReader_ToDsDefaultList(const char* text, size_t length, int32_t* index)
{
    ScopedLock lock(DsMutex());
    Reader reader(text, length, Target::DsStructures);
    if (!reader.Peek('[')) return false;
    // The wrapping map takes its slot before the list, as when the tree is converted, and is
    // the first level.
    CDS_Map* map = new CDS_Map();
    int32_t mapIndex = DsMap_Store(map);
    RValue list;
    if (!reader.List(&list, 2)) {
        DsMap_DestroyIndex(mapIndex);
        return false;
    }
    if (!reader.AtEnd()) {
        DestroyMarked(&list);
        DsMap_DestroyIndex(mapIndex);
        return false;
    }
    RValue key;
    RValue_InitString(&key, "default");
    map->Add(&key, &list);
    RValue_Free(&key);
    *index = mapIndex;
    return true;
}
