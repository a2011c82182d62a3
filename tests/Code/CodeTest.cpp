/*
 * Checks how CCode entries are built from a table of compiled routines or from a bytecode chunk,
 * how they run, and how they sit in the global list and slot table. It also covers VMBuffer table
 * sharing and the ScriptFrame chain. The routines in the table only record their calls in g_calls,
 * where a test reads who ran with which self and other. An entry takes its data when constructed,
 * so a test sets the table or bytecode before making a CCode. These sources are global, so the
 * fixture resets them around each test.
 */
#include "runner/Code/Code_Main.h"

#include <gtest/gtest.h>

#include <vector>

#include "runner/Code/ScriptFrame.h"
#include "runner/Code/VMBuffer.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/Script/DataBytes.h"
#include "tests/TestSupport/CaptureConsole.h"

namespace {
// One recorded call. An argc of -1 marks an event routine, whose signature has no arguments, and
// so differs from a script run with 0 arguments.
struct Call {
    const char* what;
    CInstance* self;
    CInstance* other;
    int argc;
    RValue** args;
};
std::vector<Call> g_calls;

// Writes the result without checking the pointer, so running a script with a null result works
// only if the runner passes storage of its own.
RValue* ScriptBody(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args)
{
    g_calls.push_back({"script", self, other, argc, args});
    *result = RValue_Real(7);
    return result;
}

void EventBody(CInstance* self, CInstance* other) { g_calls.push_back({"event", self, other, -1, nullptr}); }

// Erases a routine's signature so that scripts and events fit in one table column. The pointer
// must be cast back to its true type before it is called, which is why the signature derived from
// the name has to be right.
template <class F>
void (*Generic(F f))()
{
    return reinterpret_cast<void (*)()>(f);
}

// Tests pick entries by position: 0 is a script, 1 a global script and 2 an event. The last three
// probe the prefix match: two names stop one letter short of a script prefix, and one has the full
// prefix with no underscore after it.
CodeTableEntry g_table[] = {
    {"ksl_Script_alpha", Generic(ScriptBody), nullptr},
    {"ksl_GlobalScript_boot", Generic(ScriptBody), nullptr},
    {"ksl_Object_obj_Step_0", Generic(EventBody), nullptr},
    {"ksl_Scrip", Generic(EventBody), nullptr},
    {"ksl_ScriptNoSeparator", Generic(ScriptBody), nullptr},
    {"ksl_GlobalScrip", Generic(EventBody), nullptr},
};
constexpr int32_t kTableCount = int32_t(sizeof g_table / sizeof g_table[0]);

// Made-up addresses that serve only as identities to compare. Nothing may dereference them.
CInstance* const kSelf = reinterpret_cast<CInstance*>(0x1000);
CInstance* const kOther = reinterpret_cast<CInstance*>(0x2000);

class CodeEntries : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        Code_SetCompiled(nullptr, 0);
        Code_ClearBytecode();
        // One test closes the gate and leaves it closed, so it has to be reopened here or later
        // tests would run nothing.
        g_CodeRunEnabled = true;
        g_calls.clear();
    }
};

TEST_F(CodeEntries, CompiledEntriesTakeTheScriptSignatureByTheirNamesPrefix)
{
    Code_SetCompiled(g_table, kTableCount);
    // 1 stands for the script signature and 0 for the event signature. The fifth entry gets 1
    // although no separator follows its prefix.
    const int32_t expected[] = {1, 1, 0, 0, 1, 0};
    for (int32_t i = 0; i < kTableCount; ++i) {
        CCode code(uint32_t(i), 0);
        EXPECT_EQ(code.signatureOrStart, expected[i]) << g_table[i].name;
        EXPECT_EQ(code.compiledEntry, &g_table[i]);
        EXPECT_STREQ(code.name, g_table[i].name);
        EXPECT_EQ(code.kind, 1);
        EXPECT_EQ(code.codeBuffer, nullptr);
    }
}

TEST_F(CodeEntries, RunCallsEachRoutineWithItsSignature)
{
    Code_SetCompiled(g_table, kTableCount);
    CCode script(0, 0);
    CCode event(2, 0);
    Value result;
    EXPECT_TRUE(Code_Run(kSelf, kOther, &script, &result.v, 0));
    EXPECT_EQ(result.v.val, 7);
    // Self and other are swapped compared with the first run, so the second record proves that
    // they are passed on in order.
    EXPECT_TRUE(Code_RunChecked(kOther, kSelf, &event, &result.v, 0));
    // A script run for no result still gets somewhere to put one.
    EXPECT_TRUE(Code_RunOrError(kSelf, kSelf, &script, nullptr, 0));

    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_STREQ(g_calls[0].what, "script");
    EXPECT_EQ(g_calls[0].self, kSelf);
    EXPECT_EQ(g_calls[0].other, kOther);
    EXPECT_EQ(g_calls[0].argc, 0);
    EXPECT_EQ(g_calls[0].args, nullptr);
    EXPECT_STREQ(g_calls[1].what, "event");
    EXPECT_EQ(g_calls[1].self, kOther);
    EXPECT_EQ(g_calls[1].other, kSelf);
    EXPECT_STREQ(g_calls[2].what, "script");
}

TEST_F(CodeEntries, WithTheRunGateOffNothingRunsAndRunStillAnswersTrue)
{
    Code_SetCompiled(g_table, kTableCount);
    CCode script(0, 0);
    CCode event(2, 0);
    g_CodeRunEnabled = false;
    Value result;
    EXPECT_TRUE(Code_Run(kSelf, kOther, &script, &result.v, 0));
    EXPECT_TRUE(Code_Run(kSelf, kOther, &event, &result.v, 0));
    EXPECT_TRUE(g_calls.empty());
    // Had the script run, the result would be the real number 7.
    EXPECT_EQ(RValue_GetKind(&result.v), KIND_UNDEFINED);
    EXPECT_TRUE(Code_Run(kSelf, kOther, nullptr, &result.v, 0));
}

TEST_F(CodeEntries, Bit31OfTheIndexIsAFlagAndIndicesBeyondTheTableGetNoRoutine)
{
    Code_SetCompiled(g_table, kTableCount);
    // 0x80000001 splits into index 1 and flags 0x80000000, and the routine is looked up by the
    // stripped index.
    CCode constructor(0x80000000u | 1u, 0);
    EXPECT_EQ(constructor.index, 1);
    EXPECT_EQ(constructor.flags, 0x80000000u);
    EXPECT_EQ(constructor.compiledEntry, &g_table[1]);

    // The table's last valid index is 5, so 6 is the first one beyond it. Such an entry can still
    // be run: the answer is true and nothing is called.
    CCode beyond(uint32_t(kTableCount), 0);
    EXPECT_EQ(beyond.compiledEntry, nullptr);
    EXPECT_EQ(beyond.name, nullptr);
    EXPECT_TRUE(Code_Run(kSelf, kOther, &beyond, nullptr, 0));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(CodeEntries, EntriesJoinTheListNewestFirstAndLeaveItWhenDestroyed)
{
    // The list is global and may already hold entries, so counts are compared with this starting
    // value.
    const int32_t before = g_CodeListCount;
    CCode* a = new CCode(0, 0);
    CCode* b = new CCode(0, 0);
    CCode* c = new CCode(0, 0);
    EXPECT_EQ(g_CodeList, c);
    EXPECT_EQ(c->next, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(g_CodeListCount, before + 3);
    // Removing the middle entry must join its neighbours in both directions, while removing the
    // head below must move g_CodeList on and clear the new head's prev.
    delete b;
    EXPECT_EQ(c->next, a);
    EXPECT_EQ(a->prev, c);
    delete c;
    EXPECT_EQ(g_CodeList, a);
    EXPECT_EQ(a->prev, nullptr);
    delete a;
    EXPECT_EQ(g_CodeListCount, before);

    // Shutdown frees the oldest first: the tail leaves and the rest stays linked.
    CCode* older = g_CodeList;
    CCode* first = new CCode(0, 0);
    CCode* second = new CCode(0, 0);
    CCode* third = new CCode(0, 0);
    delete first;
    EXPECT_EQ(second->next, older);
    EXPECT_EQ(third->next, second);
    delete second;
    EXPECT_EQ(g_CodeList, third);
    delete third;
    EXPECT_EQ(g_CodeListCount, before);
}

TEST_F(CodeEntries, AddAppendsSlotsAndGetAnswersNullOutsideTheTable)
{
    // Without compiled code or bytecode every slot is empty.
    const int32_t first = Code_Add(4, 0);
    EXPECT_EQ(first, Code_Count() - 1);
    // The slot exists but is empty, so a null from Code_Get does not tell an empty slot from an
    // index outside the table.
    EXPECT_EQ(Code_Get(first), nullptr);

    Code_SetCompiled(g_table, kTableCount);
    // Index -1 reserves an empty slot even while a compiled table is set, and it still uses up a
    // slot number.
    const int32_t none = Code_Add(-1, 0);
    const int32_t made = Code_Add(2, 0);
    EXPECT_EQ(none, first + 1);
    EXPECT_EQ(made, first + 2);
    EXPECT_EQ(Code_Get(none), nullptr);
    ASSERT_NE(Code_Get(made), nullptr);
    EXPECT_EQ(Code_Get(made)->compiledEntry, &g_table[2]);
    EXPECT_EQ(Code_Get(Code_Count()), nullptr);
    EXPECT_EQ(Code_Get(-1), nullptr);

    // Growth keeps the slots already handed out.
    for (int i = 0; i < 40; ++i) Code_Add(-1, 0);
    EXPECT_EQ(Code_Get(made)->compiledEntry, &g_table[2]);
}

// A CODE chunk of one entry at the given version, with its bytecode in the file.
struct CodeFile {
    DataBytes file;
    // Offsets from the start of the file rather than pointers, so they stay right while bytes are
    // still being appended.
    uint32_t entry = 0;
    uint32_t body = 0;
    uint32_t words = 0;

    // From version 15 the header is 20 bytes: name offset, byte length, two halves, relative
    // offset and start. The relative offset counts from its own position, so with the header at E
    // the field lies at E + 12, the words at E + 20, and it holds 8. Older versions have only the
    // name and length, with the words at E + 8.
    CodeFile(int32_t version, uint16_t locals, uint16_t argumentWord, uint32_t start)
    {
        const uint32_t name = file.String("ksl_Object_obj_Create_0");
        file.Align4();
        entry = file.Word(name);
        file.Word(16);
        if (version >= 15) {
            file.Half(locals);
            file.Half(argumentWord);
            const uint32_t relative = file.Word(0);
            file.Word(start);
            words = file.Here();
            file.SetWord(relative, words - relative);
        } else {
            words = file.Here();
        }
        for (uint32_t w : {0x11u, 0x22u, 0x33u, 0x44u}) file.Word(w);
        // The chunk body comes last in the file: a count of 1, then the offset of the single
        // entry.
        body = file.Word(1);
        file.Word(entry);
    }
    // Entries point straight into these bytes, so the CodeFile must outlive them and must not grow
    // after this call.
    bool Set(int32_t version)
    {
        return Code_SetBytecode(file.Data(), file.Size(), file.Data() + body, file.Size() - body, version);
    }
};

TEST_F(CodeEntries, BytecodeEntriesReadTheirHeaderByVersion)
{
    // In 0xA002 the low bits give 2 arguments and the top three bits, 101, give flags 5. The
    // buffer keeps the word whole.
    CodeFile v15(15, 3, 0xA002, 8);
    ASSERT_TRUE(v15.Set(15));
    {
        // The block destroys these entries while v15 is still the current data file. Buffers treat
        // words outside that file as their own to free.
        CCode code(0, 0);
        ASSERT_NE(code.codeBuffer, nullptr);
        EXPECT_STREQ(code.name, "ksl_Object_obj_Create_0");
        EXPECT_EQ(code.codeBuffer->length, 16);
        EXPECT_EQ(code.codeBuffer->words, reinterpret_cast<uint32_t*>(v15.file.Data() + v15.words));
        EXPECT_EQ(code.codeBuffer->localsCount, 3);
        EXPECT_EQ(code.codeBuffer->argumentWord, 0xA002);
        EXPECT_EQ(code.localsCount, 3);
        EXPECT_EQ(code.argumentCount, 2);
        EXPECT_EQ(code.flags, 5u);
        EXPECT_EQ(code.signatureOrStart, 8);
        EXPECT_EQ(code.compiledEntry, nullptr);
        CCode beyond(1, 0);
        EXPECT_EQ(beyond.codeBuffer, nullptr);
        EXPECT_EQ(beyond.name, nullptr);
    }

    CodeFile v14(14, 0, 0, 0);
    ASSERT_TRUE(v14.Set(14));
    CCode old(0, 0);
    ASSERT_NE(old.codeBuffer, nullptr);
    EXPECT_EQ(old.codeBuffer->words, reinterpret_cast<uint32_t*>(v14.file.Data() + v14.entry + 8));
    EXPECT_EQ(old.codeBuffer->words[0], 0x11u);
    EXPECT_EQ(old.localsCount, 0);
    EXPECT_EQ(old.argumentCount, 0);
    EXPECT_EQ(old.signatureOrStart, 0);
}

TEST_F(CodeEntries, BytecodeEntriesOutsideTheFileAreRefused)
{
    struct Case {
        const char* what;
        int32_t version;
        void (*spoil)(CodeFile&);
    };
    // Each case spoils one thing in a file that would otherwise load. A count of 3 needs 16 bytes
    // where the body has 8; a header 8 bytes before the end lacks room for its 20; 0xFFFFF000 is
    // -4096 as a signed offset; an offset of 2 puts the words at E + 14, which is not a multiple
    // of 4.
    const Case cases[] = {
        {"count beyond the body", 15, [](CodeFile& f) { f.file.SetWord(f.body, 3); }},
        {"entry header past the end", 15, [](CodeFile& f) { f.file.SetWord(f.body + 4, uint32_t(f.file.Size() - 8)); }},
        {"name past the end", 15, [](CodeFile& f) { f.file.SetWord(f.entry, uint32_t(f.file.Size())); }},
        {"name without its zero", 15,
         [](CodeFile& f) {
             // The name is then the last byte of the file, with no room for a terminator.
             f.file.bytes.push_back('x');
             f.file.SetWord(f.entry, uint32_t(f.file.Size() - 1));
         }},
        {"bytecode past the end", 15, [](CodeFile& f) { f.file.SetWord(f.entry + 4, 4096); }},
        {"length not in words", 15, [](CodeFile& f) { f.file.SetWord(f.entry + 4, 15); }},
        {"bytecode before the file", 15, [](CodeFile& f) { f.file.SetWord(f.entry + 12, 0xFFFFF000u); }},
        {"misaligned bytecode", 15, [](CodeFile& f) { f.file.SetWord(f.entry + 12, 2); }},
        {"start past the end", 15, [](CodeFile& f) { f.file.SetWord(f.entry + 16, 0x10000); }},
        {"old bytecode past the end", 14, [](CodeFile& f) { f.file.SetWord(f.entry + 4, 4096); }},
    };
    CaptureConsole log;
    tagIConsole* const saved = g_ReleaseLog;
    g_ReleaseLog = &log;
    for (const Case& c : cases) {
        CodeFile f(c.version, 0, 0, 0);
        c.spoil(f);
        // Cleared for each case, so the message checked below comes from this refusal and not from
        // an earlier one.
        log.text.clear();
        EXPECT_FALSE(f.Set(c.version)) << c.what;
        EXPECT_FALSE(Code_HasBytecode()) << c.what;
        EXPECT_NE(log.text, "") << c.what;
    }
    // The log is a local object, so the global must stop pointing to it before the test returns.
    g_ReleaseLog = saved;
    // Three bytes cannot even hold the entry count.
    CodeFile shortBody(15, 0, 0, 0);
    EXPECT_FALSE(Code_SetBytecode(shortBody.file.Data(), shortBody.file.Size(), shortBody.file.Data() + shortBody.body,
                                  3, 15));
}

TEST_F(CodeEntries, AZeroEntryOffsetIsAnEntryWithoutBytecode)
{
    CodeFile f(15, 0, 0, 0);
    // This word is the entry's offset. Zero is accepted and gives an empty entry, unlike an offset
    // that points outside the file.
    f.file.SetWord(f.body + 4, 0);
    ASSERT_TRUE(f.Set(15));
    CCode code(0, 0);
    EXPECT_EQ(code.codeBuffer, nullptr);
    EXPECT_EQ(code.name, nullptr);
}

TEST_F(CodeEntries, BuffersOverTheSameWordsShareTheFirstBuffersTables)
{
    CodeFile f(15, 0, 0, 0);
    ASSERT_TRUE(f.Set(15));
    uint32_t* words = reinterpret_cast<uint32_t*>(f.file.Data() + f.words);
    EXPECT_TRUE(Code_IsInDataFile(words));
    // The end is exclusive: the address just past the last byte is not in the file.
    EXPECT_FALSE(Code_IsInDataFile(f.file.Data() + f.file.Size()));

    VMBuffer* first = new VMBuffer();
    VMBuffer* second = new VMBuffer();
    first->words = second->words = words;
    first->handlers = static_cast<VMHandler*>(MEM_ALLOC(5 * sizeof(VMHandler)));
    first->wordMap = static_cast<int32_t*>(MEM_ALLOC(5 * sizeof(int32_t)));
    EXPECT_EQ(VMBuffer_FindByCode(words), nullptr);
    EXPECT_TRUE(VMBuffer_EnterShared(first));
    // The words are already registered to the first buffer, so the second is turned away and has
    // to borrow the tables.
    EXPECT_FALSE(VMBuffer_EnterShared(second));
    EXPECT_EQ(VMBuffer_FindByCode(words), first);
    // From here both buffers hold the same pointers. The borrower has to be deleted before the
    // owner, or it would be left with freed tables.
    second->handlers = first->handlers;
    second->wordMap = first->wordMap;

    // The sharer only forgets the tables; the owner frees them, and neither frees words that
    // lie in the data file.
    delete second;
    EXPECT_EQ(VMBuffer_FindByCode(words), first);
    delete first;
    EXPECT_EQ(VMBuffer_FindByCode(words), nullptr);

    // Words made outside the data file belong to the buffer.
    VMBuffer* own = new VMBuffer();
    own->words = static_cast<uint32_t*>(MEM_ALLOC(16));
    delete own;
}

TEST(ScriptFrames, PushAndPopKeepTheChainInnermostFirst)
{
    // The chain may not be empty when the test starts, so the walk stops at this frame and the
    // last check expects it back.
    ScriptFrame* const saved = g_ScriptFrameHead;
    ScriptFrame outer, middle, inner;
    ScriptFrame_Push(&outer, "ksl_Script_outer", -1);
    ScriptFrame_Push(&middle, "ksl_Script_middle", 7);
    ScriptFrame_Push(&inner, "ksl_Object_obj_Step_0", 12);

    std::vector<std::pair<const char*, int32_t>> walked;
    for (ScriptFrame* f = g_ScriptFrameHead; f != saved; f = f->previous) walked.emplace_back(f->codeName, f->line);
    ASSERT_EQ(walked.size(), 3u);
    EXPECT_STREQ(walked[0].first, "ksl_Object_obj_Step_0");
    EXPECT_EQ(walked[0].second, 12);
    EXPECT_STREQ(walked[2].first, "ksl_Script_outer");
    EXPECT_EQ(walked[2].second, -1);

    // Takes off one frame only. The restore below then drops middle without a pop of its own.
    ScriptFrame_Pop(&inner);
    EXPECT_EQ(g_ScriptFrameHead, &middle);
    // An exception passing two frames leaves the head; the catcher restores what it saved.
    ScriptFrame_Restore(&outer);
    EXPECT_EQ(g_ScriptFrameHead, &outer);
    ScriptFrame_Pop(&outer);
    EXPECT_EQ(g_ScriptFrameHead, saved);
}
}  // namespace
