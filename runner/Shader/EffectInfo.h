#pragma once
// Effect descriptions: what a layer effect or filter is called, what runs it (a shader or a
// constructor script) and its parameters with types, defaults and limits. They come from the
// data file, from a game's "<name>_info" string, or are made up from the name alone.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum EffectKind : int32_t { EFFECT_KIND_UNKNOWN = 0, EFFECT_KIND_FILTER = 1, EFFECT_KIND_EFFECT = 2 };

enum EffectParamType : int32_t {
    EFFECT_PARAM_UNKNOWN = 0,
    EFFECT_PARAM_FLOAT = 1,
    EFFECT_PARAM_INT = 2,
    EFFECT_PARAM_BOOL = 3,
    EFFECT_PARAM_SAMPLER = 4,
};

// Values converted by the parameter's type as they are read: floats rounded to 32 bits, ints
// to 32-bit integers, bools to 0 or 1; sampler values are sprite names.
struct EffectValues {
    std::vector<double> numbers;
    std::vector<std::string> names;
    bool Empty() const { return numbers.empty() && names.empty(); }
};

struct EffectParam {
    std::string name, displayName;
    int32_t type = EFFECT_PARAM_UNKNOWN;
    int32_t elements = 0;
    int32_t arraySize = 0;
    EffectValues defaults, minimum, maximum;
    bool repeat = false;
    bool filter = false;

    // elements x max(array size, 1).
    int64_t ValueCount() const { return int64_t(elements) * (arraySize > 1 ? arraySize : 1); }
};

struct EffectInfo {
    std::string name, displayName;
    // The shader's name for a filter, the constructor script's for an effect.
    std::string programName;
    int32_t kind = EFFECT_KIND_UNKNOWN;
    std::vector<EffectParam> params;

    const EffectParam* FindParam(const char* paramName) const;
};

using EffectInfoRef = std::shared_ptr<const EffectInfo>;

// A value count past this is a damaged description, never an allocation.
constexpr int64_t EFFECT_MAX_PARAM_VALUES = 65536;

// Fills a zeroed description from a JSON text; a text that is no object leaves it empty.
// False when the text does not parse.
bool EffectInfo_ParseText(EffectInfo* info, const char* text);
// The same, raising "JSON parse error" for a text that does not parse.
void EffectInfo_Parse(EffectInfo* info, const char* text);

// The "effect and filter map" of the engine globals.
void EffectInfo_MakeMap();
void EffectInfo_FreeMap();
// Replaces any description stored under the name.
void EffectInfo_Store(const char* name, std::shared_ptr<EffectInfo> info);
EffectInfoRef EffectInfo_Find(const char* name);
// The stored description, else the one a global "<name>_info" string gives, else a default by
// the name; what is made is stored.
EffectInfoRef EffectInfo_Get(const char* name);
