// The debugger controlling running bytecode: breakpoints and their conditions, stepping by
// source line, polling the link during long runs, and watches. The interpreter runs on the
// test's thread; a debugger thread answers each pause the way a debugger would.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/os/Clock.h"
#include "runner/Code/Code_Main.h"
#include "runner/Code/GC.h"
#include "runner/Code/VMBuffer.h"
#include "runner/VM/VM_Breakpoints.h"
#include "runner/Object/StructSetters.h"
#include "runner/Base/ErrorState.h"
#include "runner/Debug/Debug_LinkState.h"
#include "runner/Debug/Debug_SourceLines.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/Timing.h"
#include "runner/Run/Run_Main.h"
#include "tests/Code/VMTestUtil.h"
#include "tests/Debug/DebugClient.h"

namespace {

using debugtest::Args;
using debugtest::Client;
using debugtest::Reply;
using debugtest::Request;

// These are the command words handed to Request, so each must match the number the link answers
// to.
constexpr uint32_t kResume = 4, kStep = 6, kBreakpoints = 9, kWatches = 10, kState = 11;
// The step kind is the only argument word of a kStep request, and the same numbers go straight to
// Debug_RequestStep.
constexpr int32_t kInto = 0, kOver = 1, kOut = 2;

// 0: line 1, 8: line 2 (calls callee), 20: line 3.
const char kMain[] = R"(
    pushi.e 1
    popz.i
    call.i callee, 0
    popz.v
    pushi.e 3
    popz.i
    exit.i
)";
const char kMainText[] = "a = 1\nb = callee()\nc = 3\n";
// 0: line 1, 8: line 2.
const char kCallee[] = R"(
    pushi.e 7
    popz.i
    pushi.e 8
    conv.i.v
    ret.v
)";
const char kCalleeText[] = "x = 7\nreturn 8\n";

// A watch or condition block as the debugger sends it.
struct Block {
    // Offsets in the tables below count bytes from the start of this code, so word 3 is offset 12.
    std::vector<uint32_t> code;
    // Each name goes with (kind, offset) pairs. The offset is that of the instruction, and the
    // word after it holds the operand to patch.
    std::vector<std::pair<std::string, std::vector<std::pair<uint32_t, uint32_t>>>> variables;
    // In a watch the offsets point at the operand word of the call, in a breakpoint's condition at
    // the call instruction, four bytes earlier.
    std::vector<std::pair<std::string, std::vector<uint32_t>>> functions;
    std::vector<std::string> strings;
    // A mark is the byte offset just past the word it patches: 4 means the word at 0, while 0
    // would reach before the code.
    std::vector<uint32_t> marks;

    // The length counts the terminating zero, which is sent too: "one" goes out as 4 and then four
    // bytes.
    static void Text(Args& a, const std::string& s)
    {
        a.U32(uint32_t(s.size() + 1));
        a.Raw(s.c_str(), s.size() + 1);
    }
    // The parts follow each other without tags, each led by its length or count, so the order must
    // stay in step with the reader. The code's length is in bytes while the tables count entries:
    // three words of code are announced as 12.
    Args Bytes() const
    {
        Args a;
        Text(a, "watch");
        a.U32(uint32_t(code.size() * 4));
        a.Raw(code.data(), code.size() * 4);
        a.U32(uint32_t(variables.size()));
        for (const auto& [name, refs] : variables) {
            Text(a, name);
            a.U32(uint32_t(refs.size()));
            for (const auto& [kind, offset] : refs) a.U32(kind).U32(offset);
        }
        a.U32(uint32_t(functions.size()));
        for (const auto& [name, offsets] : functions) {
            Text(a, name);
            a.U32(uint32_t(offsets.size()));
            for (uint32_t offset : offsets) a.U32(offset);
        }
        a.U32(uint32_t(strings.size()));
        for (const std::string& s : strings) Text(a, s);
        a.U32(uint32_t(marks.size()));
        for (uint32_t m : marks) a.U32(m);
        return a;
    }
};

// Where a pause found the interpreter: the code's words and the program counter.
struct PauseAt {
    // The address of the code's first word as a number, or all ones when the pause has no bytecode
    // frame.
    uint64_t words;
    // A byte offset into those words, or -1 when there is no frame to take it from.
    int32_t pc;
    bool operator==(const PauseAt&) const = default;
};

// Server and debugger share this process and, outside RunUnderDebugger, this thread: the client
// calls Debug_Tick while it waits, which lets the server side answer. Breakpoint addresses can
// therefore be plain pointers into the loaded code. A test loads its scripts, places traps with
// SetBreakpoints, runs through RunUnderDebugger and compares the pauses that come back.
class DebugExecutionTest : public VMFixture {
protected:
    void SetUp() override
    {
        VMFixture::SetUp();
        // Kept for TearDown, because tests set the flag by hand and loading a game writes it as
        // well.
        m_debugFlag = g_GameHeader.debugFlag;
        Console_SetNewFormatGame(true);
        port = sockettest::FreePort();
        ASSERT_TRUE(Debug_StartServer(port));
        client = std::make_unique<Client>(port, [] { Debug_Tick(); });
        client->LogIn();
    }
    void TearDown() override
    {
        // The debugger's end closes before the server shuts down, and the globals are put back
        // ahead of the base fixture's own teardown.
        client.reset();
        Debug_Shutdown();
        Console_SetNewFormatGame(false);
        g_GameHeader.debugFlag = m_debugFlag;
        VMFixture::TearDown();
    }

    // Assembled words of a piece of code, with the references the assembler noted.
    std::vector<uint32_t> Assembled(const std::string& source, datawriter::CodeChunksDesc* desc = nullptr)
    {
        datawriter::CodeChunksDesc own;
        // Callers that want only the words leave desc out; WatchOf passes one to read the
        // references afterwards.
        datawriter::CodeChunksDesc& d = desc ? *desc : own;
        assembler::AssembleOptions options;
        options.bytecodeVersion = 17;
        options.name = "watch";
        assembler::AssembleError error;
        // ADD_FAILURE marks the test as failed but carries on, as a function that returns a value
        // can't use the ASSERT macros. The caller may then receive an empty vector.
        if (assembler::Assemble(source, options, d, &error) < 0) ADD_FAILURE() << error.Text();
        return d.code.empty() ? std::vector<uint32_t>{} : d.code.back().words;
    }

    // Gives a code entry a source text and its line records (offset, position).
    void GiveLines(const char* script, const char* text, std::vector<DebugLineEntry> lines)
    {
        CCode* code = CodeOf(script);
        ASSERT_NE(nullptr, code);
        // The buffer below points into these entries instead of copying them, so the fixture keeps
        // them alive for as long as the code may read its lines.
        records.push_back(std::make_unique<std::vector<DebugLineEntry>>(std::move(lines)));
        auto* buffer = new VMBuffer();
        buffer->words = reinterpret_cast<uint32_t*>(records.back()->data());
        // The length is in bytes, not in records.
        buffer->length = int32_t(records.back()->size() * sizeof(DebugLineEntry));
        code->debugBuffer = buffer;
        code->sourceText = text;
    }
    void LoadSteppingGame()
    {
        ASSERT_TRUE(Load({{"main", kMain}, {"callee", kCallee}}));
        // A record pairs the byte offset of a line's first instruction with the line's position in
        // the text: {20, 19} joins the second pushi.e, at byte 20, to "c = 3" at character 19.
        GiveLines("main", kMainText, {{0, 0}, {8, 6}, {20, 19}});
        GiveLines("callee", kCalleeText, {{0, 0}, {8, 6}});
    }
    // The offset is in bytes and a multiple of 4, so 20 gives word 5. The pointer belongs to the
    // game loaded now and must be fetched again after another Load.
    uint32_t* WordOf(const char* script, int32_t offset) { return CodeOf(script)->codeBuffer->words + offset / 4; }
    uint64_t Words(const char* script) { return uint64_t(uintptr_t(CodeOf(script)->codeBuffer->words)); }

    // One breakpoints request: (address, on, condition) entries.
    struct Entry {
        uint32_t* address;
        bool on;
        // Left empty for an unconditional breakpoint, whose condition size then goes out as 0 with
        // no bytes after it.
        Args condition;
    };
    void SetBreakpoints(const std::vector<Entry>& entries)
    {
        Args a;
        a.U32(uint32_t(entries.size()));
        for (const Entry& e : entries) {
            a.U64(uint64_t(uintptr_t(e.address))).U32(e.on ? 1 : 0).U32(uint32_t(e.condition.bytes.size()));
            a.Raw(e.condition.bytes.data(), e.condition.bytes.size());
        }
        // Cleared before sending, so that the wait below ends on this request and not on a flag
        // left by an earlier one.
        Debug_Link().breakpointsReceived = false;
        client->Send(Request(kBreakpoints, a));
        EXPECT_TRUE(client->PumpUntil([] { return Debug_BreakpointsReceived(); }));
    }

    // Runs the script while a debugger thread records each pause and answers it (resume
    // unless answer says otherwise); the pauses in order.
    std::vector<PauseAt> RunUnderDebugger(const char* script, std::function<void(Client&, size_t)> answer = {})
    {
        // The interpreter's thread sets ran once the script has returned, and the debugger's
        // thread sets finished once it has stopped asking. The pauses need no lock, since this
        // thread reads them only after the join.
        std::atomic<bool> ran{false}, finished{false};
        std::vector<PauseAt> pauses;
        // The connection moves to a client without a pump, because Debug_Tick has to stay on the
        // interpreter's thread.
        Client debugger(std::move(client->peer()), nullptr);
        std::thread thread([&] {
            // A reply that finds the game running after the run ended is the last.
            while (true) {
                Reply s = debugger.Ask(kState, Args().S32(0));
                if (s.Size() == 0) break;
                if (s.U32() != 1) {
                    // Stopping here loses no pause: a pause holds Run until this thread answers
                    // it, so ran can't become true while one is outstanding.
                    if (ran) break;
                    continue;
                }
                s.U32();
                s.U64();
                const uint64_t words = s.U64();
                // The program counter is read only when there is a frame; otherwise -1 stands in
                // for it.
                pauses.push_back({words, words == ~uint64_t{0} ? -1 : s.S32()});
                // The count passed on includes the pause just stored, so the first call gets 1.
                // The callback replaces the automatic resume and must itself send something that
                // lets the run go on.
                if (answer)
                    answer(debugger, pauses.size());
                else
                    debugger.Send(Request(kResume));
            }
            finished = true;
        });
        Run(script);
        ran = true;
        // The debugger's thread may still be waiting for the reply to its last state request.
        // Without these ticks nobody would answer it and the join would hang.
        while (!finished) {
            Debug_Tick();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        thread.join();
        // The same connection goes back to a pumping client, so the test can send further requests
        // from this thread.
        client = std::make_unique<Client>(std::move(debugger.peer()), [] { Debug_Tick(); });
        return pauses;
    }

    uint16_t port = 0;
    std::unique_ptr<Client> client;
    // Owns the line records that the debug buffers made by GiveLines point into.
    std::vector<std::unique_ptr<std::vector<DebugLineEntry>>> records;

private:
    uint8_t m_debugFlag = 0;
};

TEST_F(DebugExecutionTest, ABreakpointPausesAtItsInstructionAndTheRunGoesOnAfterResume)
{
    ASSERT_TRUE(Load({{"main", "pushi.e 1\nconv.i.v\ncall.i vm_log, 1\npopz.v\n"
                               "pushi.e 2\nconv.i.v\ncall.i vm_log, 1\npopz.v\nexit.i\n"}}));
    // Read before the breakpoint is set, because the break word overwrites the instruction in
    // place. Offset 20 is the second pushi.e: the first statement takes 4 + 4 + 8 + 4 bytes.
    const uint32_t real = *WordOf("main", 20);
    SetBreakpoints({{WordOf("main", 20), true, {}}});
    EXPECT_EQ(VM_BREAK_WORD, *WordOf("main", 20));
    EXPECT_EQ((std::vector<PauseAt>{{Words("main"), 20}}), RunUnderDebugger("main"));
    EXPECT_EQ((std::vector<std::string>{"1", "2"}), VMTestLog());
    // The break word is back in place for the next run; removing the breakpoint leaves the
    // real instruction.
    EXPECT_EQ(VM_BREAK_WORD, *WordOf("main", 20));
    SetBreakpoints({{WordOf("main", 20), false, {}}});
    EXPECT_EQ(real, *WordOf("main", 20));
    EXPECT_EQ(0, VM_BreakpointCount());
    EXPECT_TRUE(RunUnderDebugger("main").empty());
}

TEST_F(DebugExecutionTest, OneSlotPerAddressWithItsFirstConditionAndAtMost255)
{
    std::string source;
    // Both instructions are one word long, so each multiple of 4 in this script is the start of an
    // instruction and can take a breakpoint.
    for (int i = 0; i < 300; ++i) source += "pushi.e 1\npopz.i\n";
    ASSERT_TRUE(Load({{"long", source}}));
    Block first, second;
    first.code = Assembled("push.d 1\nconv.d.v\nret.v\n");
    second.code = Assembled("push.d 0\nconv.d.v\nret.v\n");
    std::vector<Entry> entries = {{WordOf("long", 0), true, first.Bytes()}, {WordOf("long", 0), true, second.Bytes()}};
    // With the two entries for offset 0 this asks for 256 different addresses, one more than the
    // table takes. The last, at byte 1020, is the one left without a slot.
    for (int i = 1; i < 256; ++i) entries.push_back({WordOf("long", i * 4), true, {}});
    SetBreakpoints(entries);
    EXPECT_EQ(VM_BREAKPOINT_USABLE, VM_BreakpointCount());
    const BreakpointSlot* slot = VM_FindBreakpoint(WordOf("long", 0));
    ASSERT_NE(nullptr, slot);
    EXPECT_EQ(int32_t(first.Bytes().bytes.size()), slot->conditionSize);
    EXPECT_EQ(nullptr, VM_FindBreakpoint(WordOf("long", 255 * 4)));
    // An address inside an instruction's operand or outside any code is ignored. The table
    // goes before the code it points into.
    Debug_ClearBreakpoints();
    ASSERT_TRUE(Load({{"main", "push.d 1\npopz.d\nexit.i\n"}}));
    uint32_t outside[2] = {VM_BREAK_WORD, 0};
    // push.d is one word followed by an eight-byte operand, so offset 4 falls inside the operand.
    // The local array holds a break word but belongs to no code.
    SetBreakpoints({{WordOf("main", 4), true, {}}, {outside, true, {}}});
    EXPECT_EQ(0, VM_BreakpointCount());
}

// A condition's result has to be above 0.5 to pause: 0.5 itself runs on and 0.51 stops. The third
// case fails by taking a remainder by zero, which pauses too and must not leave the error flag
// set.
TEST_F(DebugExecutionTest, ConditionsPauseAboveOneHalfOrWhenTheyFail)
{
    struct Case {
        const char* condition;
        bool pauses;
    } cases[] = {
        {"push.d 0.5\nconv.d.v\nret.v\n", false},
        {"push.d 0.51\nconv.d.v\nret.v\n", true},
        {"push.d 1\npush.d 0\nmod.d.d\nconv.d.v\nret.v\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        ASSERT_TRUE(Load({{"main", "pushi.e 1\npopz.i\npushi.e 2\npopz.i\nexit.i\n"}}));
        // The game's header sets the flag as it loads.
        g_GameHeader.debugFlag = 1;
        Block condition;
        condition.code = Assembled(c.condition);
        SetBreakpoints({{WordOf("main", 8), true, condition.Bytes()}});
        const std::vector<PauseAt> pauses = RunUnderDebugger("main");
        EXPECT_EQ(c.pauses ? 1u : 0u, pauses.size());
        EXPECT_FALSE(g_ErrorOccurred);
        Debug_ClearBreakpoints();
    }
    // Without the header's debug flag every trap pauses, its condition unasked.
    g_GameHeader.debugFlag = 0;
    Block never;
    never.code = Assembled("push.d 0\nconv.d.v\nret.v\n");
    // The script from the last round is still loaded. The condition yields 0 and would let the run
    // pass if it were asked.
    SetBreakpoints({{WordOf("main", 8), true, never.Bytes()}});
    EXPECT_EQ(1u, RunUnderDebugger("main").size());
}

TEST_F(DebugExecutionTest, SteppingByLine)
{
    LoadSteppingGame();
    const uint64_t main = Words("main"), callee = Words("callee");
    struct Case {
        const char* what;
        const char* at;  // the breakpoint's script
        int32_t offset;
        std::vector<int32_t> steps;
        std::vector<PauseAt> pauses;
    } cases[] = {
        {"into the next line, then into the callee", "main", 0, {kInto, kInto}, {{main, 0}, {main, 8}, {callee, 0}}},
        {"over a line that calls a script", "main", 8, {kOver}, {{main, 8}, {main, 20}}},
        {"out to the first new line of the caller", "callee", 0, {kOut}, {{callee, 0}, {main, 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetBreakpoints({{WordOf(c.at, c.offset), true, {}}});
        const std::vector<int32_t> steps = c.steps;
        EXPECT_EQ(c.pauses, RunUnderDebugger("main", [&steps](Client& debugger, size_t pause) {
                      // Pauses count from 1, so pause 1 takes steps[0]; once the steps are used up
                      // the run is resumed.
                      if (pause <= steps.size())
                          debugger.Send(Request(kStep, Args().U32(uint32_t(steps[pause - 1]))));
                      else
                          debugger.Send(Request(kResume));
                  }));
        SetBreakpoints({{WordOf(c.at, c.offset), false, {}}});
    }
    // Asked with no code running: into stops at the first line reached, over and out never.
    for (const int32_t kind : {kInto, kOver, kOut}) {
        SCOPED_TRACE(kind);
        Debug_RequestStep(kind);
        const std::vector<PauseAt> pauses = RunUnderDebugger("main");
        const std::vector<PauseAt> expected = kind == kInto ? std::vector<PauseAt>{{main, 0}} : std::vector<PauseAt>{};
        EXPECT_EQ(expected, pauses);
        // Over and out are never fulfilled here, so the request would stay pending and reach into
        // the next round.
        Debug_Link().step = DebugStepRequest{};
    }
}

TEST_F(DebugExecutionTest, ALongRunPollsTheLinkOnceAfterHalfASecondWithoutATick)
{
    std::string source;
    for (int i = 0; i < 10001; ++i) source += "pushi.e 1\npopz.i\n";
    ASSERT_TRUE(Load({{"long", source}}));
    os::ManualClock clock(10000000);
    Timing_SetClock(&clock);
    clock.Advance(5000000);
    // The manual clock stands still from here on, so a poll during the run must record exactly
    // this time. That makes an exact comparison possible.
    const int64_t now = Timing_GetMicros();
    Debug_Link().lastServiceTime = now - 500000;
    Run("long");
    // Exactly half a second is not more than half a second.
    EXPECT_EQ(now - 500000, Debug_Link().lastServiceTime);
    Debug_Link().lastServiceTime = now - 500001;
    Run("long");
    EXPECT_EQ(now, Debug_Link().lastServiceTime);
    // The clock is a local variable, so it has to be detached before the test returns.
    Timing_SetClock(nullptr);
}

// The watch request: per watch its id, then the value (kind word and its encoding).
struct WatchValue {
    uint32_t id = 0;
    // Decides which one of the fields below is filled; the others keep their defaults.
    uint32_t kind = 0;
    double number = 0;
    std::string text;
    uint64_t pointer = 0;
};

class DebugWatchTest : public DebugExecutionTest {
protected:
    // Sends a request with a single watch and decodes the one answer. Kinds other than those
    // tested carry no payload here, and the check that nothing is left shows that the value was
    // read with its full width.
    WatchValue Watch(const Block& block, uint32_t id = 5)
    {
        Args a;
        a.U32(1).U32(id);
        const Args body = block.Bytes();
        a.Raw(body.bytes.data(), body.bytes.size());
        Reply r = client->Ask(kWatches, a);
        EXPECT_EQ(1u, r.U32());
        WatchValue v;
        v.id = r.U32();
        v.kind = r.U32();
        if (v.kind == KIND_NUMBER || v.kind == KIND_BOOL) v.number = r.F64();
        else if (v.kind == KIND_STRING) v.text = r.String();
        else if (v.kind == KIND_PTR) v.pointer = r.U64();
        EXPECT_EQ(0u, r.Left());
        return v;
    }
    // The watch's code and where the assembler put the operand of each variable and function.
    Block WatchOf(const std::string& source)
    {
        datawriter::CodeChunksDesc desc;
        Block b;
        b.code = Assembled(source, &desc);
        for (const datawriter::VariableDesc& v : desc.variables) {
            std::vector<std::pair<uint32_t, uint32_t>> refs;
            for (const datawriter::CodeRef& ref : v.refs) {
                // The assembler counts words and the block counts bytes; the reference names the
                // instruction, not its operand.
                refs.push_back({0, ref.word * 4});
                // Whatever id the assembler chose goes; the flag bits stay.
                b.code[ref.word + 1] |= 0x07FFFFFFu;
            }
            b.variables.push_back({v.name, refs});
        }
        for (const datawriter::FunctionDesc& f : desc.functions) {
            std::vector<uint32_t> offsets;
            for (const datawriter::CodeRef& ref : f.refs) {
                // For a call that is the third word of the code, ref.word is 2 and the operand
                // lies at byte 12. It is filled with ones below, so the call depends on the link's
                // patch by name.
                offsets.push_back((ref.word + 1) * 4);
                b.code[ref.word + 1] = 0xFFFFFFFFu;
            }
            b.functions.push_back({f.name, offsets});
        }
        return b;
    }
};

TEST_F(DebugWatchTest, WatchesAnswerValuesThroughPatchedNamesAndTheirStringTable)
{
    ASSERT_TRUE(Load({{"main", "exit.i\n"}}));
    Struct_SetReal(g_GlobalObject, "points", 42, 0);
    const WatchValue global = Watch(WatchOf("push.v global.points\nret.v\n"), 9);
    EXPECT_EQ(9u, global.id);
    EXPECT_EQ(uint32_t(KIND_NUMBER), global.kind) << global.text;
    EXPECT_EQ(42.0, global.number);

    // A function reference names the operand word itself.
    const WatchValue called = Watch(WatchOf("pushi.e 9\nconv.i.v\ncall.i vm_log, 1\nret.v\n"));
    EXPECT_EQ(uint32_t(KIND_UNDEFINED), called.kind);
    EXPECT_EQ((std::vector<std::string>{"9"}), VMTestLog());

    Block strings = WatchOf("push.ds 1\nconv.s.v\nret.v\n");
    // The operand of push.ds is an index into this table, so 1 selects the second entry.
    strings.strings = {"zero", "one", "two", ""};
    EXPECT_EQ("one", Watch(strings).text);
    // A mark turns the word before it into the push of a table entry.
    strings.code[0] = 0xC0020000u;
    strings.marks = {4};
    EXPECT_EQ("one", Watch(strings).text);
}

TEST_F(DebugWatchTest, AFailingWatchIsUnableToEvaluateAndLeavesTheErrorFlagsAlone)
{
    ASSERT_TRUE(Load({{"main", "exit.i\n"}}));
    const uint8_t suppress = g_SuppressErrors;
    // Cleared first, so that a flag left by earlier code can't be mistaken for one raised by the
    // watch.
    g_ErrorOccurred = false;
    const WatchValue failed = Watch(WatchOf("push.d 1\npush.d 0\nmod.d.d\nconv.d.v\nret.v\n"));
    EXPECT_EQ(uint32_t(KIND_STRING), failed.kind);
    EXPECT_EQ("Unable to evaluate", failed.text);
    EXPECT_FALSE(g_ErrorOccurred);
    EXPECT_EQ(suppress, g_SuppressErrors);
    EXPECT_EQ(std::string::npos, log.text.find("DoMod"));
}

TEST_F(DebugWatchTest, PatchesOutsideTheCodeAreRefused)
{
    ASSERT_TRUE(Load({{"main", "exit.i\n"}}));
    const Block base = WatchOf("pushi.e 1\nconv.i.v\nret.v\n");
    // Three one-word instructions make this 12. A variable at 8 is refused because its operand
    // would lie at 12, past the end, while a function at 12 is itself past it. The far offset
    // 0xFFFFFFF0 would be -16 as a signed number, so a signed upper bound alone would not catch
    // it.
    const uint32_t end = uint32_t(base.code.size() * 4);
    struct Case {
        const char* what;
        std::function<void(Block&)> damage;
    } cases[] = {
        {"a variable past the end", [end](Block& b) { b.variables = {{"score", {{0, end - 4}}}}; }},
        {"a variable far beyond", [](Block& b) { b.variables = {{"score", {{0, 0xFFFFFFF0u}}}}; }},
        {"a function past the end", [end](Block& b) { b.functions = {{"vm_log", {end}}}; }},
        {"a mark before the start", [](Block& b) { b.marks = {0}; }},
        {"an unaligned offset", [](Block& b) { b.functions = {{"vm_log", {2}}}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block b = base;
        c.damage(b);
        EXPECT_EQ("Unable to evaluate", Watch(b).text);
    }
    // The same block undamaged runs.
    EXPECT_EQ(1.0, Watch(base).number);
}

TEST_F(DebugWatchTest, WithoutAFrameAWatchRunsAsTheWatchInstanceThatCollectionsKeep)
{
    ASSERT_TRUE(Load({{"main", "exit.i\n"}}));
    const Block self = WatchOf("call.i vm_self, 0\nret.v\n");
    const WatchValue first = Watch(self);
    ASSERT_EQ(uint32_t(KIND_PTR), first.kind);
    EXPECT_NE(0u, first.pointer);
    // The second watch must give the same pointer after a full collection, although no script
    // refers to the instance.
    GC_CollectAll();
    EXPECT_EQ(first.pointer, Watch(self).pointer);
    EXPECT_EQ(0, reinterpret_cast<CInstance*>(uintptr_t(first.pointer))->id);
}

TEST_F(DebugWatchTest, AConditionNamesItsFunctionsByTheCallInstruction)
{
    ASSERT_TRUE(Load({{"main", "pushi.e 1\npopz.i\npushi.e 2\npopz.i\nexit.i\n"}}));
    g_GameHeader.debugFlag = 1;
    Block condition = WatchOf("pushi.e 9\nconv.i.v\ncall.i vm_log, 1\npopz.v\npush.d 0\nconv.d.v\nret.v\n");
    // WatchOf gives operand offsets, as a watch needs them. Here the call is at byte 8 and its
    // operand at 12, so 12 becomes 8.
    for (auto& [name, offsets] : condition.functions)
        for (uint32_t& offset : offsets) offset -= 4;
    SetBreakpoints({{WordOf("main", 8), true, condition.Bytes()}});
    // The condition logs 9 and then yields 0: no pause is seen, and only the log shows that it
    // ran.
    EXPECT_TRUE(RunUnderDebugger("main").empty());
    EXPECT_EQ((std::vector<std::string>{"9"}), VMTestLog());
}

// A push of an empty entry of the watch's table stays a null string, as in code outside a
// watch.
TEST_F(DebugWatchTest, AnEmptyTableEntryPushesANullString)
{
    ASSERT_TRUE(Load({{"main", "exit.i\n"}}));
    Block empty = WatchOf("push.ds 3\nconv.s.v\nret.v\n");
    empty.strings = {"zero", "one", "two", ""};
    const WatchValue v = Watch(empty);
    EXPECT_EQ(uint32_t(KIND_STRING), v.kind);
    EXPECT_EQ("<null>", v.text);
}

TEST_F(DebugWatchTest, AnEmptyWatchRunsNothingAndAnswersUndefined)
{
    ASSERT_TRUE(Load({{"main", "exit.i\n"}}));
    // The default block has no code and empty tables, yet the answer must still carry the id, here
    // Watch's default of 5.
    const WatchValue v = Watch(Block{});
    EXPECT_EQ(5u, v.id);
    EXPECT_EQ(uint32_t(KIND_UNDEFINED), v.kind) << v.text;
}

}  // namespace
