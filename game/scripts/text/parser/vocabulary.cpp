// The markup's names: typist events it reserves, command tags with the codes the parser switches
// on, and the effects with the bit each one owns.
#include <string>

#include "game/scripts/text/lettering.h"

using ksl::Value;

namespace {

struct CommandTag {
    const char* tag;
    int code;
};

// In insertion order; codes 5 and 9 have no tag.
constexpr CommandTag kCommandTags[] = {
    {"", 0},          {"/", 0},           {"/font", 1},      {"/f", 1},         {"/colour", 2},  {"/color", 2},
    {"/c", 2},        {"/alpha", 3},      {"/a", 3},         {"/scale", 4},     {"/s", 4},       {"/page", 6},
    {"scale", 7},     {"scaleStack", 8},  {"alpha", 10},     {"fa_left", 11},   {"fa_center", 12}, {"fa_centre", 12},
    {"fa_right", 13}, {"fa_top", 14},     {"fa_middle", 15}, {"fa_bottom", 16}, {"pin_left", 17}, {"pin_center", 18},
    {"pin_centre", 18}, {"pin_right", 19}, {"fa_justify", 20}, {"nbsp", 21},    {"&nbsp", 21},   {"nbsp;", 21},
    {"&nbsp;", 21},   {"cycle", 22},      {"/cycle", 23},    {"r", 24},         {"/b", 24},      {"/i", 24},
    {"/bi", 24},      {"b", 25},          {"i", 26},         {"bi", 27},        {"surface", 28}, {"region", 29},
    {"/region", 30},  {"zwsp", 31},
};

// Effect i + 1, the bit it sets in a glyph's effect flags.
constexpr const char* kEffects[] = {"wave",  "shake", "rainbow", "wobble", "pulse",
                                    "wheel", "cycle", "jitter",  "blink",  "slant"};

// The typist handles these by name; they replace whatever was registered under them.
constexpr const char* kReservedEvents[] = {"pause", "delay", "speed", "/speed"};

std::string Upper(std::string name)
{
    for (char& ch : name) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    return name;
}

void AddEffects(ksl::Frame& c, bool upper)
{
    const Value opening = c.global()[v::__lettering_effects];
    const Value closing = c.global()[v::__lettering_effects_slash];
    for (int i = 0; i < 10; ++i) {
        const std::string name = upper ? Upper(kEffects[i]) : kEffects[i];
        ksl::ds_map_set(c, opening, name, i + 1);
    }
    for (int i = 0; i < 10; ++i) {
        const std::string name = upper ? Upper(kEffects[i]) : kEffects[i];
        ksl::ds_map_set(c, closing, "/" + name, i + 1);
    }
}

}  // namespace

namespace lettering {

void BuildVocabulary(ksl::Frame& c)
{
    const Value events = c.global()[v::__lettering_typewriter_events];
    for (const char* name : kReservedEvents) ksl::ds_map_set(c, events, name, Value());
    // The global never holds a map half filled.
    const Value tags = ksl::ds_map_create(c);
    for (const CommandTag& row : kCommandTags) ksl::ds_map_set(c, tags, row.tag, row.code);
    c.global()[v::__lettering_command_tag_lookup_accelerator] = tags;
    AddEffects(c, false);
    AddEffects(c, true);
}

}  // namespace lettering
