// A text element as the game draws one every frame: `lettering` of a 200-character text found in
// the element cache, then its draw, its model built before timing; against the runner's
// draw_text of the same text in the same run of the shipped game on the null device
// ("vs_draw_text", our CPU time over draw_text's; goal: 1 or less). "hit_blocks" counts the heap
// blocks one cache hit takes (goal: the key text's only). The setter chain a game repeats every
// frame with unchanged values, against as many get_z calls ("vs_get_z", goal: 2 or less, and
// "chain_blocks" none). The block counts mean what they say with the memory pools off (a build
// with PRISMVALE_NO_POOLS defined and no sanitizer): there the key's string is two blocks, its
// record and its bytes, so a hit counts 2; with the pools on, blocks cut from pool pages count
// nothing. The box queries of a clean element, get_bbox and get_width, against a 14-member
// struct literal made through the runtime ("vs_struct", goal: 1.5 or less).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/AllocationCount.h"
#include "bench/game/GameBench.h"
#include "bench/game/ShippedScene.h"
#include "game/ksl/ksl.h"
#include "runner/Code/MethodCall.h"
#include "runner/VM/CompiledRuntime.h"
#include "runner/Graphics/VertexBuilder.h"
#include "runner/Variable/Variable_Names.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(lettering)

namespace {

using gamebench::RunnerSession;

ksl::CompiledGame s_game;
CompiledCodeDescriptor* GameCode() { return &s_game.descriptor; }

// Letters and spaces, 200 in all.
std::string Text()
{
    std::string text;
    const char* const words[] = {"Clear", "four", "lines", "at", "once", "for", "a", "bonus"};
    for (int i = 0; text.size() < 200; ++i) text += std::string(words[i % 8]) + " ";
    return text.substr(0, 200);
}

// Each iteration is a frame of its own: the vertex batches go out and their memory is reused
// as in a running game, rather than growing for as long as the loop runs.
void NextFrame()
{
    VertexBuilder_Flush();
    VertexBuilder_NextFrame();
}

gamebench::ShippedScene& SharedScene()
{
    return gamebench::ParkedSceneOf<gamebench::ShippedScene>(&s_game, &s_game, GameCode, RunnerSession::Device::Null);
}

void BM_TextElementDraw(benchmark::State& state)
{
    gamebench::ShippedScene& scene = SharedScene();
    if (!scene.error.empty()) return state.SkipWithError(scene.error.c_str());
    CInstance* const self = scene.controller;
    Value text = Text();
    RValue* textPointer[] = {&text.v};
    const Value x = 10, y = 20;
    Value drawArgs[] = {x, y};
    RValue* drawPointers[] = {&drawArgs[0].v, &drawArgs[1].v};
    const int32_t drawId = Variable_GetSlotForName("draw");

    Value element, ignored;
    const auto frame = [&] {
        ksl_Script_lettering(self, self, &element.v, 1, textPointer);
        const Value draw = ksl::MemberRef(element.object(), drawId);
        VM_CallMethod(reinterpret_cast<CInstance*>(element.object()), self, &ignored.v, 2, &draw.v, drawPointers);
        NextFrame();
    };
    // The first frame makes the element and its model.
    frame();
    if (!Value(ksl::MemberRef(element.object(), Variable_GetSlotForName("__model"))).isObject())
        return state.SkipWithError("the element has no model");

    AllocationCount_Start();
    ksl_Script_lettering(self, self, &element.v, 1, textPointer);
    const int64_t hitBlocks = AllocationCount_Stop();

    const double elementStart = ThreadSeconds();
    for (auto _ : state) frame();
    const double elementSeconds = ThreadSeconds() - elementStart;

    const BuiltinRoutine drawText = gamebench::BuiltinNamed("draw_text");
    RValue args[] = {x.v, y.v, text.v};
    const double textStart = ThreadSeconds();
    for (int64_t i = 0; i < state.iterations(); ++i) {
        drawText(&ignored.v, self, self, 3, args);
        NextFrame();
    }
    const double textSeconds = ThreadSeconds() - textStart;
    state.counters["draw_text_us"] = textSeconds * 1e6 / double(state.iterations());
    state.counters["vs_draw_text"] = elementSeconds / textSeconds;
    state.counters["hit_blocks"] = double(hitBlocks);
}
BENCHMARK(BM_TextElementDraw)->Unit(benchmark::kMicrosecond);

// A setter of the element with its arguments, called as the game's code calls it.
struct MethodCall {
    int32_t slot = 0;
    std::vector<Value> args = {};
    std::vector<RValue*> pointers = {};
    MethodCall(const char* name, std::vector<Value> given) : slot(Variable_GetSlotForName(name)), args(std::move(given))
    {
        for (Value& arg : args) pointers.push_back(&arg.v);
    }
    void operator()(const Value& element, CInstance* other, Value& result)
    {
        const Value method = ksl::MemberRef(element.object(), slot);
        VM_CallMethod(reinterpret_cast<CInstance*>(element.object()), other, &result.v, int(args.size()), &method.v,
                      pointers.data());
    }
};

// The element of the text, as the game's lettering call answers it.
Value TextElement(CInstance* self)
{
    Value text = Text(), element;
    RValue* textPointer[] = {&text.v};
    ksl_Script_lettering(self, self, &element.v, 1, textPointer);
    return element;
}

void BM_TextElementSetterChain(benchmark::State& state)
{
    gamebench::ShippedScene& scene = SharedScene();
    if (!scene.error.empty()) return state.SkipWithError(scene.error.c_str());
    CInstance* const self = scene.controller;
    const Value element = TextElement(self);
    Value ignored;
    MethodCall chain[] = {{"starting_format", {Value(), Value(255)}},
                          {"align", {Value(1), Value(1)}},
                          {"wrap", {Value(200)}},
                          {"padding", {Value(4), Value(4), Value(4), Value(4)}},
                          {"line_spacing", {Value(1)}},
                          {"blend", {Value(65535), Value(0.5)}},
                          {"origin", {Value(10), Value(0)}},
                          {"transform", {Value(2), Value(2), Value(0)}}};
    const auto setters = [&] {
        for (MethodCall& call : chain) call(element, self, ignored);
    };
    setters();

    AllocationCount_Start();
    setters();
    const int64_t chainBlocks = AllocationCount_Stop();

    const double chainStart = ThreadSeconds();
    for (auto _ : state) setters();
    const double chainSeconds = ThreadSeconds() - chainStart;

    MethodCall getZ{"get_z", {}};
    const int64_t calls = state.iterations() * int64_t(std::size(chain));
    const double zStart = ThreadSeconds();
    for (int64_t i = 0; i < calls; ++i) getZ(element, self, ignored);
    const double zSeconds = ThreadSeconds() - zStart;
    state.counters["vs_get_z"] = chainSeconds / zSeconds;
    state.counters["chain_blocks"] = double(chainBlocks);
}
BENCHMARK(BM_TextElementSetterChain)->Unit(benchmark::kMicrosecond);

}  // namespace

// The game's own 14-member struct constructor, the one the element's box answers with.
KSL_DECLARE_CONSTRUCTOR(lettering_element_bbox)

// The struct literal a script would write, its members from the arguments.
KSL_SCRIPT(textbench_literal)
{
    return lettering_element_bbox(c, c.arg(0), c.arg(1), c.arg(2), c.arg(3), c.arg(4), c.arg(5), c.arg(6), c.arg(7),
                                  c.arg(8), c.arg(9), c.arg(10), c.arg(11), c.arg(12), c.arg(13));
}

namespace {

void BM_TextElementBox(benchmark::State& state)
{
    gamebench::ShippedScene& scene = SharedScene();
    if (!scene.error.empty()) return state.SkipWithError(scene.error.c_str());
    CInstance* const self = scene.controller;
    const Value element = TextElement(self);
    Value ignored;
    MethodCall box{"get_bbox", {Value(10), Value(20)}};
    MethodCall width{"get_width", {}};
    box(element, self, ignored);
    if (!Value(ksl::MemberRef(element.object(), Variable_GetSlotForName("__model"))).isObject())
        return state.SkipWithError("the element has no model");

    const double boxStart = ThreadSeconds();
    for (auto _ : state) {
        box(element, self, ignored);
        width(element, self, ignored);
    }
    const double boxSeconds = ThreadSeconds() - boxStart;

    Value values[14];
    RValue* pointers[14];
    for (int i = 0; i < 14; ++i) {
        values[i] = i;
        pointers[i] = &values[i].v;
    }
    const double literalStart = ThreadSeconds();
    for (int64_t i = 0; i < state.iterations(); ++i) ksl_Script_textbench_literal(self, self, &ignored.v, 14, pointers);
    const double literalSeconds = ThreadSeconds() - literalStart;
    state.counters["vs_struct"] = boxSeconds / literalSeconds;
}
BENCHMARK(BM_TextElementBox)->Unit(benchmark::kMicrosecond);

}  // namespace
