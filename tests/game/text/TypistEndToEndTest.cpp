// A typist drawing a text element in a running game: the element made by the library's script
// holds an event the typist runs when its reveal reaches it, and the window head the standard text
// shader receives moves one character a frame to the end of the page.
#include <string>
#include <vector>

#include "tests/game/text/ElementGame.h"
#include "tests/game/text/SyntheticFont.h"
#include "tests/game/text/TextModels.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(lettering_font_set_default)
KSL_DECLARE_SCRIPT(lettering_typists_add_event)
KSL_VAR(draw)
KSL_VAR(typisttest_e2e_typist)

namespace {

constexpr int kFrames = 14;
const char kText[] = "Hello[ding] world";
std::vector<std::string> s_e2e;

}  // namespace

KSL_SCRIPT(typisttest_e2e_ding)
{
    s_e2e.push_back("ding at " + c.arg(2).str());
    return {};
}

KSL_OBJECT_EVENT(typisttest_e2e_obj, Draw, 0)
{
    if (!bool(ksl::variable_global_exists(c, "typisttest_e2e_typist"))) return;
    const Value typist = c.global()[v::typisttest_e2e_typist];
    if (typist.isUndefined()) return;
    s_e2e.push_back("draw");
    ksl::callMember(c, lettering_entry(c, kText), v::draw, 10, 20, typist);
}

namespace {

class TypistEndToEnd : public elementtest::ElementGame {};

TEST_F(TypistEndToEnd, AnElementTypesItselfOutAndRunsItsEventOnce)
{
    s_e2e.clear();
    frameMicros = 16666;
    Place(AddObject("typisttest_e2e_obj"));
    double state = 0;
    int count = 0;
    // Hooks run before the frame's Draw: the typist draws from frame 2, at a whole frame a tick.
    Run(kFrames + 2, [&](ksl::Frame& c, int frame) {
        if (frame == 2) {
            std::vector<texttest::SyntheticGlyph> glyphs;
            for (const char* p = "Helo wrd"; *p; ++p) glyphs.push_back({*p, 8, 12, 9, 0});
            texttest::MakeFont(c, {"typist", glyphs});
            lettering_font_set_default(c, "typist");
            lettering_typists_add_event(c, "ding", c.method(ksl_Script_typisttest_e2e_ding));
            const Value typist = Call(c, "lettering_typist");
            Method(c, typist, "in", 1, 0);
            c.global()[v::typisttest_e2e_typist] = typist;
            Record();
        }
        if (frame == kFrames + 2) {
            const Value model = Method(c, lettering_entry(c, kText), "__get_model", true);
            count = Value(Member(Value(Method(c, model, "__get_page_array"))[0], "__character_count")).i32();
            state = Method(c, Value(c.global()[v::typisttest_e2e_typist]), "get_state").real();
            c.global()[v::typisttest_e2e_typist] = Value();
        }
    });
    std::vector<std::string> heads;
    for (const std::string& line : ShaderLog()) {
        const std::string prefix = "u_fTypewriterWindowArray [ ";
        if (line.rfind(prefix, 0) == 0) heads.push_back(line.substr(prefix.size(), line.find(',') - prefix.size()));
    }
    std::vector<std::string> expected;
    for (int i = 1; i <= kFrames; ++i) expected.push_back(std::to_string(std::min(i, count)));
    EXPECT_GE(count, 11);
    EXPECT_EQ(heads, expected);
    std::vector<std::string> seen;
    for (int i = 1; i <= kFrames; ++i) {
        seen.push_back("draw");
        if (i == 6) seen.push_back("ding at 5");
    }
    EXPECT_EQ(s_e2e, seen);
    EXPECT_EQ(state, 1);
}

}  // namespace
