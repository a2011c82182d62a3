// Super-fonts: font records that own no images, filled with glyphs copied (all 18 properties,
// texture included) from other registered fonts. Glyph indices are appended in the order glyphs
// are first copied and never reused; index 0 is never used.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "game/scripts/text/fonts/font_record.h"

using ksl::Value;

KSL_VAR(lettering_super_create)
KSL_VAR(lettering_super_glyph_copy)
KSL_VAR(lettering_super_glyph_copy_all)
KSL_VAR(lettering_super_glyph_delete)
KSL_VAR(lettering_super_clear)
KSL_VAR(__lettering_super_glyph_copy_common)
KSL_VAR(__lettering_prepare_super_work_array)
KSL_VAR(__lettering_glyph_duplicate)

KSL_DECLARE_SCRIPT(__lettering_super_glyph_copy_common)
KSL_DECLARE_SCRIPT(__lettering_prepare_super_work_array)

namespace {

Value FindFont(ksl::Frame& c, const Value& name)
{
    return ksl::ds_map_find_value(c, c.global()[v::__lettering_font_data], name);
}

// False, after the error, for a name not registered (errors suppressed).
bool Registered(ksl::Frame& c, const Value& record, const Value& name)
{
    if (!(record == Value())) return true;
    __lettering_error(c, "Font \"", name, "\" not found");
    return false;
}

struct Glyphs {
    Value map;
    Value grid;
};

Glyphs GlyphsOf(const Value& record) { return {ksl::at(record, v::__glyphs_map), ksl::at(record, v::__glyph_data_grid)}; }

// One glyph of the source into the target: at the next index when the target lacks it (the grid
// grown to hold it when grow is set), in place only when overwriting. A code the source lacks is
// traced and skipped.
void Duplicate(ksl::Frame& c, const Glyphs& from, const Glyphs& to, const Value& code, bool overwrite, int& next,
               bool grow)
{
    const Value source = ksl::ds_map_find_value(c, from.map, code);
    if (source == Value()) {
        __lettering_trace(c, "Warning! Glyph ", code, " (", ksl::chr(c, code), ") not found in source font");
        return;
    }
    Value index = ksl::ds_map_find_value(c, to.map, code);
    if (index == Value()) {
        index = next++;
        ksl::ds_map_set(c, to.map, code, index);
        if (grow) ksl::ds_grid_resize(c, to.grid, next, glyph::kPropertyCount);
    } else if (!overwrite) {
        return;
    }
    ksl::ds_grid_set_grid_region(c, to.grid, from.grid, source, 0, source, glyph::kPropertyCount - 1, index, 0);
}

// Every code of the ranges, in order; a range whose last code is below its first has none.
std::vector<Value> CodesOf(const Value& ranges)
{
    std::vector<Value> codes;
    const int count = ranges.length();
    for (int r = 0; r < count; ++r) {
        const Value range = ranges[r];
        const Value first = range[0], last = range[1];
        const double n = std::trunc((Value(1) + last - first).real());
        for (int k = 0; k < n; ++k) codes.push_back(first + k);
    }
    return codes;
}

// Copies runs of glyphs whose source and target indices both follow on, one region each.
class RegionCopier {
public:
    RegionCopier(ksl::Frame& c, const Glyphs& from, const Glyphs& to) : m_c(c), m_from(from), m_to(to) {}
    ~RegionCopier() { Flush(); }
    void Add(int source, int target)
    {
        if (m_length > 0 && source == m_source + m_length && target == m_target + m_length) {
            ++m_length;
            return;
        }
        Flush();
        m_source = source;
        m_target = target;
        m_length = 1;
    }
    void Flush()
    {
        if (m_length == 0) return;
        ksl::ds_grid_set_grid_region(m_c, m_to.grid, m_from.grid, m_source, 0, m_source + m_length - 1,
                                     glyph::kPropertyCount - 1, m_target, 0);
        m_length = 0;
    }

private:
    ksl::Frame& m_c;
    const Glyphs& m_from;
    const Glyphs& m_to;
    int m_source = 0, m_target = 0, m_length = 0;
};

// The codes copied as the per-glyph steps copy them (same map, cells and traces), with the
// target grown once to the width they end at, each code looked up once in either map, and
// neighbouring glyphs copied as one region. The source's glyph indices come from the source map
// unless given (all its keys, with its values beside them), and codes known to be distinct skip
// the bookkeeping of codes met twice.
void CopyCodes(ksl::Frame& c, const Glyphs& from, const Glyphs& to, const std::vector<Value>& codes,
               const std::vector<Value>* sources, bool overwrite, bool distinct)
{
    struct Lookup {
        Value source, target;
    };
    std::vector<Lookup> found;
    found.reserve(codes.size());
    std::unordered_set<double> fresh;
    int added = 0;
    // A target without glyphs (a fresh super-font) has none of the codes.
    const bool emptyTarget = ksl::ds_map_size(c, to.map) == 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        const Value& code = codes[i];
        found.push_back({sources ? (*sources)[i] : Value(ksl::ds_map_find_value(c, from.map, code)),
                         emptyTarget ? Value() : Value(ksl::ds_map_find_value(c, to.map, code))});
        if (!(found.back().source == Value()) && found.back().target == Value())
            added += distinct ? 1 : int(fresh.insert(code.real()).second);
    }
    int next = ksl::ds_grid_width(c, to.grid).i32();
    if (added > 0) ksl::ds_grid_resize(c, to.grid, next + added, glyph::kPropertyCount);

    // Codes this call gave an index: met again, they are glyphs the target has.
    std::unordered_map<double, int> given;
    RegionCopier copier(c, from, to);
    for (size_t i = 0; i < codes.size(); ++i) {
        const Value& code = codes[i];
        if (found[i].source == Value()) {
            copier.Flush();
            __lettering_trace(c, "Warning! Glyph ", code, " (", ksl::chr(c, code), ") not found in source font");
            continue;
        }
        int index;
        if (!(found[i].target == Value())) {
            if (!overwrite) continue;
            index = found[i].target.i32();
        } else if (const auto earlier = distinct ? given.end() : given.find(code.real()); earlier != given.end()) {
            if (!overwrite) continue;
            index = earlier->second;
        } else {
            index = next++;
            if (!distinct) given.emplace(code.real(), index);
            ksl::ds_map_set(c, to.map, code, index);
        }
        copier.Add(found[i].source.i32(), index);
    }
}

void SetFontHeights(ksl::Frame& c, const Value& grid, const Value& height)
{
    const Value last = ksl::ds_grid_width(c, grid) - 1;
    ksl::ds_grid_set_region(c, grid, 0, glyph::font_height, last, glyph::font_height, height);
}

Value Larger(const Value& a, const Value& b) { return b > a ? b : a; }

// The copies' first steps: target and source (the call's first two arguments) looked up, then
// checked in that order, and their kinds made to agree; false after an error that returned.
bool PrepareCopy(ksl::Frame& c, Value& target, Value& source)
{
    const Value targetName = c.arg(0), sourceName = c.arg(1);
    target = FindFont(c, targetName);
    source = FindFont(c, sourceName);
    if (!Registered(c, target, targetName) || !Registered(c, source, sourceName)) return false;
    __lettering_super_glyph_copy_common(c, target, source);
    return true;
}

}  // namespace

KSL_SCRIPT(lettering_super_create)
{
    __lettering_system(c);
    const Value record = __lettering_class_font(c, c.arg(0), 1, Value());
    ksl::at(record, v::__superfont) = true;
    return {};
}

// A fresh super-font takes the kind of its first source; later sources must match it.
KSL_SCRIPT_DECLARED(__lettering_super_glyph_copy_common)
{
    const Value target = c.arg(0), source = c.arg(1);
    const Value targetMsdf = ksl::at(target, v::__msdf), sourceMsdf = ksl::at(source, v::__msdf);
    if (sourceMsdf == Value()) {
        __lettering_error(c, "Cannot determine if the source font is an MSDF font. Please add glyphs to it");
        return {};
    }
    if (!(targetMsdf == Value()) && (targetMsdf == true || sourceMsdf == true)) {
        const Value targetRange = ksl::at(target, v::__msdf_pxrange), sourceRange = ksl::at(source, v::__msdf_pxrange);
        if (targetMsdf == false) {
            __lettering_error(c, "Cannot mix standard/sprite fonts with MSDF fonts (target is not an MSDF font)");
            return {};
        }
        if (sourceMsdf == false) {
            __lettering_error(c, "Cannot mix standard/sprite fonts with MSDF fonts (source is not an MSDF font)");
            return {};
        }
        if (sourceRange == Value()) {
            __lettering_error(c, "Source font's MSDF pxrange must be defined before copying glyphs");
            return {};
        }
        if (!(targetRange == Value()) && !(targetRange == sourceRange)) {
            __lettering_error(c, "MSDF font pxrange must match (target = ", targetRange, " vs. source = ", sourceRange,
                              ")");
            return {};
        }
    }
    ksl::at(target, v::__msdf) = sourceMsdf;
    ksl::at(target, v::__msdf_pxrange) = ksl::at(source, v::__msdf_pxrange);
    return {};
}

// Items into [first, last] ranges in order: each character of a string, a number, an array (the
// item itself); anything else is ignored. Nothing is sorted or merged.
KSL_SCRIPT_DECLARED(__lettering_prepare_super_work_array)
{
    const Value items = c.arg(0);
    Value ranges = ksl::array_create(c, 0);
    auto single = [&](const Value& code) {
        Value range = ksl::array_create(c, 2);
        range[0] = code;
        range[1] = code;
        ksl::array_push(c, ranges, range);
    };
    const int count = ksl::array_length(c, items).i32();
    for (int i = 0; i < count; ++i) {
        const Value item = items[i];
        if (ksl::is_string(c, item)) {
            const int length = ksl::string_length(c, item).i32();
            for (int k = 1; k <= length; ++k) single(ksl::ord(c, ksl::string_char_at(c, item, k)));
        } else if (ksl::is_numeric(c, item)) {
            single(item);
        } else if (ksl::is_array(c, item)) {
            ksl::array_push(c, ranges, item);
        }
    }
    return ranges;
}

KSL_SCRIPT(__lettering_glyph_duplicate)
{
    const Glyphs from{c.arg(0), c.arg(1)}, to{c.arg(2), c.arg(3)};
    int next = ksl::ds_grid_width(c, to.grid).i32();
    Duplicate(c, from, to, c.arg(4), bool(c.arg(5)), next, true);
    return {};
}

KSL_SCRIPT(lettering_super_glyph_copy)
{
    Value target, source;
    if (!PrepareCopy(c, target, source)) return {};
    const bool overwrite = bool(c.arg(2));
    const Glyphs to = GlyphsOf(target), from = GlyphsOf(source);
    Value items = ksl::array_create(c, 0);
    for (int i = 3; i < c.argc(); ++i) ksl::array_push(c, items, c.arg(i));
    CopyCodes(c, from, to, CodesOf(__lettering_prepare_super_work_array(c, items)), nullptr, overwrite, false);
    SetFontHeights(c, to.grid, Larger(ksl::at(target, v::__height), ksl::at(source, v::__height)));
    return {};
}

KSL_SCRIPT(lettering_super_glyph_copy_all)
{
    Value target, source;
    if (!PrepareCopy(c, target, source)) return {};
    const bool overwrite = bool(c.arg(2));
    const Glyphs to = GlyphsOf(target), from = GlyphsOf(source);
    // Every key with its glyph index, visited in the order of the source's grid: the map's own
    // order is no order the copy must keep, and neighbouring source glyphs then land side by
    // side and are copied as one region instead of a column each.
    const Value keys = ksl::ds_map_keys_to_array(c, from.map, ksl::array_create(c, 0));
    const Value indices = ksl::ds_map_values_to_array(c, from.map, ksl::array_create(c, 0));
    std::vector<std::pair<Value, Value>> glyphs;  // (glyph index, code)
    glyphs.reserve(size_t(keys.length()));
    for (int i = 0; i < keys.length(); ++i) glyphs.emplace_back(indices[i], keys[i]);
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const auto& a, const auto& b) { return a.first.real() < b.first.real(); });
    std::vector<Value> codes, sources;
    codes.reserve(glyphs.size());
    sources.reserve(glyphs.size());
    for (const auto& [index, code] : glyphs) {
        codes.push_back(code);
        sources.push_back(index);
    }
    CopyCodes(c, from, to, codes, &sources, overwrite, true);
    ksl::at(target, v::__height) = Larger(ksl::at(target, v::__height), ksl::at(source, v::__height));
    SetFontHeights(c, to.grid, ksl::at(target, v::__height));
    return {};
}

// Only glyph-map entries go; the grid keeps every index and cell.
KSL_SCRIPT(lettering_super_glyph_delete)
{
    const Value name = c.arg(0);
    const Value target = FindFont(c, name);
    if (!Registered(c, target, name)) return {};
    Value items = ksl::array_create(c, 0);
    for (int i = 1; i < c.argc(); ++i) ksl::array_push(c, items, c.arg(i));
    const Value map = ksl::at(target, v::__glyphs_map);
    for (const Value& code : CodesOf(__lettering_prepare_super_work_array(c, items))) ksl::ds_map_delete(c, map, code);
    return {};
}

KSL_SCRIPT(lettering_super_clear)
{
    const Value name = c.arg(0);
    const Value record = FindFont(c, name);
    if (!Registered(c, record, name)) return {};
    ksl::callMember(c, record, v::__clear);
    return {};
}

KSL_GLOBAL_SCRIPT(lettering_super_fonts)
{
    c.global()[v::lettering_super_create] = c.method(ksl_Script_lettering_super_create, c.self().get());
    c.global()[v::lettering_super_glyph_copy_all] = c.method(ksl_Script_lettering_super_glyph_copy_all, c.self().get());
    c.global()[v::lettering_super_glyph_copy] = c.method(ksl_Script_lettering_super_glyph_copy, c.self().get());
    c.global()[v::lettering_super_glyph_delete] = c.method(ksl_Script_lettering_super_glyph_delete, c.self().get());
    c.global()[v::lettering_super_clear] = c.method(ksl_Script_lettering_super_clear, c.self().get());
    c.global()[v::__lettering_super_glyph_copy_common] =
        c.method(ksl_Script___lettering_super_glyph_copy_common, c.self().get());
    c.global()[v::__lettering_prepare_super_work_array] =
        c.method(ksl_Script___lettering_prepare_super_work_array, c.self().get());
    c.global()[v::__lettering_glyph_duplicate] = c.method(ksl_Script___lettering_glyph_duplicate, c.self().get());
    return {};
}
