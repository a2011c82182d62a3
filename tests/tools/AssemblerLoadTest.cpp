// Assembled code written with the data writer and read back by the loader: the VARI/FUNC
// chains are patched with the bound ids, old words are rewritten to the current ones, string
// constants resolve in STRG.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Code/Code_Main.h"
#include "runner/Code/VMBuffer.h"
#include "runner/Code/Code_Opcodes.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Platform/Console.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Variable/Variable_Builtin.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tools/assembler/Assembler.h"
#include "tools/datawriter/ChunkWriters.h"
#include "tools/datawriter/DataWriter.h"

using namespace datawriter;

namespace {

void NoRoutine(RValue*, CInstance*, CInstance*, int, RValue*) {}
bool NoGetter(CInstance*, int32_t, RValue*) { return true; }

class AssemblerLoadFixture : public LoadLogFixture {
protected:
    void SetUp() override
    {
        LoadLogFixture::SetUp();
        Function_Add("asm_other", NoRoutine, 0, 0);
        Function_Add("asm_builtin", NoRoutine, 0, 0);
        Variable_AddBuiltin("asm_bltn", NoGetter, nullptr);
        m_freeBuiltinVariables = true;
        // The entries here are bound and read back, never run.
        Code_SetBytecodeCheck(false);
    }
    void TearDown() override
    {
        Code_SetBytecodeCheck(true);
        LoadLogFixture::TearDown();
    }

    int32_t Version() const { return m_version; }

    // Assembles the entries (name, text) into a file with two scripts and loads it.
    void Load(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        DataWriter w;
        GameHeaderDesc header;
        header.bytecodeVersion = uint8_t(Version());
        WriteGen8(w, header);
        WriteScpt(w, {{"scr_other", 0, true}, {"scr_hit", 1, true}});
        CodeChunksDesc code;
        assembler::AssembleOptions options;
        options.bytecodeVersion = Version();
        options.stringIndex = assembler::StringPool(w);
        for (const auto& [name, text] : entries) {
            options.name = name;
            assembler::AssembleError error;
            ASSERT_GE(assembler::Assemble(text, options, code, &error), 0) << error.Text();
        }
        m_constant = w.StringIndex("a constant");
        WriteCodeChunks(w, code, Version());
        const std::vector<uint8_t> bytes = w.Finish();
        ASSERT_TRUE(LoadGame_FromMemory(bytes.data(), bytes.size())) << log.text << g_LoadFatal;
        EXPECT_EQ("", g_LoadFatal);
    }
    std::vector<uint32_t> Loaded(uint32_t entry)
    {
        CCode code(entry, 0);
        if (!code.codeBuffer) return {};
        const uint32_t* words = code.codeBuffer->words;
        return std::vector<uint32_t>(words, words + code.codeBuffer->length / 4);
    }
    uint32_t VariableId(const char* name)
    {
        return uint32_t(Version() >= 15 ? Variable_IdForName(name) : Variable_IdForNameLegacy(name));
    }

    int32_t m_version = 17;
    uint32_t m_constant = 0;
};

class AssemblerLoadTest : public AssemblerLoadFixture, public ::testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override
    {
        m_version = GetParam();
        AssemblerLoadFixture::SetUp();
    }
};

constexpr const char* kEvent =
    "push.v self.score\n"        // 0, 1
    "pop.v.v global.lives\n"     // 2, 3
    "push.v self.score[]\n"      // 4, 5
    "call.i scr_hit, 1\n"        // 6, 7
    "set.i.i eq\n"               // 8
    "bf skip\n"                  // 9
    "call.i asm_builtin, 0\n"    // 10, 11
    "skip:\n"
    "push.v builtin.asm_bltn\n"  // 12, 13
    "push.s \"a constant\"\n"    // 14, 15
    "exit.i\n";                  // 16
constexpr const char* kScript =
    "push.v other.score\n"  // 0, 1
    "call.i @scr_hit, 0\n"  // 2, 3
    "ret.v\n";              // 4

TEST_P(AssemblerLoadTest, ChainsArePatchedAndWordsReadAsCurrentBytecode)
{
    Load({{"ksl_Object_obj_a_Create_0", kEvent}, {"ksl_Script_scr_hit", kScript}});
    const std::vector<uint32_t> event = Loaded(0);
    const std::vector<uint32_t> script = Loaded(1);
    ASSERT_EQ(17u, event.size());
    ASSERT_EQ(5u, script.size());

    const uint32_t score = VariableId("score");
    const uint32_t lives = VariableId("lives");
    const uint32_t builtin = uint32_t(Variable_FindBuiltin("asm_bltn"));
    EXPECT_GE(score, uint32_t(VARIABLE_FIRST_USER_ID));
    EXPECT_NE(score, lives);
    struct Operand {
        const std::vector<uint32_t>* words;
        size_t at;
        uint32_t expected;
    };
    const Operand operands[] = {
        {&event, 1, 0xA0000000u | score},
        {&event, 3, 0xA0000000u | lives},
        {&event, 5, 0x20000000u | score},
        {&event, 7, uint32_t(FUNCTION_SCRIPT_BASE + 1)},
        {&event, 11, 1u},
        {&event, 13, 0xA0000000u | builtin},
        {&event, 15, m_constant},
        {&script, 1, 0xA0000000u | score},
        {&script, 3, uint32_t(FUNCTION_SCRIPT_BASE + 1)},
    };
    for (const Operand& o : operands) {
        SCOPED_TRACE(testing::Message() << (o.words == &event ? "event" : "script") << " word " << o.at);
        EXPECT_EQ(o.expected, (*o.words)[o.at]);
    }
    EXPECT_STREQ("a constant", LoadGame_String(m_constant));

    // Whatever the version, the loaded instruction words are the current ones.
    CodeChunksDesc current;
    assembler::AssembleOptions options;
    options.stringIndex = [](const std::string&) { return 0u; };
    ASSERT_EQ(0, assembler::Assemble(kEvent, options, current, nullptr));
    for (size_t at : {0, 2, 4, 6, 8, 9, 10, 12, 14, 16}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(current.code[0].words[at], event[at]);
    }
    EXPECT_EQ(0xB8000003u, event[9]);
}

INSTANTIATE_TEST_SUITE_P(Versions, AssemblerLoadTest, ::testing::Values(14, 17),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return "Version" + std::to_string(info.param);
                         });

// The five push opcodes, encoded and bound through the loader.
TEST_F(AssemblerLoadFixture, EachPushOpcodeLoadsWithItsVariable)
{
    Load({{"ksl_Script_scr_hit",
           "pushloc.v tmp\n"        // 0, 1
           "pushglb.v lives\n"      // 2, 3
           "pushbltn.v asm_bltn\n"  // 4, 5
           "pushi.e -7\n"           // 6
           "push.v self.score\n"    // 7, 8
           "ret.v\n"}});
    const std::vector<uint32_t> words = Loaded(0);
    ASSERT_EQ(10u, words.size());
    struct Case {
        const char* form;
        size_t at;
        VMOpcode opcode;
        uint32_t word;
        const char* variable;  // null: no operand
    };
    const Case cases[] = {
        {"pushloc", 0, VM_OP_PUSH_LOCAL, 0xC105FFF9u, "tmp"},
        {"pushglb", 2, VM_OP_PUSH_GLOBAL, 0xC205FFFBu, "lives"},
        {"pushbltn", 4, VM_OP_PUSH_BUILTIN, 0xC305FFFAu, "asm_bltn"},
        {"pushi", 6, VM_OP_PUSH_IMMEDIATE, 0x840FFFF9u, nullptr},
        {"push", 7, VM_OP_PUSH, 0xC005FFFFu, "score"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(c.word, words[c.at]);
        EXPECT_EQ(c.opcode, VM_WordOpcode(words[c.at]));
        if (c.variable) {
            const uint32_t id = std::string(c.variable) == "asm_bltn" ? uint32_t(Variable_FindBuiltin(c.variable))
                                                                       : VariableId(c.variable);
            EXPECT_EQ(0xA0000000u | id, words[c.at + 1]);
        }
    }
    EXPECT_EQ(-7, VM_WordLow16(words[6]));
    EXPECT_EQ(1u, LoadGame_VariableCounts().maxLocals);
    EXPECT_EQ(1u, LoadGame_VariableCounts().globalCount);
}

}  // namespace
