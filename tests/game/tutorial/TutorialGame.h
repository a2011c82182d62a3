#pragma once
// What the tutorial tests share: the light controller, the event manager and an input object
// whose verb states the test sets; the text library's element, the control names and the sound
// and sprite built-ins replaced by recorders; helpers to make boxes and elements and to read a
// box's phase.
#include <string>
#include <vector>

#include "runner/Code/MethodCall.h"
#include "runner/VM/CompiledRuntime.h"
#include "tests/game/GameHarness.h"

namespace gametest {

// What the text elements were asked, in order: "lettering(markup)", "blend(colour alpha)",
// "align(h)", "draw(x y)".
extern std::vector<std::string> g_tutorialText;
// How often a test listener of "tutorial_box_stop" was called.
extern int g_tutorialStops;

class TutorialGame : public GameHarness {
protected:
    void SetUp() override;

    // The stubs of the text library and the control names ("key<verb>", "[icon<verb>]"), and
    // the test's listener of "tutorial_box_stop" under the instance (when given).
    void Prepare(ksl::Frame& c, const ksl::Value& stopListener = ksl::Value());
    // `new` of the global constructor with the arguments.
    template <class... A>
    ksl::Value Make(ksl::Frame& c, const char* global, const A&... a)
    {
        return ksl::CallNamed<"@@NewKSLObject@@">(c, GlobalValue(c, global), a...);
    }
    static ksl::Value GlobalValue(ksl::Frame& c, const char* global);
    // target.name(args...), with target as self.
    template <class... A>
    ksl::Value Method(ksl::Frame& c, const ksl::Value& target, const char* name, const A&... a)
    {
        ksl::Value args[] = {ksl::Value(), ksl::Value(a)...};
        RValue* pointers[sizeof...(A) + 1];
        for (size_t i = 0; i < sizeof...(A); ++i) pointers[i] = &args[i + 1].v;
        const ksl::Value callee = Get(target, name);
        ksl::Value result;
        VM_CallMethod(reinterpret_cast<CInstance*>(target.object()), c.selfInstance(), &result.v, int(sizeof...(A)),
                      &callee.v, pointers);
        return result;
    }
    // "off", "to_on", "on" or "to_off": the box's current phase.
    std::string Phase(const ksl::Value& box) const;
    void Press(int verb, bool down) const;
    void SetMode(int mode) const { Set(ksl::Value(obj::input_obj), "mode", mode); }
    void SetParticles(ksl::Frame& c, bool on) const;
    // The recorded calls of a recorder as "arg arg ...", then cleared.
    static std::vector<std::string> Take(Recorder& r);

    Recorder* sounds = nullptr;
    Recorder* sprites = nullptr;
    Recorder* bursts = nullptr;
};

}  // namespace gametest
