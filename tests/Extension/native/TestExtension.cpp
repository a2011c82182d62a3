// The native extension of the extension tests. Every call shape has an export ("shape_<code>",
// "reals_<code>") that records its arguments in order and answers a weighted sum of them (or
// the record, for a text result); further exports reach the runner interface.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <atomic>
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

// Runner interface probes: each reaches one or a few entries of the table.

extern "C" double iface_log(DllText text, double repeat)
{
    std::string all;
    for (int i = 0; i < int(repeat); ++i) all += text;
    s_runner->ReleaseOutput("%s", all.c_str());
    s_runner->DebugOutput("%s", all.c_str());
    return double(all.size());
}

extern "C" double iface_error(DllText text)
{
    s_runner->RaiseError("ext: %s", text);
    return -1;
}

void hash_of(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    result.kind = KIND_NUMBER;
    result.flags = 0;
    result.val = s_runner->ValueHash(&args[0]);
}

extern "C" double iface_function_id(DllText name)
{
    int32_t id = -1;
    return s_runner->FunctionFind(name, &id) ? id : -2;
}

extern "C" double iface_post(double event)
{
    const QBMapPair pairs[] = {{"kind", 0, "posted"}, {"count", 3, nullptr}};
    const int32_t map = s_runner->MapCreate(2, pairs);
    s_runner->MapAddInt64(map, "big", int64_t(1) << 40);
    s_runner->MapAddBool(map, "flag", true);
    s_runner->PostMapEvent(map, int32_t(event));
    return map;
}

extern "C" double iface_request_id()
{
    return reinterpret_cast<std::atomic<int32_t>*>(s_runner->RequestIdCounter)->load();
}

extern "C" double iface_exists(double entry, DllText name)
{
    return (entry == 61 ? s_runner->FileExists : s_runner->SaveFileExists)(name) ? 1 : 0;
}

extern "C" DllText iface_resolve(double entry, DllText name)
{
    char path[1024];
    const bool allowed = (entry == 62 ? s_runner->ProgramFilePath : s_runner->SaveFilePath)(path, sizeof path, name);
    s_text = allowed ? path : "refused";
    return s_text.c_str();
}

extern "C" DllText iface_base64(DllText text, double outSize)
{
    std::string out(size_t(outSize), '\0');
    s_text = s_runner->Base64Encode(text, std::strlen(text), out.data(), out.size()) ? out.c_str() : "refused";
    return s_text.c_str();
}

extern "C" double iface_allow(double entry, DllText path)
{
    void (*const allow[])(const char*) = {s_runner->AllowReadFolder, s_runner->AllowReadFile, s_runner->AllowWriteFolder,
                                          s_runner->AllowWriteFile};
    allow[int(entry) - 67](path);
    return 0;
}

void make_struct(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    s_runner->StructCreate(&result);
    s_runner->StructAddBool(&result, "b", true);
    s_runner->StructAddReal(&result, "r", 2.5);
    s_runner->StructAddInt(&result, "i", 7);
    s_runner->StructAddValue(&result, "v", &args[0]);
    s_runner->StructAddString(&result, "s", "text");
}

namespace {
std::thread s_bufferThread;
std::atomic<int> s_bufferRounds{0};
}  // namespace

// A library thread writes into the buffer and copies it out, rounds times, under the game lock
// the entries take; the main thread keeps running frames meanwhile.
extern "C" double buffer_thread_start(double buffer, double rounds)
{
    s_bufferRounds = 0;
    s_bufferThread = std::thread([buffer, rounds] {
        const unsigned char bytes[4] = {1, 2, 3, 4};
        for (int i = 0; i < int(rounds); ++i) {
            if (s_runner->BufferWriteContent(int32_t(buffer), 0, bytes, 4, false, false) < 0) return;
            void* copy = nullptr;
            int32_t length = 0;
            if (!s_runner->BufferGetContent(int32_t(buffer), &copy, &length) || length < 4 ||
                std::memcmp(copy, bytes, 4) != 0)
                return;
            s_runner->Free(copy);
            ++s_bufferRounds;
        }
    });
    return 0;
}

extern "C" double buffer_thread_join()
{
    s_bufferThread.join();
    return s_bufferRounds;
}

extern "C" double iface_missing_buffer(double buffer)
{
    void* copy = nullptr;
    int32_t length = 0;
    const bool got = s_runner->BufferGetContent(int32_t(buffer), &copy, &length);
    const unsigned char byte = 0;
    return (got ? 10 : 0) + s_runner->BufferWriteContent(int32_t(buffer), 0, &byte, 1, false, false);
}

namespace {
std::string s_preGraphics = "<not called>";
}  // namespace

extern "C" void PreGraphicsInitialisation(DllText argument) { s_preGraphics = argument ? argument : "<null>"; }
extern "C" DllText pre_graphics_argument() { return s_preGraphics.c_str(); }

// Two reals and nothing else, for measuring what a call costs.
extern "C" double add2(double a, double b) { return a + b; }

namespace {
int s_starts = 0;
int s_ends = 0;
}  // namespace

// Initialise and finalise functions of the game test: they count, and ext_counts tells.
extern "C" double ext_started() { return ++s_starts; }
extern "C" double ext_ended() { return ++s_ends; }
extern "C" DllText ext_counts()
{
    s_text = std::to_string(s_starts) + "," + std::to_string(s_ends);
    return s_text.c_str();
}
