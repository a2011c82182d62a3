// Whole programs through the loader and the interpreter, each against its known answer, in both
// loops.
#include <gtest/gtest.h>

#include <string>

#include "tests/Code/VMPrograms.h"
#include "tests/Code/VMTestUtil.h"

namespace {

class VMProgramsTest : public VMFixture {};

TEST_F(VMProgramsTest, ProgramsGiveTheirAnswers)
{
    std::vector<VMScript> scripts;
    for (const VMProgram& p : VMPrograms({BuiltinIndexByName("@@NewObject@@")}))
        scripts.push_back({p.name, p.source, p.argumentWord});
    ASSERT_TRUE(Load(scripts));
    std::string ab;
    for (int i = 0; i < 100; ++i) ab += "ab";
    CInstance* instance = MakeInstance(0);
    const struct {
        const char* name;
        double n;
        std::string expected;
        CInstance* self = nullptr;
    } cases[] = {
        {"fib", 20, "6765"},          {"nested", 100, "24502500"}, {"strings", 100, ab},
        {"arrays", 1000, "499500"},   {"structs", 100, "9900"},    {"methods", 100, "9900"},
        {"count", 1000, "1000"},      {"arrays", 0, "0"},          {"count_literal", 0, "1000000"},
        {"globals", 100, "4950"},     {"instances", 100, "4950", instance},
        {"count_x", 1000, "1000", instance}, {"sum_y", 100, "4950", instance},
        {"sum_acc", 100, "4950", instance},
    };
    instance->x = 7.0f;
    instance->y = 8.0f;
    const int32_t id = instance->id;
    for (bool debug : {false, true}) {
        VM_SetForceDebugLoop(debug);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (debug ? " (debug loop)" : ""));
            EXPECT_EQ(TextOf(Run(c.name, {N(c.n)}, c.self).v), c.expected);
        }
    }
    // Locals named x, y and id are the script's own: the instance the script ran on keeps its own.
    EXPECT_EQ(instance->x, 7.0f);
    EXPECT_EQ(instance->y, 8.0f);
    EXPECT_EQ(instance->id, id);
}

}  // namespace
