// The breakpoint table over a word array standing for bytecode: slots, held-off application
// and restoring the words.
#include <gtest/gtest.h>

#include <vector>

#include "runner/VM/VM_Breakpoints.h"

namespace {

// Checks the breakpoint functions against a plain array of words, so no bytecode has to be loaded.
// The table is shared by the whole process and keeps addresses into the array, so each test must
// leave it empty before the array goes. Adding records a word, applying overwrites it and
// restoring puts it back.
class VMBreakpointsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        words.assign(300, 0);
        // Each word differs, so one restored to the wrong place would show; index 3 holds 0x1003.
        for (size_t i = 0; i < words.size(); ++i) words[i] = uint32_t(0x1000 + i);
    }
    void TearDown() override
    {
        // Restoring comes before clearing because the saved words live in the slots.
        VM_RestoreBreakpointWords();
        VM_ClearBreakpoints();
        VM_SetBreakpointsSuspended(false);
    }
    std::vector<uint32_t> words;
};

TEST_F(VMBreakpointsTest, AnAddressTakesOneSlotWithItsFirstCondition)
{
    const uint8_t first[] = {1, 2}, second[] = {9};
    VM_AddBreakpoint(&words[3], 2, first);
    // The repeated address is ignored: size 2 and bytes 1, 2 stay.
    VM_AddBreakpoint(&words[3], 1, second);
    EXPECT_EQ(1, VM_BreakpointCount());
    const BreakpointSlot* slot = VM_FindBreakpoint(&words[3]);
    ASSERT_NE(nullptr, slot);
    ASSERT_EQ(2, slot->conditionSize);
    EXPECT_EQ(2, slot->condition[1]);
    EXPECT_EQ(0x1003u, slot->savedWord);
    // Unconditional: no condition bytes.
    VM_AddBreakpoint(&words[4], 0, nullptr);
    EXPECT_EQ(nullptr, VM_FindBreakpoint(&words[4])->condition);
}

TEST_F(VMBreakpointsTest, TheLastSlotStaysFree)
{
    // One address more than fits: words[255] comes last and is dropped without displacing an
    // earlier one.
    for (size_t i = 0; i < 256; ++i) VM_AddBreakpoint(&words[i], 0, nullptr);
    EXPECT_EQ(VM_BREAKPOINT_USABLE, VM_BreakpointCount());
    EXPECT_EQ(nullptr, VM_FindBreakpoint(&words[255]));
    VM_RemoveBreakpoint(&words[0]);
    VM_AddBreakpoint(&words[255], 0, nullptr);
    EXPECT_NE(nullptr, VM_FindBreakpoint(&words[255]));
}

TEST_F(VMBreakpointsTest, ApplyWritesBreakWordsRestorePutsTheInstructionsBack)
{
    VM_AddBreakpoint(&words[1], 0, nullptr);
    VM_AddBreakpoint(&words[2], 0, nullptr);
    VM_ApplyBreakpoints();
    EXPECT_EQ(VM_BREAK_WORD, words[1]);
    EXPECT_EQ(VM_BREAK_WORD, words[2]);
    EXPECT_EQ(0x1000u, words[0]);
    VM_RestoreBreakpointWords();
    EXPECT_EQ(0x1001u, words[1]);
    EXPECT_EQ(0x1002u, words[2]);

    // Held off, nothing is written; removing leaves the word as it stands.
    VM_SetBreakpointsSuspended(true);
    VM_ApplyBreakpoints();
    EXPECT_EQ(0x1001u, words[1]);
    VM_SetBreakpointsSuspended(false);
    VM_ApplyBreakpoints();
    // The saved word goes with the slot, so the later restore reaches only words[2].
    VM_RemoveBreakpoint(&words[1]);
    EXPECT_EQ(VM_BREAK_WORD, words[1]);
    // An address without a breakpoint changes nothing.
    VM_RemoveBreakpoint(&words[50]);
    EXPECT_EQ(1, VM_BreakpointCount());
    VM_RestoreBreakpointWords();
    EXPECT_EQ(0x1002u, words[2]);
    VM_ClearBreakpoints();
    EXPECT_EQ(0, VM_BreakpointCount());
    // Stand back in the real word for the tear-down's restore.
    words[1] = 0x1001;
}

TEST_F(VMBreakpointsTest, OnlyInstructionStartsOfLoadedCodeCount)
{
    // A readable word is not enough; this array was never loaded as code.
    EXPECT_FALSE(VM_IsInstructionAddress(&words[0]));
    EXPECT_FALSE(VM_IsInstructionAddress(nullptr));
}

}  // namespace
