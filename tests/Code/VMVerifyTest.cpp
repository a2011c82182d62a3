// Damaged bytecode is refused at load, naming the code entry and the offset, before any of it
// runs: each case is a sound program from the writer with one instruction word changed. Run
// unchecked, the first five would read or free what the stack never held.
#include <cstring>

#include "tests/Code/VMTestUtil.h"

namespace {

class VMVerifyTest : public VMFixture {
protected:
    // The file of one script "f" with the first word equal to from changed to to.
    std::vector<uint8_t> Damaged(const std::string& source, uint32_t from, uint32_t to)
    {
        std::vector<uint8_t> file = Build({{"f", source}});
        for (size_t at = 0; at + 4 <= file.size(); at += 4) {
            uint32_t word;
            std::memcpy(&word, &file[at], 4);
            if (word != from) continue;
            std::memcpy(&file[at], &to, 4);
            return file;
        }
        ADD_FAILURE() << "no word " << std::hex << from;
        return {};
    }
    static std::string Id(const char* builtin) { return std::to_string(BuiltinIndexByName(builtin)); }
};

TEST_F(VMVerifyTest, DamagedCodeIsALoadErrorNamingTheEntryAndOffset)
{
    const std::string hook = Id("@@try_hook@@");
    const struct Case {
        const char* what;
        std::string source;
        uint32_t from, to;
        const char* reason;
    } cases[] = {
        {"a built-in call takes more arguments than were pushed",
         "pushi.e 1\nconv.i.v\ncall.i vm_log, 1\npopz.v\nexit.i\n", 0xD9020001u, 0xD9020003u,
         "code ksl_Script_f at 8: the stack does not hold what the instruction takes"},
        {"a return takes a value that was never pushed", "pushi.e 5\nconv.i.v\nret.v\n", 0x07520000u, 0x9E020000u,
         "code ksl_Script_f at 8: the stack does not hold what the instruction takes"},
        {"a conversion names an unknown type", "pushi.e 5\nconv.i.v\nret.v\n", 0x07520000u, 0x07A20000u,
         "code ksl_Script_f at 4: an unknown type"},
        {"a try block catches outside the code",
         "pushi.e -1\nconv.i.v\npushi.e 36\nconv.i.v\ncall.i " + hook + ", 2\npopz.v\nexit.i\npopz.v\nexit.i\n",
         0x840F0024u, 0x840F7FFFu, "code ksl_Script_f at 16: a try target that is no instruction"},
        {"a division reads a number as a string", "push.d 6\npush.d 3\ndiv.d.d\nconv.d.v\nret.v\n", 0x09000000u,
         0x09060000u, "code ksl_Script_f at 24: the stack does not hold what the instruction takes"},
        {"a branch lands inside an operand", "b end\npush.i 7\npopz.i\nend: exit.i\n", 0xB6000004u, 0xB6000002u,
         "code ksl_Script_f at 0: control goes to no instruction of the code"},
        {"a branch leaves the code", "b end\npush.i 7\npopz.i\nend: exit.i\n", 0xB6000004u, 0xB67FFFFEu,
         "code ksl_Script_f at 0: control goes to no instruction of the code"},
        {"paths meet with different stacks", "push.v arg.0\nconv.v.b\nbf skip\npushi.e 1\npopz.i\nskip: exit.i\n",
         0x9E020000u, 0x840F0002u, "code ksl_Script_f at 20: paths meet with different stacks"},
        {"the last instruction's operand lies past the end", "pushi.e 1\npopz.i\nexit.i\n", 0x9D020000u,
         0xC0020000u, "code ksl_Script_f at 8: an instruction runs past the end"},
        {"a constant push without its operand", "push.i 7\npopz.i\nexit.i\n", 0xC0020000u, 0x80020000u,
         "code ksl_Script_f at 0: an instruction without its operand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = Damaged(c.source, c.from, c.to);
        ASSERT_FALSE(file.empty());
        if (LoadGame_FromMemory(file.data(), file.size())) {
            ADD_FAILURE() << "loaded";
            FatalOf("f");
        } else {
            EXPECT_EQ("Data file damaged: " + std::string(c.reason), LoadGame_FailureReason());
        }
        RunnerFreeGame();
    }
}

}  // namespace

namespace {

// Fewer arguments than a built-in's row names is no damage: the code loads, the built-in is
// handed the count pushed and raises its own error, which game code can catch; one that reads an
// argument it was not given finds undefined there.
TEST_F(VMVerifyTest, ABuiltinGivenFewerArgumentsRaisesItsOwnErrorAtRunTime)
{
    const struct Case {
        const char* builtin;
        std::string source;
        const char* error;
    } cases[] = {
        {"array_set",
         "pushi.e 0\nconv.i.v\npushi.e 1\nconv.i.v\ncall.i array_create, 1\ncall.i array_set, 2\npopz.v\nexit.i\n",
         "array_set :: takes 3 arguments"},
        {"array_equals", "pushi.e 1\nconv.i.v\ncall.i array_equals, 1\npopz.v\nexit.i\n",
         "array_equals :: takes 2 arguments"},
        {"weak_ref_create", "call.i weak_ref_create, 0\npopz.v\nexit.i\n",
         "incorrect number of arguments to weak_ref_create"},
        {"abs", "call.i abs, 0\npopz.v\nexit.i\n", "abs argument 1 incorrect type (undefined) expecting a Number (QBGR)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builtin);
        ASSERT_TRUE(Load({{"f", c.source}})) << LoadGame_FailureReason();
        EXPECT_EQ(ScriptErrorOf("f"), c.error);
        RunnerFreeGame();
    }
}

}  // namespace
