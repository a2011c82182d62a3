// Bytecode as text lines: address and byte columns, mnemonics with their type suffixes, and
// each kind of operand.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runner/Code/VMBuffer.h"
#include "runner/VM/VM_Breakpoints.h"
#include "runner/Code/Code_Opcodes.h"
#include "runner/Debug/Debug_Disassemble.h"
#include "tests/Code/VMTestUtil.h"
#include "tests/TestSupport/CaptureConsole.h"

namespace {

class DebugDisassembleTest : public VMFixture {
protected:
    // The line of the instruction at the offset, without its address column.
    std::string Line(const std::vector<uint32_t>& words, int32_t offset, int32_t* next = nullptr)
    {
        CaptureConsole console;
        const int32_t after =
            VM_DisassembleInstruction("test", reinterpret_cast<const uint8_t*>(words.data()), offset, &console);
        if (next) *next = after;
        EXPECT_EQ('[', console.text[0]);
        return console.text.substr(console.text.find("] ") + 2);
    }
};

std::string LittleEndianHex(uint32_t w)
{
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF, w >> 24);
    return text;
}

TEST_F(DebugDisassembleTest, GoldenLines)
{
    const auto log = uint32_t(BuiltinIndexByName("vm_log"));
    const char* table[] = {"first", "second", "third", ""};
    const DebugStringTable saved = Debug_StringTable;
    Debug_StringTable = {table, 4};
    struct Case {
        std::vector<uint32_t> words;
        int32_t offset;
        std::string line;
    } cases[] = {
        // Bytes padded to column 36, the operand to 46; push.i shows its immediate.
        {{0x840F0005}, 0, "00000000 : 05000f84                 push.i.e  5\n"},
        {{0x840FFFFF}, 0, "00000000 : ffff0f84                 push.i.e  -1\n"},
        {{0xC0020000, 123456}, 0, "00000000 : 000002c040e20100         push.i    123456\n"},
        // A call of a built-in id names the built-in.
        {{0, 0xD9020001, log}, 4,
         "00000004 : 010002d9" + LittleEndianHex(log) + "         call.i    vm_log\n"},
        // A branch back prints a target below its own offset.
        {{0, 0, 0xB6000000 | (uint32_t(-2) & 0x7FFFFF)}, 8, "00000008 : feff7fb6                 b         0x00000000\n"},
        {{0xC0040000, 1}, 0, "00000000 : 000004c001000000         push.b    true\n"},
        {{0xC0040000, 0}, 0, "00000000 : 000004c000000000         push.b    false\n"},
        // The watch's table; an empty entry prints as an empty text.
        {{0xC0070000, 1}, 0, "00000000 : 000007c001000000         push.ds    \"second\"\n"},
        {{0xC0070000, 3}, 0, "00000000 : 000007c003000000         push.ds    \"\"\n"},
        {{0xFFFFFFFF}, 0, "00000000 : ffffffff                 chkindex  -1\n"},
        {{0xFFFFFFFC}, 0, "00000000 : fcffffff                 pushac    -4\n"},
        {{0xFFFF0005}, 0, "00000000 : 0500ffff                 break     5\n"},
        {{0x01000000}, 0, "00000000 : 00000001                 unknown.d.d\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.line, Line(c.words, c.offset));
    }
    Debug_StringTable = saved;
}

TEST_F(DebugDisassembleTest, OperandSizesStepWholeInstructions)
{
    struct Case {
        uint8_t type;
        uint32_t size;
    } cases[] = {{0, 8}, {3, 8}, {1, 4}, {2, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 0}, {9, 0}, {15, 0}};
    for (const Case& c : cases) EXPECT_EQ(c.size, VM_OperandSize(c.type)) << int(c.type);
    int32_t next = 0;
    Line({0xC0070000, 3, 0x840F0001}, 0, &next);
    EXPECT_EQ(8, next);
    // A whole buffer: one line per instruction, and none for an operand cut off by the end.
    std::vector<uint32_t> words = {0x840F0001, 0xC0020000, 7, 0xC0000000};
    VMBuffer buffer;
    buffer.words = words.data();
    buffer.length = int32_t(words.size() * 4);
    CaptureConsole console;
    VM_Disassemble("test", &buffer, &console);
    buffer.words = nullptr;
    size_t lines = 0;
    for (char ch : console.text) lines += ch == '\n';
    EXPECT_EQ(2u, lines) << console.text;
}

// The interpreter's flag: a code goes to the release console before it runs.
TEST_F(DebugDisassembleTest, TheDisassembleFlagListsCodeBeforeItRuns)
{
    ASSERT_TRUE(Load({{"main", "pushi.e 7\nconv.i.v\ncall.i vm_log, 1\npopz.v\nexit.i\n"}}));
    VM_SetDisassemble(true);
    Run("main");
    VM_SetDisassemble(false);
    const size_t listed = log.text.find("00000000 : 07000f84                 push.i.e  7\n");
    EXPECT_NE(std::string::npos, listed) << log.text;
    EXPECT_NE(std::string::npos, log.text.find("call.i    vm_log\n", listed));
    EXPECT_EQ((std::vector<std::string>{"7"}), VMTestLog());
    log.text.clear();
    Run("main");
    EXPECT_EQ(std::string::npos, log.text.find("push.i.e"));
}

}  // namespace
