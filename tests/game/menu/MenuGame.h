#pragma once
// The menu tests' game: the light controller and the input object, the menu object (built with
// whichever page builders exist) unless a test makes its own, and calls made on the menu object
// as its page scripts make them, and one pass of a page script.
#include <string>
#include <vector>

#include "tests/game/GameHarness.h"

namespace menutest {

class MenuGame : public gametest::GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        PlaceLightController();
        Place(obj::input_obj);
        if (placeMenu) Place(obj::menu_obj);
    }
    bool placeMenu = true;
    // The global function called with the menu object as self.
    template <class... A>
    ksl::Value OnMenu(ksl::Frame& c, const char* name, const A&... args)
    {
        ksl::Value out;
        for (auto _ : ksl::With(c, obj::menu_obj)) out = Call(c, name, args...);
        return out;
    }
    // A recorder's calls, each its arguments joined by " ", joined by "|"; emptied.
    static std::string Calls(gametest::Recorder& r)
    {
        std::string out;
        for (const gametest::RecordedCall& call : r.calls) {
            out += out.empty() ? "" : "|";
            for (size_t i = 0; i < call.args.size(); ++i) out += (i ? " " : "") + call.args[i];
        }
        r.calls.clear();
        return out;
    }
    ksl::Value Menu(const char* name) const { return Get(ksl::Value(obj::menu_obj), name); }
    // The input object's verbs of one step: those held and those pressed, the rest off.
    void Verbs(ksl::Frame& c, const std::vector<int>& held, const std::vector<int>& pressed)
    {
        constexpr int kVerbs = 14;
        ksl::Value check = ksl::array_create(c, kVerbs, 0), press = ksl::array_create(c, kVerbs, 0);
        for (int verb : held) check[verb] = 1;
        for (int verb : pressed) press[verb] = 1;
        Set(ksl::Value(obj::input_obj), "check", check);
        Set(ksl::Value(obj::input_obj), "pressed", press);
    }
    // One pass of a page script on the menu object: the input pass or the drawing pass.
    void Pass(ksl::Frame& c, const char* script, bool input)
    {
        Set(ksl::Value(obj::menu_obj), "input_step", input);
        OnMenu(c, script);
    }
    // The page script under test (`layout`) run once: the drawing pass, or the input pass with
    // exactly these verbs pressed.
    const char* layout = nullptr;
    void Pass(ksl::Frame& c, bool input) { Pass(c, layout, input); }
    void Input(ksl::Frame& c, const std::vector<int>& verbs)
    {
        Verbs(c, {}, verbs);
        Pass(c, true);
    }
    // A page's record and one of its lists (2 the buttons, 3 the descriptions).
    ksl::Value Page(int page) const { return ksl::Value(Menu("pages"))[page]; }
    ksl::Value List(int page, int list) const { return Page(page)[list]; }
};

}  // namespace menutest
