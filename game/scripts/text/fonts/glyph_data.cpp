// The library's Unicode tables: a reduced bidirectional classification, bracket mirrors, Arabic
// positional forms with their joining, and Thai glyph classes. Every range is expanded into one
// entry per code, so a look-up while fonts load or text is parsed is one map access.
#include <initializer_list>

#include "game/scripts/text/lettering.h"

using ksl::Value;

KSL_VAR(__lettering_system_glyph_data)
KSL_VAR(__mirror_map)

KSL_STRUCT(lettering_glyph_tables, v::__bidi_map, v::__mirror_map, v::__arabic_isolated_map, v::__arabic_initial_map,
           v::__arabic_medial_map, v::__arabic_final_map, v::__arabic_join_prev_map, v::__arabic_join_next_map,
           v::__thai_base_map, v::__thai_base_descender_map, v::__thai_base_ascender_map, v::__thai_top_map,
           v::__thai_lower_map, v::__thai_upper_map)

namespace {

// Both ends included.
struct Range {
    int first;
    int last;
};

struct BidiRow {
    int64_t bidi;
    std::initializer_list<Range> ranges;
};

// -1 and -2 are the codes the parser gives in-line sprites and surfaces. Arabic punctuation
// U+060C and the separators U+066B, U+066C are cut out of the Arabic block.
const BidiRow kBidi[] = {
    {BIDI_WHITESPACE, {{0x20, 0x20}, {0x202A, 0x202E}, {0x2066, 0x2069}}},
    {BIDI_SYMBOL,
     {{-2, -1}, {0x00, 0x09}, {0x0B, 0x0D}, {0x21, 0x22}, {0x26, 0x2A}, {0x2C, 0x2F}, {0x3A, 0x40}, {0x5B, 0x60},
      {0x7B, 0x7E}, {0xA0, 0xA0}, {0x060C, 0x060C}}},
    {BIDI_ISOLATED, {{0x0A, 0x0A}}},
    {BIDI_R2L, {{0x0590, 0x05FF}, {0x066B, 0x066C}}},
    {BIDI_R2L_ARABIC, {{0x0600, 0x060B}, {0x060D, 0x066A}, {0x066D, 0x06FF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}}},
};

constexpr int kMirrorPairs[][2] = {{0x28, 0x29}, {0x3C, 0x3E}, {0x5B, 0x5D}, {0x7B, 0x7D}};

// Letters that join only the letter before them: two presentation forms instead of four.
constexpr int kRightJoining[] = {0x0622, 0x0623, 0x0624, 0x0625, 0x0627, 0x0629,
                                 0x062F, 0x0630, 0x0631, 0x0632, 0x0648, 0x0649};

bool RightJoining(int letter)
{
    for (int code : kRightJoining)
        if (code == letter) return true;
    return false;
}

struct ThaiRow {
    const ksl::Var* member;
    std::initializer_list<Range> ranges;
};

const ThaiRow kThai[] = {
    {&v::__thai_base_map, {{0x0E01, 0x0E2F}, {0x0E30, 0x0E30}, {0x0E40, 0x0E41}}},
    {&v::__thai_base_descender_map, {{0x0E0E, 0x0E0F}}},
    {&v::__thai_base_ascender_map, {{0x0E1B, 0x0E1B}, {0x0E1D, 0x0E1D}, {0x0E1F, 0x0E1F}, {0x0E2C, 0x0E2C}}},
    {&v::__thai_top_map, {{0x0E48, 0x0E4C}}},
    {&v::__thai_lower_map, {{0x0E38, 0x0E3A}}},
    {&v::__thai_upper_map, {{0x0E31, 0x0E31}, {0x0E34, 0x0E37}, {0x0E47, 0x0E47}, {0x0E4D, 0x0E4D}}},
};

struct ArabicForms {
    int isolated, final, initial, medial;
};

void AddArabic(ksl::Frame& c, const Value& tables, int key, ArabicForms forms)
{
    ksl::ds_map_set(c, ksl::at(tables, v::__arabic_isolated_map), key, forms.isolated);
    ksl::ds_map_set(c, ksl::at(tables, v::__arabic_initial_map), key, forms.initial);
    ksl::ds_map_set(c, ksl::at(tables, v::__arabic_medial_map), key, forms.medial);
    ksl::ds_map_set(c, ksl::at(tables, v::__arabic_final_map), key, forms.final);
    ksl::ds_map_set(c, ksl::at(tables, v::__arabic_join_prev_map), key, forms.initial != forms.medial ? 1 : 0);
    ksl::ds_map_set(c, ksl::at(tables, v::__arabic_join_next_map), key, forms.initial != forms.isolated ? 1 : 0);
}

}  // namespace

KSL_SCRIPT_DECLARED(__lettering_system_glyph_data)
{
    Value maps[14];
    for (Value& map : maps) map = ksl::ds_map_create(c);
    const Value tables = lettering_glyph_tables(c, maps[0], maps[1], maps[2], maps[3], maps[4], maps[5], maps[6],
                                                maps[7], maps[8], maps[9], maps[10], maps[11], maps[12], maps[13]);
    c.global()[v::__lettering_glyph_data] = tables;

    const Value bidi = ksl::at(tables, v::__bidi_map);
    for (const BidiRow& row : kBidi)
        for (const Range& range : row.ranges)
            for (int code = range.first; code <= range.last; ++code)
                ksl::ds_map_set(c, bidi, code, Value::Int64(row.bidi));

    const Value mirror = ksl::at(tables, v::__mirror_map);
    for (const auto& pair : kMirrorPairs) {
        ksl::ds_map_set(c, mirror, pair[0], pair[1]);
        ksl::ds_map_set(c, mirror, pair[1], pair[0]);
    }

    // Each letter takes the next run of presentation forms from U+FE81: isolated, final, then
    // initial and medial for a letter that joins both ways.
    int form = 0xFE81;
    for (const Range& letters : {Range{0x0622, 0x063A}, Range{0x0641, 0x064A}})
        for (int letter = letters.first; letter <= letters.last; ++letter) {
            if (RightJoining(letter)) {
                AddArabic(c, tables, letter, {form, form + 1, form, form + 1});
                form += 2;
            } else {
                AddArabic(c, tables, letter, {form, form + 1, form + 2, form + 3});
                form += 4;
            }
        }
    // Lam-alef ligatures: both codes of a pair are keys.
    for (int first = 0xFEF5; first <= 0xFEFB; first += 2)
        for (int key : {first, first + 1}) AddArabic(c, tables, key, {first, first + 1, first, first + 1});

    for (const ThaiRow& row : kThai) {
        const Value set = ksl::at(tables, *row.member);
        for (const Range& range : row.ranges)
            for (int code = range.first; code <= range.last; ++code) ksl::ds_map_set(c, set, code, true);
    }
    return {};
}

KSL_GLOBAL_SCRIPT(__lettering_system_glyph_data)
{
    c.global()[v::__lettering_system_glyph_data] = c.method(ksl_Script___lettering_system_glyph_data, c.self().get());
    return {};
}
