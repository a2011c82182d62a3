// The native extension of the extension tests. Every call shape has an export ("shape_<code>",
// "reals_<code>") that records its arguments in order and answers a weighted sum of them (or
// the record, for a text result); further exports reach the runner interface.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>

#include "runner/Extension/QBExtension.h"

extern "C" double PrismDep_Weigh(int index, double value);

namespace {

using DllText = const char*;

std::string s_record;
double s_sum = 0;
int s_index = 0;
const QBRunnerInterface* s_runner = nullptr;
unsigned s_size = 0;
std::string s_text;

void Begin(const char* name)
{
    s_record = std::string(name) + "(";
    s_sum = 0;
    s_index = 0;
}

// Reals weigh their value, texts their length.
int Put(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s%g", s_index ? "," : "", value);
    s_record += text;
    s_sum += PrismDep_Weigh(s_index++, value);
    return 0;
}

int Put(DllText text)
{
    s_record += std::string(s_index ? "," : "") + "'" + (text ? text : "<null>") + "'";
    s_sum += PrismDep_Weigh(s_index++, text ? double(std::strlen(text)) : -1);
    return 0;
}

template <class T>
T Finish();
template <>
double Finish<double>()
{
    s_record += ")";
    return s_sum;
}
template <>
DllText Finish<DllText>()
{
    s_record += ")";
    return s_record.c_str();
}

// The per-library callbacks a "RegisterCallbacks" export receives.
using PostMapEvent = void (*)(int32_t, int32_t);
using CreateMap = int32_t (*)(int32_t, const QBMapPair*);
using MapAddReal = bool (*)(int32_t, const char*, double);
using MapAddString = bool (*)(int32_t, const char*, const char*);
PostMapEvent s_post = nullptr;
CreateMap s_createMap = nullptr;
MapAddReal s_addReal = nullptr;
MapAddString s_addString = nullptr;

}  // namespace

// A braced list evaluates in order, so the record keeps the argument order.
#define VISIT(...) (void)std::initializer_list<int>{__VA_ARGS__}
#define DLL_R(i) Put(a##i)
#define DLL_T(i) Put(a##i)
#define DLL_SHAPE(code, type, params, args) \
    extern "C" type shape_##code params     \
    {                                       \
        Begin("shape_" #code);              \
        VISIT args;                         \
        return Finish<type>();              \
    }
#define DLL_REALS(code, type, params, args) \
    extern "C" type reals_##code params     \
    {                                       \
        Begin("reals_" #code);              \
        VISIT args;                         \
        return Finish<type>();              \
    }
#include "runner/Support/DllShapes.inc"

extern "C" DllText last_call() { return s_record.c_str(); }
extern "C" DllText null_text() { return nullptr; }

// Found only under its decorated name (one text of 4 bytes, one real of 8): ELF keeps a name
// after "@" as the symbol's version, so "_f@12" is "_f" at version "12" (TestExtension.map).
extern "C" double decorated_f(DllText text, double x) { return double(std::strlen(text)) * 100 + x; }
__asm__(".symver decorated_f, _f@@12");

// A routine-style export: the argument count and the first argument's payload.
void fill(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result.kind = KIND_NUMBER;
    result.flags = 0;
    result.val = argc * 1000 + (argc > 0 && args[0].kind == KIND_NUMBER ? args[0].val : 0);
}

void QBExtensionInitialise(const QBRunnerInterface* runner, unsigned size)
{
    s_runner = runner;
    s_size = size;
}

extern "C" double interface_size() { return s_runner ? double(s_size) : -1.0; }

extern "C" void RegisterCallbacks(void* post, void* createMap, void* addReal, void* addString)
{
    s_post = reinterpret_cast<PostMapEvent>(post);
    s_createMap = reinterpret_cast<CreateMap>(createMap);
    s_addReal = reinterpret_cast<MapAddReal>(addReal);
    s_addString = reinterpret_cast<MapAddString>(addString);
}

// A thread of the library builds a map with the registered routines and posts it as event 70.
extern "C" double post_from_thread(double value)
{
    if (!s_post) return -1;
    std::thread worker([value] {
        const QBMapPair pairs[] = {{"source", 0, "thread"}};
        const int32_t map = s_createMap(1, pairs);
        s_addReal(map, "value", value);
        s_addString(map, "note", "from a library thread");
        s_post(map, 70);
    });
    worker.join();
    return 1;
}
