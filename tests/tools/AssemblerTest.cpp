// The bytecode assembler: the words of each mnemonic, labels, the old numbering, errors, and
// the names it lists for the VARI/FUNC chains and the string table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Code/Code_Opcodes.h"
#include "tools/assembler/Assembler.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"

using namespace assembler;
using datawriter::CodeChunksDesc;

namespace {

// The words of one entry, or the error text.
std::vector<uint32_t> Words(const std::string& source, int32_t version = 17, std::string* failure = nullptr)
{
    CodeChunksDesc desc;
    AssembleOptions options;
    options.bytecodeVersion = version;
    options.name = "ksl_Script_test";
    options.stringIndex = [](const std::string& text) { return uint32_t(text.size()) + 40; };
    options.constants = {{"obj_player", 3}};
    AssembleError error;
    if (Assemble(source, options, desc, &error) < 0) {
        if (failure) *failure = error.Text();
        else ADD_FAILURE() << source << ": " << error.Text();
        return {};
    }
    return desc.code.at(0).words;
}

using W = std::vector<uint32_t>;

TEST(AssemblerTest, EachMnemonicEncodesItsWords)
{
    struct Case {
        const char* source;
        W words;
    };
    const Case cases[] = {
        // push with each operand type; the value follows the word, low word first.
        {"push.d 1.5", {0xC0000000u, 0u, 0x3FF80000u}},
        {"push.f 0.5", {0xC0010000u, 0x3F000000u}},
        {"push.i -1", {0xC0020000u, 0xFFFFFFFFu}},
        {"push.i obj_player", {0xC0020000u, 3u}},
        {"push.l 0x100000002", {0xC0030000u, 2u, 1u}},
        {"push.b true", {0xC0040000u, 1u}},
        {"push.s \"abc\"", {0xC0060000u, 43u}},
        {"push.ds 9", {0xC0070000u, 9u}},
        {"push.u", {0xC0090000u}},
        {"push.e -2", {0xC00FFFFEu}},
        // Variable operands: id, no-index bit 31, scope-in-word bit 29, instance-id bit 30,
        // reference bit 28.
        {"push.v self.100001", {0xC005FFFFu, 0xA0000000u | 100001u}},
        {"push.v 100001", {0xC005FFFFu, 0xA0000000u | 100001u}},
        {"push.v global.100002[]", {0xC005FFFBu, 0x20000000u | 100002u}},
        {"push.v stack.100002", {0xC0050000u, 0x80000000u | 100002u}},
        {"push.v obj_player.100002", {0xC0050003u, 0xA0000000u | 100002u}},
        {"push.v 100005.100002", {0xC0050005u, 0xE0000000u | 100002u}},
        {"push.v self.100001[&]", {0xC005FFFFu, 0x30000000u | 100001u}},
        {"push.v local.100001&", {0xC005FFF9u, 0xB0000000u | 100001u}},
        {"push.v static.7", {0xC005FFF0u, 0xA0000007u}},
        {"push.v arg.0x102", {0xC005FFF3u, 0xA0000102u}},
        {"pushv.v other", {0x8005FFFEu}},
        // The dedicated push opcodes.
        {"pushloc.v 100003", {0xC105FFF9u, 0xA0000000u | 100003u}},
        {"pushglb.v 100004", {0xC205FFFBu, 0xA0000000u | 100004u}},
        {"pushbltn.v 12", {0xC305FFFAu, 0xA000000Cu}},
        {"pushbltn 12", {0xC305FFFAu, 0xA000000Cu}},
        {"pushi.e 300", {0x840F012Cu}},
        {"pushi -5", {0x840FFFFBu}},
        // pop: first type the layout, second the value's type.
        {"pop.v.i self.100001", {0x4525FFFFu, 0xA0000000u | 100001u}},
        {"pop.i.v other.100001", {0x4552FFFEu, 0xA0000000u | 100001u}},
        {"pop.v.~ self.100001", {0x4585FFFFu, 0xA0000000u | 100001u}},
        {"pop.e.v 2, -1", {0x455FFF02u}},
        {"popv.v.v self", {0x0555FFFFu}},
        {"dup.i 0", {0x86020000u}},
        {"dup.v 1, 2", {0x86059001u}},
        {"conv.i.v", {0x07520000u}},
        {"conv.v.b 1", {0x07450100u}},
        {"mul.i.i", {0x08220000u}},
        {"div.d.d", {0x09000000u}},
        {"rem.i.i", {0x0A220000u}},
        {"mod.d.d", {0x0B000000u}},
        {"add.s.s", {0x0C660000u}},
        {"add.v.v 1", {0x0C550100u}},
        {"sub.i.d", {0x0D020000u}},
        {"and.b.b", {0x0E440000u}},
        {"or.b.b", {0x0F440000u}},
        {"xor.i.i 2", {0x10220200u}},
        {"neg.d", {0x11000000u}},
        {"not.b 2", {0x12040200u}},
        {"shl.i.i", {0x13220000u}},
        {"shr.i.i unsigned", {0x14228000u}},
        {"set.i.i eq", {0x15220300u}},
        {"set.d.d 2", {0x15000200u}},
        {"set.v.v in", {0x15550B00u}},
        {"set.v.v strict_ne", {0x15550F00u}},
        {"b 8\nexit", {0xB6000002u, 0x9D020000u}},
        {"exit\nbt -4", {0x9D020000u, 0xB77FFFFFu}},
        {"bf 0", {0xB8000000u}},
        {"call.i 100001, 2", {0xD9020002u, 100001u}},
        // A constant is a number; "@" makes it a function name, bound at load (0 until then).
        {"call.i obj_player, 0", {0xD9020000u, 3u}},
        {"call.i @obj_player, 0", {0xD9020000u, 0u}},
        {"callv.v 3", {0x99050003u}},
        {"callv 0", {0x99050000u}},
        {"pushenv 4", {0xBA000001u}},
        {"pushenv 4, struct", {0xBA800001u}},
        {"exit\npopenv -4", {0x9D020000u, 0xBB7FFFFFu}},
        {"popenv exit", {0xBBF00000u}},
        {"ret.v", {0x9C050000u}},
        {"ret.e", {0x9C0F0000u}},
        {"exit", {0x9D020000u}},
        {"popz.v", {0x9E050000u}},
        {"break 0", {0xFF0F0000u}},
        {"chkindex", {0xFF0FFFFFu}},
        {"pushaf.e", {0xFF0FFFFEu}},
        {"popaf", {0xFF0FFFFDu}},
        {"pushac", {0xFF0FFFFCu}},
        {"setowner", {0xFF0FFFFBu}},
        {"isstaticok", {0xFF0FFFFAu}},
        {"setstatic", {0xFF0FFFF9u}},
        {"savearef", {0xFF0FFFF8u}},
        {"restorearef", {0xFF0FFFF7u}},
        {"isnullval", {0xFF0FFFF6u}},
        {"break.i -11, 77", {0xFF02FFF5u, 77u}},
        // Comments, blank text and several instructions.
        {"  ; nothing\n\npush.e 1 ; one\n  popz.e", {0xC00F0001u, 0x9E0F0000u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(c.words, Words(c.source));
    }
}

// "push.i", "push.l" and "push.b" are opcodes of their own; as type suffixes of push the same
// letters mean int32, int64 and bool, so each form is spelt apart.
TEST(AssemblerTest, PushOpcodesAndPushTypesAreSpeltApart)
{
    struct Case {
        const char* source;
        VMOpcode opcode;
        uint8_t type;
    };
    const Case cases[] = {
        {"push.i 1", VM_OP_PUSH, VM_TYPE_INT32},          {"pushi.e 1", VM_OP_PUSH_IMMEDIATE, VM_TYPE_INT16},
        {"push.l 1", VM_OP_PUSH, VM_TYPE_INT64},          {"pushloc.v x", VM_OP_PUSH_LOCAL, VM_TYPE_VARIABLE},
        {"push.b 1", VM_OP_PUSH, VM_TYPE_BOOL},           {"pushbltn.v x", VM_OP_PUSH_BUILTIN, VM_TYPE_VARIABLE},
        {"pushglb.v x", VM_OP_PUSH_GLOBAL, VM_TYPE_VARIABLE}, {"push.v x", VM_OP_PUSH, VM_TYPE_VARIABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const W words = Words(c.source);
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(c.opcode, VM_WordOpcode(words[0]));
        EXPECT_EQ(c.type, VM_WordType1(words[0]));
        EXPECT_EQ(VM_InstructionSize(words[0]), words.size() * 4);
    }
    std::string failure;
    EXPECT_TRUE(Words("push.g 1", 17, &failure).empty());
    EXPECT_EQ("line 1: unknown type suffix '.g'", failure);
}

TEST(AssemblerTest, BranchesReachTheirLabels)
{
    const W words = Words(
        "start:\n"
        "  push.e 1\n"           // 0
        "  bt end\n"             // 1
        "  b start\n"            // 2
        "end: pushenv done, struct\n"  // 3
        "  popenv end\n"         // 4
        "done:\n"
        "  popenv exit\n"        // 5
        "  bf done\n");          // 6
    EXPECT_EQ((W{0xC00F0001u, 0xB7000002u, 0xB67FFFFEu, 0xBA800002u, 0xBB7FFFFFu, 0xBBF00000u, 0xB87FFFFFu}), words);
    // Operand words count in the distance.
    EXPECT_EQ((W{0xB6000004u, 0xC0000000u, 0u, 0u, 0x9D020000u}), Words("b over\npush.d 0\nover: exit"));
}

TEST(AssemblerTest, OldBytecodeUsesTheOldNumbering)
{
    struct Case {
        const char* source;
        W words;
    };
    const Case cases[] = {
        {"push.i 7", {0xC0020000u, 7u}},
        {"pop.v.i self.100001", {0x4125FFFFu, 0xA0000000u | 100001u}},
        {"dup.i 0", {0x82020000u}},
        {"conv.i.v", {0x03520000u}},
        {"shr.i.i", {0x10220000u}},
        {"set.i.i lt", {0x11220000u}},
        {"set.d.d gt", {0x16000000u}},
        {"b 0", {0xB7000000u}},
        {"call.i 100001, 1", {0xDA020001u, 100001u}},
        {"popenv exit", {0xBCF00000u}},
        {"exit.i", {0x9E020000u}},
        {"chkindex", {0xFF0FFFFFu}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const W old = Words(c.source, 14);
        EXPECT_EQ(c.words, old);
        // The loader's rewrite gives back the current words.
        const W current = Words(c.source, 17);
        ASSERT_EQ(current.size(), old.size());
        EXPECT_EQ(current[0], VM_WordFromOld(old[0]));
    }
    for (const char* source : {"pushi.e 1", "pushloc.v x", "pushglb.v x", "pushbltn.v x", "popz.v", "set.v.v script_lt"}) {
        SCOPED_TRACE(source);
        std::string failure;
        EXPECT_TRUE(Words(source, 14, &failure).empty());
        EXPECT_EQ("line 1: this instruction has no form before bytecode version 15", failure);
    }
}

TEST(AssemblerTest, ErrorsNameTheLineAndTheReason)
{
    struct Case {
        const char* source;
        int32_t version;
        const char* error;
    };
    const Case cases[] = {
        {"push.e 1\nfrob.i 1", 17, "line 2: unknown opcode 'frob'"},
        {"push 1", 17, "line 1: push needs a type suffix"},
        {"pop.v self.x", 17, "line 1: pop needs two type suffixes"},
        {"push.i.i 1", 17, "line 1: push takes one type suffix"},
        {"b.i 0", 17, "line 1: b takes no type suffix"},
        {"push.q 1", 17, "line 1: unknown type suffix '.q'"},
        {"push.e 1\n\n  b nowhere", 17, "line 3: undefined label 'nowhere'"},
        {"exit\n1x: exit", 17, "line 2: bad label name '1x'"},
        {"a: exit\na: exit", 17, "line 2: label 'a' is defined twice"},
        {"push.i 1, 2", 17, "line 1: push takes 1 operand, not 2"},
        {"push.i", 17, "line 1: push takes 1 operand, not 0"},
        {"push.i x1", 17, "line 1: unknown name 'x1'"},
        {"push.i 1.5", 17, "line 1: bad int32 '1.5'"},
        {"push.i 2147483648", 17, "line 1: int32 2147483648 is out of range"},
        {"push.d one", 17, "line 1: bad double 'one'"},
        {"push.b 2", 17, "line 1: bool 2 is out of range (0 to 1)"},
        {"pushi.e 40000", 17, "line 1: int16 40000 is out of range (-32768 to 32767)"},
        {"pushi.i 4", 17, "line 1: pushi takes the .e type"},
        {"push.s abc", 17, "line 1: a string constant is written in double quotes"},
        {"push.s \"abc", 17, "line 1: unterminated string literal"},
        {"push.s \"a\\qb\"", 17, "line 1: unknown escape \\q"},
        {"push.s \"a\\x00\"", 17, "line 1: \\x takes two hexadecimal digits, not 00"},
        {"push.s \"a\\xZ1b\"", 17, "line 1: \\x takes two hexadecimal digits, not Z1"},
        {"push.s \"a\\x4\"", 17, "line 1: \\x takes two hexadecimal digits, not 4"},
        {"push.s \"a\\x\"", 17, "line 1: \\x takes two hexadecimal digits, not the end of the string"},
        {"pop.d.i self.x", 17, "line 1: pop's first type is .v, .i or .e"},
        {"push.v self.x y", 17, "line 1: bad variable 'self.x y'"},
        {"push.v nowhere.x", 17, "line 1: unknown name 'nowhere'"},
        {"push.v 40000.x", 17, "line 1: scope 40000 is neither an index nor an instance id"},
        {"pushloc.v self.x", 17, "line 1: the scope of this push is fixed; write the variable name alone"},
        {"pushv.v stack", 17, "line 1: pushv names its scope in the instruction"},
        {"dup.i 1, 16", 17, "line 1: entries passed 16 is out of range (0 to 15)"},
        {"pop.e.v (i, q), 0", 17, "line 1: 'q' is no stack entry type"},
        {"set.i.i around", 17, "line 1: unknown comparison 'around'"},
        {"add.i.i 16", 17, "line 1: mode 16 is out of range (0 to 15)"},
        {"add.i.i unsigned", 17, "line 1: unknown name 'unsigned'"},
        {"call.i f", 17, "line 1: call takes 2 operands, not 1"},
        {"call.v f, 1", 17, "line 1: call takes the .i type (callv calls a value)"},
        {"pushenv x, y", 17, "line 1: pushenv's second operand can only be 'struct'"},
        {"b 6", 17, "line 1: bad branch target '6'"},
        {"b 0x1000000", 17, "line 1: bad branch target '0x1000000'"},
        {"b 12\nexit", 17, "line 1: branch target 12 lies outside the code"},
        {"exit\npopenv -8", 17, "line 2: branch target -8 lies outside the code"},
        {"b 8\npush.i 7", 17, "line 1: branch target 8 is inside an instruction"},
        {"break", 17, "line 1: break needs its sub-operation number"},
        {"ret.v 1", 17, "line 1: ret takes 0 operands, not 1"},
        {"push.u 1", 17, "line 1: push takes 0 operands, not 1"},
        {"push.i 1,", 17, "line 1: empty operand"},
        {"push.ds 1", 14, "line 1: the .ds type carries no operand before bytecode version 15"},
        {"push.v self.x[&]", 14, "line 1: array references of named variables need bytecode version 15 or later"},
        {"exit", 18, "line 0: bytecode version 18 is not written (7 to 17)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::string failure;
        EXPECT_TRUE(Words(c.source, c.version, &failure).empty());
        EXPECT_EQ(c.error, failure);
    }
}

TEST(AssemblerTest, AFailedEntryLeavesTheDescriptionAlone)
{
    CodeChunksDesc desc;
    AssembleOptions options;
    options.name = "a";
    ASSERT_EQ(0, Assemble("push.v self.score\ncall.i scr_a, 0\npushloc.v tmp", options, desc, nullptr));
    const CodeChunksDesc before = desc;
    AssembleError error;
    options.name = "b";
    EXPECT_EQ(-1, Assemble("push.v self.score\npush.v self.lives\ncall.i scr_b, 0\nbogus", options, desc, &error));
    EXPECT_EQ(4, error.line);
    EXPECT_EQ(before.code.size(), desc.code.size());
    EXPECT_EQ(before.variables.size(), desc.variables.size());
    EXPECT_EQ(before.variables[0].refs.size(), desc.variables[0].refs.size());
    EXPECT_EQ(before.functions.size(), desc.functions.size());
    EXPECT_EQ(before.codeLocals.size(), desc.codeLocals.size());
    EXPECT_EQ(before.maxLocals, desc.maxLocals);
}

TEST(AssemblerTest, NamesAreListedForTheChainsAndTheStringTable)
{
    CodeChunksDesc desc;
    datawriter::DataWriter writer;
    const uint32_t firstPooled = writer.StringIndex("already pooled");
    AssembleOptions options;
    options.stringIndex = StringPool(writer);
    options.name = "ksl_Object_obj_a_Create_0";
    options.argumentWord = 2;
    ASSERT_EQ(0, Assemble("push.v self.score\n"            // 0, 1
                          "pushglb.v lives\n"              // 2, 3
                          "pop.v.v local.tmp\n"            // 4, 5
                          "pushloc.v tmp\n"                // 6, 7
                          "pushloc.v tmp2\n"               // 8, 9
                          "push.v builtin.x\n"             // 10, 11
                          "call.i scr_hit, 1\n"            // 12, 13
                          "push.i @scr_other\n"            // 14, 15
                          "push.s \"hello\\n\"\n"          // 16, 17
                          "push.s \"already pooled\"\n",   // 18, 19
                          options, desc, nullptr));
    options.name = "ksl_Script_scr_hit";
    ASSERT_EQ(1, Assemble("call.i @scr_hit, 0\npop.v.v global.lives\npush.v other.score\npush.s \"hello\\n\"",
                          options, desc, nullptr));

    struct Expected {
        const char* name;
        int32_t kind;
        std::vector<std::pair<uint32_t, uint32_t>> refs;
    };
    const Expected variables[] = {
        {"score", VM_SCOPE_SELF, {{0, 0}, {1, 4}}},
        {"lives", VM_SCOPE_GLOBAL, {{0, 2}, {1, 2}}},
        {"tmp", VM_SCOPE_LOCAL, {{0, 4}, {0, 6}}},
        {"tmp2", VM_SCOPE_LOCAL, {{0, 8}}},
        {"x", VM_SCOPE_BUILTIN, {{0, 10}}},
    };
    ASSERT_EQ(std::size(variables), desc.variables.size());
    for (size_t i = 0; i < std::size(variables); ++i) {
        SCOPED_TRACE(variables[i].name);
        EXPECT_EQ(variables[i].name, desc.variables[i].name);
        EXPECT_EQ(variables[i].kind, desc.variables[i].instanceKind);
        ASSERT_EQ(variables[i].refs.size(), desc.variables[i].refs.size());
        for (size_t k = 0; k < variables[i].refs.size(); ++k) {
            EXPECT_EQ(variables[i].refs[k].first, desc.variables[i].refs[k].code);
            EXPECT_EQ(variables[i].refs[k].second, desc.variables[i].refs[k].word);
        }
    }
    EXPECT_EQ(VM_SCOPE_BUILTIN, desc.variables[4].storedId);
    EXPECT_EQ(1, desc.variables[3].storedId);

    ASSERT_EQ(2u, desc.functions.size());
    EXPECT_EQ("scr_hit", desc.functions[0].name);
    ASSERT_EQ(2u, desc.functions[0].refs.size());
    EXPECT_EQ(12u, desc.functions[0].refs[0].word);
    EXPECT_EQ(1u, desc.functions[0].refs[1].code);
    EXPECT_EQ(0u, desc.functions[0].refs[1].word);
    EXPECT_EQ("scr_other", desc.functions[1].name);
    EXPECT_EQ(14u, desc.functions[1].refs.at(0).word);

    // String constants take their place in the writer's pool; a repeated text shares it.
    const W& words = desc.code[0].words;
    EXPECT_EQ(firstPooled, words[19]);
    EXPECT_EQ(writer.StringIndex("hello\n"), words[17]);
    EXPECT_NE(firstPooled, words[17]);
    EXPECT_EQ(words[17], desc.code[1].words.back());

    EXPECT_EQ(2u, desc.code[0].localsCount);
    EXPECT_EQ(0u, desc.code[1].localsCount);
    EXPECT_EQ(2u, desc.code[0].argumentWord);
    ASSERT_EQ(1u, desc.codeLocals.size());
    EXPECT_EQ("ksl_Object_obj_a_Create_0", desc.codeLocals[0].codeName);
    EXPECT_EQ((std::vector<std::pair<uint32_t, std::string>>{{0, "tmp"}, {1, "tmp2"}}), desc.codeLocals[0].locals);
    EXPECT_EQ(2u, desc.maxLocals);
    EXPECT_EQ(1u, desc.globalCount);
    EXPECT_EQ(1u, desc.instanceCount);
}

TEST(AssemblerTest, StackDistancesCountStringsPointerWide)
{
    // pop.e moves an entry D words up the stack; D given as entry types adds their widths.
    const uint32_t stringUnits = uint32_t(sizeof(void*) / 4);
    EXPECT_EQ(2u, stringUnits);
    struct Case {
        const char* source;
        uint8_t d;
        uint8_t s;
    };
    const Case cases[] = {
        {"pop.e.v (s), 0", uint8_t(stringUnits), 0},
        {"pop.e.i (i, s, v), (i)", uint8_t(1 + stringUnits + 4), 1},
        {"pop.e.d (d, l, b, f, e), -2", 2 + 2 + 1 + 1 + 1, 0xFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const W words = Words(c.source);
        ASSERT_EQ(1u, words.size());
        EXPECT_EQ(c.d, words[0] & 0xFF);
        EXPECT_EQ(c.s, (words[0] >> 8) & 0xFF);
        EXPECT_EQ(VM_TYPE_INT16, VM_WordType1(words[0]));
    }
    EXPECT_EQ(VM_STRING_ENTRY_SIZE, VM_StackEntrySize(VM_TYPE_STRING));
}

}  // namespace
