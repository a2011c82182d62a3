#pragma once
// What the lister's chunk routines share: checked reads of the file, the output lines, and the
// version and major version the header gave.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "runner/Base/DataReader.h"

namespace project {

class ListingContext {
public:
    ListingContext(const uint8_t* data, size_t size) : r(data, size) {}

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
        ok = false;
        return false;
    }
    // {count; count offsets} at at, inside the chunk [at, end): false when the table does not fit.
    bool Table(uint64_t at, uint64_t end, uint32_t* count)
    {
        if (!r.U32(at, count) || at + 4 + uint64_t(*count) * 4 > end) return Damaged("a table does not fit its chunk");
        return true;
    }
    // A {count; offsets} list anywhere in the file: false (reported) when it does not fit.
    bool List(uint64_t at, uint32_t* count, const char* what)
    {
        if (!r.U32(at, count) || !r.Has(at + 4, uint64_t(*count) * 4)) return Damaged(what);
        return true;
    }
    uint32_t Entry(uint64_t table, uint32_t i) const { return r.U32Or(table + 4 + uint64_t(i) * 4); }
    int32_t Int(uint64_t at) const { return int32_t(r.U32Or(at)); }
    float Float(uint64_t at) const
    {
        float f = 0;
        r.F32(at, &f);
        return f;
    }
    int16_t Short(uint64_t at) const { return r.Has(at, 2) ? DataFormat::ReadI16(r.Data() + at) : 0; }
    // A string field: quoted and escaped, "(none)" for 0, "(bad string)" outside the file.
    std::string Text(uint32_t offset) const
    {
        const char* text = nullptr;
        if (offset == 0) return "(none)";
        if (!r.Text(offset, &text)) return "(bad string)";
        return Quote(text, std::strlen(text));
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

    const DataFormat::Reader r;
    std::string out;
    int32_t version = 17;
    // Newer-format files (major version 2 and later) lay several chunks out differently.
    bool newFormat = true;
    bool ok = true;
    // Tracks are numbered as the runner numbers them: those of sprites' sequences first.
    int32_t nextTrack = 0;
};

// The asset chunks, each given the chunk body [body, end).
void ListTexturePages(ListingContext& c, uint64_t body, uint64_t end);
void ListPageEntries(ListingContext& c, uint64_t body, uint64_t end);
void ListSprites(ListingContext& c, uint64_t body, uint64_t end);
void ListFonts(ListingContext& c, uint64_t body, uint64_t end);
void ListBackgrounds(ListingContext& c, uint64_t body, uint64_t end);
void ListTextureGroups(ListingContext& c, uint64_t body, uint64_t end);
void ListEmbeddedImages(ListingContext& c, uint64_t body, uint64_t end);
void ListEffects(ListingContext& c, uint64_t body, uint64_t end);
void ListCurves(ListingContext& c, uint64_t body, uint64_t end);
void ListTags(ListingContext& c, uint64_t body, uint64_t end);
void ListLanguages(ListingContext& c, uint64_t body, uint64_t end);
void ListSounds(ListingContext& c, uint64_t body, uint64_t end);
void ListAudioGroups(ListingContext& c, uint64_t body, uint64_t end);
void ListAudioData(ListingContext& c, uint64_t body, uint64_t end);
void ListPaths(ListingContext& c, uint64_t body, uint64_t end);
void ListShaders(ListingContext& c, uint64_t body, uint64_t end);
void ListSequences(ListingContext& c, uint64_t body, uint64_t end);
void ListTimeLines(ListingContext& c, uint64_t body, uint64_t end);
void ListExtensions(ListingContext& c, uint64_t body, uint64_t end);
// A sprite's skeletal body at `at`.
void ListSkeletalBody(ListingContext& c, uint64_t at);
// One sequence record, its first line "  <heading> <name>: ...".
void ListSequenceRecord(ListingContext& c, uint64_t at, const std::string& heading);
// A sprite record's kind-1 body at `body`.
void ListVectorBody(ListingContext& c, uint64_t body);
// A room record's views, backgrounds and, for formats 2 and 3, its layers.
void ListRoomWorld(ListingContext& c, uint32_t record);

}  // namespace project
