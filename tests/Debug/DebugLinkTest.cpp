// The debugger link in the test process: a real debug server on loopback, a debugger client
// over a socket, and Debug_Tick as the runner's turn. No game is loaded.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runner/Support/Support_Buffer.h"
#include "runner/Buffer/Buffer_Table.h"
#include "runner/Code/GCAlloc.h"
#include "runner/Code/RefArray.h"
#include "runner/VM/VM_Breakpoints.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Debug/Debug_Link.h"
#include "runner/Debug/Debug_LinkState.h"
#include "runner/Function/Function_Debug.h"
#include "runner/Networking/qbServer.h"
#include "runner/Run/Run_Commands.h"
#include "runner/Run/Run_Events.h"
#include "runner/Run/Run_Main.h"
#include "runner/Run/StartUp_CommandLine.h"
#include "runner/Runner/Runner_Load.h"
#include "runner/Support/DS_Grid.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Priority.h"
#include "runner/Support/DS_Queue.h"
#include "runner/Support/DS_Stack.h"
#include "runner/Variable/Variable_BuiltinTable.h"
#include "tests/Debug/DebugClient.h"

namespace debugtest {
namespace {

// Plays both ends of the debugger link in one process: a client sends packed requests, turns of
// Debug_Tick let the server read and answer them, and the tests parse each reply field by field.
// Most replies are read to the last byte, so a field added, dropped or resized in the server shows
// up as a wrong value or as bytes left over. Fixtures that use LinkSession start logged in, while
// the ping tests start the server themselves. The runner's state is global, so tests that change
// the game format, breakpoints, pending room or options have to put them back.
constexpr uint32_t kFrameData = 1, kPause = 3, kResume = 4, kInstances = 7, kStructs = 8, kBreakpoints = 9,
                   kState = 11, kArrays = 12, kDataStructures = 13, kSelected = 15, kBuffers = 16, kSetItem = 17,
                   kImages = 18, kBatch = 19, kQuit = 20, kDebugInfo = 21;
// Frame data with profiling off and the frame wait left off.
constexpr int32_t kQuietFlags = 2;

class DebugLinkTest : public sockettest::SocketTest {
protected:
    // The globals are set before the session starts because logging in already runs turns of the
    // runner. The header's debug flag is cleared since a set flag keeps runner messages out of the
    // event queue.
    void SetUp() override
    {
        SocketTest::SetUp();
        m_debugFlag = g_GameHeader.debugFlag;
        g_GameHeader.debugFlag = 0;
        g_FrameLoop.frameWait = false;
        session = std::make_unique<LinkSession>();
    }
    // The session goes first, so no link is alive while the globals it reads are put back.
    void TearDown() override
    {
        session.reset();
        Console_SetNewFormatGame(false);
        g_GameHeader.debugFlag = m_debugFlag;
        g_FrameLoop = FrameLoopTiming{};
        g_BuiltinFrame.fpsReal = 0;
        SocketTest::TearDown();
    }
    Client& client() { return *session->client; }

    // The frame-data reply up to the captured log: paused, echo, frame rate, memory, events.
    struct FrameData {
        uint32_t paused = 0, echo = 0;
        std::vector<float> samples;
        int32_t fps = 0;
        std::vector<std::pair<uint16_t, std::string>> events;
        std::string log;
    };
    // Sends one frame-data request and splits the reply into fields. Asking also has a side effect
    // that tests rely on: the reply empties the collected samples, events and log, so a call with
    // its result ignored gives a clean start.
    FrameData AskFrameData(uint32_t echo = 7)
    {
        Reply r = client().Ask(kFrameData, Args().U32(echo).S32(kQuietFlags));
        FrameData d;
        d.paused = r.U32();
        d.echo = r.U32();
        const bool version2 = Game_IsNewFormat();
        // The newer format adds two counted sections, samples before the frame rate and events
        // after the memory figure. The same global decides the layout on both ends, so it must not
        // change between the request and the parse.
        if (version2) {
            const uint32_t k = r.U32();
            for (uint32_t i = 0; i < k; ++i) d.samples.push_back(r.F32());
        }
        d.fps = r.S32();
        r.U32();
        r.U64();
        if (version2) {
            const uint16_t n = r.U16();
            for (uint16_t i = 0; i < n; ++i) {
                const uint16_t kind = r.U16();
                d.events.emplace_back(kind, r.String());
            }
        }
        d.log = r.String();
        return d;
    }

    std::unique_ptr<LinkSession> session;

private:
    uint8_t m_debugFlag = 0;
};

TEST_F(DebugLinkTest, LoginListensOnLoopbackOnlyAndLogsTheConnection)
{
    EXPECT_TRUE(Debug_IsConnected());
    EXPECT_NE(std::string::npos, log.text.find("Debugger connected\n"));
    // The ping test expects this text when a login ends the announcement. No announcement runs
    // here, so it must be absent.
    EXPECT_EQ(std::string::npos, log.text.find("DebuggerDestroyIPSocket"));
    NetAddress bound;
    ASSERT_EQ(0, Net_LocalName(Debug_Link().server->ownSocket->handle, &bound));
    EXPECT_EQ(kNetLoopback, bound.ip);
}

// Both header versions, with samples taken while the game runs.
TEST_F(DebugLinkTest, FrameDataParsesInBothHeaderVersions)
{
    g_BuiltinFrame.fpsReal = 45.0f;
    for (const bool version2 : {false, true}) {
        Console_SetNewFormatGame(version2);
        // Flushes the samples of the other version and of the login's turns.
        AskFrameData();
        // Three turns give at least three samples. The turns run while waiting for the reply may
        // add more, hence the lower bound below instead of an exact count.
        for (int i = 0; i < 3; ++i) Debug_Tick();
        FrameData d = AskFrameData(1234);
        EXPECT_EQ(0u, d.paused);
        EXPECT_EQ(1234u, d.echo);
        if (version2) {
            ASSERT_GE(d.samples.size(), 3u);
            for (float sample : d.samples) EXPECT_EQ(45.0f, sample);
        } else {
            EXPECT_EQ(45, d.fps);
        }
    }
}

TEST_F(DebugLinkTest, TheEventAfterTheLastSlotIsDroppedUntilTheNextReply)
{
    // Only the newer format's reply has an event section to read back.
    Console_SetNewFormatGame(true);
    // Short texts keep the reply within what loopback buffers while this thread writes it.
    for (uint32_t i = 0; i < kDebugMaxEvents; ++i) Debug_QueueEvent(1, "%u", i);
    // A full queue is not yet an overflow; the flag is raised by the first event that finds no
    // slot.
    EXPECT_FALSE(Debug_Link().eventOverflow);
    Debug_QueueEvent(1, "dropped");
    EXPECT_TRUE(Debug_Link().eventOverflow);
    FrameData d = AskFrameData();
    ASSERT_EQ(kDebugMaxEvents, d.events.size());
    EXPECT_EQ("0", d.events.front().second);
    // Texts run from 0 to 4095, so all 4096 slots kept their order and the extra event replaced
    // none of them.
    EXPECT_EQ("4095", d.events.back().second);
    EXPECT_FALSE(Debug_Link().eventOverflow);
    Debug_QueueEvent(2, "after");
    d = AskFrameData();
    ASSERT_EQ(1u, d.events.size());
    EXPECT_EQ(2, d.events[0].first);
    EXPECT_EQ("after", d.events[0].second);
}

// The runner's messages reach the queue only in a newer-format game whose header debug flag
// is clear.
TEST_F(DebugLinkTest, MessagesAreQueuedOnlyForNewFormatGamesWithoutTheDebugFlag)
{
    struct Case {
        bool newFormat;
        uint8_t debugFlag;
        size_t queued;
    } cases[] = {{true, 0, 1}, {true, 1, 0}, {false, 0, 0}};
    for (const Case& c : cases) {
        Console_SetNewFormatGame(c.newFormat);
        g_GameHeader.debugFlag = c.debugFlag;
        // The cases share one session, so an event left by the previous case would be counted
        // again.
        Debug_Link().events.clear();
        Debug_QueueMessage(2, "Game restarted");
        EXPECT_EQ(c.queued, Debug_Link().events.size()) << c.newFormat << " " << int(c.debugFlag);
    }
}

TEST_F(DebugLinkTest, LogCaptureKeepsAtMostItsLimitAndDropsWholeTexts)
{
    // Connecting switched capture on; what the login logged goes first.
    AskFrameData();
    const std::string block(1000, 'a');
    for (int i = 0; i < 32; ++i) Debug_CaptureLog(block.c_str());
    // 32 blocks of 1000 make 32000 bytes, and this text is exactly the room that is left.
    const std::string rest(kDebugLogCaptureLimit - 32000, 'b');
    Debug_CaptureLog((rest + "x").c_str());
    // The text ending in x was one byte too long and was refused whole, so this one still fits and
    // fills the capture to its limit. After that even the single y is refused.
    Debug_CaptureLog(rest.c_str());
    Debug_CaptureLog("y");
    const std::string captured = AskFrameData().log;
    EXPECT_EQ(size_t(kDebugLogCaptureLimit), captured.size());
    EXPECT_EQ(std::string::npos, captured.find('x'));
    EXPECT_EQ(std::string::npos, captured.find('y'));
    // Emptied by the reply: short texts enter again.
    Debug_CaptureLog("z");
    EXPECT_EQ("z", AskFrameData().log);
}

TEST_F(DebugLinkTest, PauseAndResumeKeepTheLinkAnswering)
{
    // Pause and resume are sent without waiting for an answer; turns are run until the flag shows
    // that the command was handled.
    client().Send(Request(kPause));
    ASSERT_TRUE(client().PumpUntil([] { return Debug_IsPaused(); }));
    EXPECT_TRUE(g_DebuggerPaused);
    EXPECT_EQ(1u, AskFrameData().paused);
    client().Send(Request(kResume));
    ASSERT_TRUE(client().PumpUntil([] { return !g_DebuggerPaused; }));
    EXPECT_EQ(0u, AskFrameData().paused);
}

// The restart holds breakpoints off (and the game-end command back) until the game restarts.
TEST_F(DebugLinkTest, RestartHoldsBreakpointsOffUntilTheGameRestarts)
{
    Console_SetNewFormatGame(true);
    // These words stand for compiled code. A breakpoint overwrites its instruction with
    // VM_BREAK_WORD and the original has to be kept to be put back.
    uint32_t words[2] = {0x51, 0x52};
    VM_AddBreakpoint(&words[0], 0, nullptr);
    VM_ApplyBreakpoints();
    // Pausing first lets the test show that the restart, command 14, also ends the pause.
    client().Send(Request(kPause));
    client().Send(Request(14));
    ASSERT_TRUE(client().PumpUntil([] { return Debug_RestartFlag; }));
    EXPECT_EQ(PENDING_ROOM_RESTART, g_PendingRoom);
    EXPECT_FALSE(g_DebuggerPaused);
    EXPECT_TRUE(Debug_RestartFlag);
    EXPECT_TRUE(VM_BreakpointsSuspended());
    // While breakpoints are suspended the original instruction is back in place.
    EXPECT_EQ(0x51u, words[0]);
    ASSERT_EQ(1u, Debug_Link().events.size());
    EXPECT_EQ(2, Debug_Link().events[0].kind);
    EXPECT_EQ("Game restarted", Debug_Link().events[0].text);
    // Called here in place of the restarting game: it clears the flag and writes the break word
    // again.
    Debug_ReapplyBreakpoints();
    EXPECT_FALSE(Debug_RestartFlag);
    EXPECT_FALSE(VM_BreakpointsSuspended());
    EXPECT_EQ(VM_BREAK_WORD, words[0]);
    // Both are global. The pending restart would reach later tests, and the breakpoint points at a
    // local array that is about to go out of scope.
    g_PendingRoom = PENDING_ROOM_NONE;
    Debug_ClearBreakpoints();
}

TEST_F(DebugLinkTest, BatchesAndUnknownCommands)
{
    Reply empty = client().Ask(kBatch, Args().S32(0));
    // An 8-byte head, the command word and the count word make 16 bytes, the size of a batch with
    // nothing in it.
    EXPECT_EQ(16u, empty.Size());
    EXPECT_EQ(0u, empty.U32());

    // An unknown kind adds its kind word only; a known one after it still parses.
    Reply mixed = client().Ask(kBatch, Args().S32(2).S32(99).S32(int32_t(kSelected)));
    // The count includes the unknown entry. It is followed by 99 alone, then by kSelected with its
    // one word, 0xFFFFFFFF for no selection.
    EXPECT_EQ(2u, mixed.U32());
    EXPECT_EQ(99u, mixed.U32());
    EXPECT_EQ(kSelected, mixed.U32());
    EXPECT_EQ(0xFFFFFFFFu, mixed.U32());
    EXPECT_EQ(0u, mixed.Left());
    EXPECT_NE(std::string::npos, log.text.find("Debug_ReadCommand: unknown command 99\n"));

    // Outside a batch an unknown command is only logged. The request after it shows that the link
    // still answers.
    client().Send(Request(5));
    client().PumpUntil([this] { return log.text.find("unknown command 5") != std::string::npos; });
    EXPECT_NE(std::string::npos, log.text.find("ProcessDebugPacket called with unknown command 5\n"));
    Reply selected = client().Ask(kSelected);
    EXPECT_EQ(0xFFFFFFFFu, selected.U32());
}

// Without a side file the debug-information reply is its 8-byte head (no command word) and u32 0.
TEST_F(DebugLinkTest, DebugInformationWithoutASideFile)
{
    client().Send(Request(kDebugInfo));
    Reply r = client().Next();
    EXPECT_EQ(12u, r.Size());
    EXPECT_EQ(0u, r.U32());
    EXPECT_EQ(0u, r.Left());
    EXPECT_NE(std::string::npos, log.text.find("Debug_SendQBDebug: packet size 12\n")) << log.text;
}

TEST_F(DebugLinkTest, QuitThenDisconnectKillsTheServer)
{
    client().Send(Request(kQuit));
    client().PumpUntil([this] { return log.text.find("Got Debugger quit") != std::string::npos; });
    EXPECT_NE(std::string::npos, log.text.find("Got Debugger quit command\n"));
    // Quit alone leaves the server up; it is taken down once the debugger has also closed its
    // connection.
    EXPECT_TRUE(Debug_HasServer());
    session->client.reset();
    // With the client destroyed there is nothing left to pump, so the turns are run directly, with
    // a limit so that a failure cannot hang the test.
    for (int i = 0; i < 200 && Debug_HasServer(); ++i) Debug_Tick();
    EXPECT_FALSE(Debug_HasServer());
    EXPECT_NE(std::string::npos, log.text.find("Debugger disconnected\n"));
    EXPECT_NE(std::string::npos, log.text.find("Killing debug server\n"));
}

TEST_F(DebugLinkTest, DisconnectWhilePausedResumesAndClearsBreakpoints)
{
    // The breakpoint sits on the second word, which must hold 0x22222222 again after the
    // disconnect.
    uint32_t words[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    VM_AddBreakpoint(&words[1], 0, nullptr);
    VM_ApplyBreakpoints();
    client().Send(Request(kPause));
    ASSERT_TRUE(client().PumpUntil([] { return g_DebuggerPaused; }));
    // Destroying the client drops the connection without a resume, so the runner has to leave the
    // pause by itself.
    session->client.reset();
    for (int i = 0; i < 200 && Debug_IsConnected(); ++i) Debug_Tick();
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_FALSE(g_DebuggerPaused);
    EXPECT_EQ(0, VM_BreakpointCount());
    EXPECT_EQ(0x22222222u, words[1]);
    EXPECT_NE(std::string::npos, log.text.find("Debugger disconnected\n"));
}

// The data-structure ranges against the debugger's parse of them.
TEST_F(DebugLinkTest, DataStructureRanges)
{
    auto list = [](int n) {
        auto* l = new CDS_List;
        for (int i = 0; i < n; ++i) {
            const RValue v = RValue_Real(i);
            l->Add(&v);
        }
        return g_DsLists.Add(l);
    };
    // The list of 120 is longer than one reply carries and the list of 3 fits whole. The grids
    // differ in the same way, with 600 and 400 cells.
    const int32_t longList = list(120), shortList = list(3);
    const int32_t wide = g_DsGrids.Add(new CDS_Grid(30, 20)), square = g_DsGrids.Add(new CDS_Grid(20, 20));
    auto* stack = new CDS_Stack;
    for (int i = 0; i < 3; ++i) {
        const RValue v = RValue_Real(i);
        stack->Push(&v);
    }
    const int32_t stackIndex = g_DsStacks.Add(stack);

    // A start of -1 asks for everything if it is small enough: 3 items come whole, while 120 items
    // give the size and a count of 0. An explicit start gives up to 50 items, so 0 yields 50 and
    // 100 yields the last 20. For grids the start is a column: -1 sends all 20 columns of the
    // square one but none of the wide one, 3 sends that one column, and 20 lies past the end.
    struct Case {
        // 0 is a list, 2 a stack and 5 a grid.
        uint32_t kind;
        int32_t index, start;
        uint32_t echoedStart;
        uint32_t size, count;  // grid: width, height; count is the column count
        // A stack is listed from its top: after pushing 0, 1, 2, start 0 begins with 2 and start 2
        // with 0. For grids this value is not compared.
        double first;          // the first item's number, when count > 0
    } cases[] = {
        {0, longList, 100, 100, 120, 20, 100},
        {0, longList, -1, 0, 120, 0, 0},
        {0, longList, 0, 0, 120, 50, 0},
        {0, shortList, -1, 0, 3, 3, 0},
        {2, stackIndex, 0, 0, 3, 3, 2},
        {2, stackIndex, 2, 2, 3, 1, 0},
        {5, wide, -1, 0, 30, 0, 0},
        {5, square, -1, 0, 20, 20, 0},
        {5, square, 3, 3, 20, 1, 0},
        {5, square, 20, 20, 20, 0, 0},
    };
    for (const Case& c : cases) {
        Reply r = client().Ask(kDataStructures, Args().U32(1).U32(c.kind).U32(uint32_t(c.index)).S32(c.start));
        ASSERT_EQ(1u, r.U32());
        EXPECT_EQ(c.kind, r.U32());
        EXPECT_EQ(uint32_t(c.index), r.U32());
        // The start comes back as the server used it, so -1 is echoed as 0.
        EXPECT_EQ(c.echoedStart, r.U32());
        EXPECT_EQ(c.size, r.U32()) << c.kind << " " << c.start;
        if (c.kind == 5) {
            EXPECT_EQ(20u, r.U32());
            EXPECT_EQ(c.count, r.U32()) << c.start;
            // Whole columns are sent, each with 20 cells. They are only decoded, so that the check
            // for leftover bytes means something.
            for (uint32_t i = 0; i < c.count * 20; ++i) ReadValue(r);
        } else {
            // Asserted rather than expected, because the loop below reads this many values from
            // the reply.
            ASSERT_EQ(c.count, r.U32()) << c.kind << " " << c.start;
            for (uint32_t i = 0; i < c.count; ++i) {
                const WireValue v = ReadValue(r);
                if (i == 0) {
                    EXPECT_EQ(c.first, v.number);
                }
            }
        }
        EXPECT_EQ(0u, r.Left());
    }
    // Missing structures of every kind, and an unknown kind that answers nothing more.
    for (uint32_t kind = 0; kind < 6; ++kind) {
        Reply r = client().Ask(kDataStructures, Args().U32(1).U32(kind).U32(999).S32(0));
        // Skips the count and the echoed kind, index and start. A missing structure then has
        // 0xFFFFFFFF in place of its size and nothing after it.
        r.Skip(16);
        EXPECT_EQ(0xFFFFFFFFu, r.U32()) << kind;
        EXPECT_EQ(0u, r.Left());
    }
    Reply unknown = client().Ask(kDataStructures, Args().U32(1).U32(9).U32(0).S32(0));
    // Just the four words of count, kind, index and start, without even a size.
    EXPECT_EQ(16u, unknown.Left());
}

TEST_F(DebugLinkTest, DataStructureEditsCheckTheirPosition)
{
    auto* queue = new CDS_Queue;
    for (int i = 0; i < 3; ++i) {
        const RValue v = RValue_Real(i);
        queue->Enqueue(&v);
    }
    const int32_t q = g_DsQueues.Add(queue);
    auto* map = new CDS_Map;
    map->AddStringKey("k", 1.0);
    const int32_t m = g_DsMaps.Add(map);
    const int32_t grid = g_DsGrids.Add(new CDS_Grid(2, 2));
    // Positions must lie inside the structure. The queue of 3 takes position 2 but not 3 or -1,
    // the map with one entry takes only 0, and the 2 by 2 grid takes column 1 but not 2. Index 77
    // and kind 8 do not exist.
    struct Case {
        uint32_t kind;
        int32_t index, position, y;
        bool text;
        // The answer's single word: 1 when the value was written, 0 when the edit was refused.
        uint32_t stored;
    } cases[] = {
        {3, q, 2, 0, false, 1}, {3, q, 3, 0, false, 0}, {3, q, -1, 0, false, 0}, {3, 77, 0, 0, false, 0},
        {1, m, 0, 0, true, 1},  {1, m, 1, 0, true, 0},  {5, grid, 1, 1, false, 1}, {5, grid, 2, 0, false, 0},
        {8, q, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        Args a;
        // The last word tells how the value is encoded: 1 for a length and text, 0 for a double.
        // The length 3 for "hi" includes the closing zero byte.
        a.U32(c.kind).U32(uint32_t(c.index)).U32(uint32_t(c.position)).U32(uint32_t(c.y)).U32(c.text ? 1 : 0);
        if (c.text) a.U32(3).Raw("hi", 3);
        else a.F64(42.0);
        Reply r = client().Ask(kSetItem, a);
        EXPECT_EQ(c.stored, r.U32()) << c.kind << " " << c.position;
    }
    // Position 2 counts from the head of the queue, not from the start of its storage.
    EXPECT_EQ(42.0, queue->items[queue->head + 2].val);
    EXPECT_STREQ("hi", RValue_StringText(&map->FirstNode()->entry.value));
    EXPECT_EQ(42.0, g_DsGrids.Get(grid)->Cell(1, 1)->val);
}

TEST_F(DebugLinkTest, BufferBlocks)
{
    // Blocks are 1024 bytes. 3000 bytes give two full blocks and a third at 2048 with 952 bytes;
    // block 9 is past the end and gets that last block instead.
    const int32_t big = Buffer_Create(3000, BUFFER_FIXED, 1);
    for (int i = 0; i < 3000; ++i) Buffer_Get(big)->Data()[i] = uint8_t(i);
    const int32_t empty = Buffer_Create(0, BUFFER_GROW, 1);
    struct Case {
        int32_t index;
        uint32_t block;
        uint32_t offset, count;
    } cases[] = {{big, 0, 0, 1024}, {big, 2, 2048, 952}, {big, 9, 2048, 952}, {empty, 0, 0, 0}};
    for (const Case& c : cases) {
        // A negative index means the buffer was not created, so there is nothing to ask about.
        if (c.index < 0) continue;
        Reply r = client().Ask(kBuffers, Args().S32(1).S32(c.index).U32(c.block));
        ASSERT_EQ(1u, r.U32());
        EXPECT_EQ(uint32_t(c.index), r.U32());
        r.U32();
        r.U32();
        r.U32();
        r.U32();
        EXPECT_EQ(c.offset, r.U32()) << c.block;
        ASSERT_EQ(c.count, r.U32()) << c.block;
        if (c.count) {
            // The fill repeats every 256 bytes and both offsets, 0 and 2048, are multiples of
            // that, so the first byte is 0 each time.
            EXPECT_EQ(uint8_t(c.offset), r.U8());
            r.Skip(c.count - 1);
        }
        EXPECT_EQ(0u, r.Left());
    }
    Reply missing = client().Ask(kBuffers, Args().S32(1).S32(555).U32(0));
    // Past the count and the echoed index, 0xFFFFFFFF marks a buffer that does not exist.
    missing.Skip(8);
    EXPECT_EQ(0xFFFFFFFFu, missing.U32());
}

TEST_F(DebugLinkTest, ImagesAreNotAvailableWithoutADevice)
{
    // Page 0 and surface 0 are asked for. Each gives a lone -1, the same answer as for a missing
    // image, instead of failing the request.
    Reply r = client().Ask(kImages, Args().S32(2).U32(0).U32(1).U32(0).U32(0));
    EXPECT_EQ(2u, r.U32());
    EXPECT_EQ(-1, r.S32());
    EXPECT_EQ(-1, r.S32());
    EXPECT_EQ(0u, r.Left());
}

// The state reply's sections as the debugger walks them, for each flag bit, paused and running.
TEST_F(DebugLinkTest, StateSectionsForEveryFlag)
{
    for (const bool paused : {false, true}) {
        client().Send(Request(paused ? kPause : kResume));
        client().PumpUntil([paused] { return g_DebuggerPaused == paused; });
        for (uint32_t bit = 0; bit <= 7; ++bit) {
            // Bits 0 to 6 give the flags 1 to 64, and the last round sends no flag at all.
            const int32_t flags = bit == 7 ? 0 : 1 << bit;
            Reply r = client().Ask(kState, Args().S32(flags));
            ASSERT_EQ(paused ? 1u : 0u, r.U32());
            // The sections read under this condition are sent only while paused; a running game's
            // reply leaves them out entirely rather than sending them empty.
            if (paused) {
                r.U32();
                r.U64();
                // No interpreter frame runs here.
                EXPECT_EQ(~uint64_t{0}, r.U64());
            }
            const uint32_t globals = r.U32();
            for (uint32_t i = 0; i < globals; ++i) {
                r.S32();
                ReadValue(r);
            }
            if (paused) r.String();
            for (int i = 0; i < 6; ++i) r.U32();
            const uint32_t instances = r.U32();
            r.Skip(size_t(instances) * 8);
            if (paused) {
                const uint32_t words = r.U32();
                // Flag 2 asks for the graphics words. Without it the section is still there, with
                // a count of 0.
                EXPECT_EQ(flags == 2 ? 38u : 0u, words);
                r.Skip(size_t(words) * 4);
                // Pages and surfaces other suites left are listed; none without the bit.
                const uint32_t pages = r.U32(), surfaces = r.U32();
                if (flags != 4) {
                    EXPECT_EQ(0u, pages);
                    EXPECT_EQ(0u, surfaces);
                }
                // A page takes one word and a surface two, its own id and its page's.
                r.Skip(size_t(pages) * 4 + size_t(surfaces) * 8);
                EXPECT_EQ("", r.String());
            }
            // The real check of the walk: a section whose length was misjudged leaves bytes here.
            EXPECT_EQ(0u, r.Left()) << "paused " << paused << " flags " << flags;
        }
    }
}

// A struct's variables along its chain, without the instance prototype and method objects,
// and values as the debugger decodes them.
TEST_F(DebugLinkTest, StructChainsAndValueEncodings)
{
    // Makes a struct with a class name and one numeric member, so that each link of the chain
    // below can be recognised by its variable.
    auto made = [](const char* className, const char* member, double value) {
        QBObjectBase* o = GCObject_Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        o->className = className;
        *o->GetOrAddMemberByName(member) = RValue_Real(value);
        return o;
    };
    QBObjectBase* hiddenInstance = made("[[Instance]]", "dbg_hidden_i", 3);
    QBObjectBase* base = made("base", "dbg_b", 2);
    QBObjectBase* method = made("[[Method]]", "dbg_hidden_m", 4);
    QBObjectBase* object = made("thing", "dbg_a", 1.5);
    // The chain runs thing, [[Method]], base, [[Instance]]. Skipping a hidden object must not end
    // the walk, since base comes after one.
    object->SetPrototype(method);
    method->SetPrototype(base);
    base->SetPrototype(hiddenInstance);

    Reply structs = client().Ask(kStructs, Args().U32(1).U64(uint64_t(uintptr_t(object))));
    EXPECT_EQ(1u, structs.U32());
    EXPECT_EQ(uint64_t(uintptr_t(object)), structs.U64());
    ASSERT_EQ(1u, structs.U32());
    // Two variables, not four: the struct's own first, then those inherited from base.
    ASSERT_EQ(2u, structs.U32());
    EXPECT_EQ("dbg_a", structs.String());
    EXPECT_EQ(1.5, ReadValue(structs).number);
    EXPECT_EQ("dbg_b", structs.String());
    EXPECT_EQ(2.0, ReadValue(structs).number);
    EXPECT_EQ(0u, structs.Left());

    RefDynamicArrayOfRValue* array = Array_Create();
    ASSERT_TRUE(Array_Grow(array, 2));
    array->items[0] = RValue_Real(1.5);
    array->items[1] = RValue_Object(object);
    // Structs and arrays are named on the wire by their address, widened to 64 bits.
    Reply arrays = client().Ask(kArrays, Args().U32(1).U64(uint64_t(uintptr_t(array))).S32(0));
    EXPECT_EQ(1u, arrays.U32());
    arrays.U64();
    // Length, first index and number of items sent. Each item then begins with its kind: 0 is
    // followed by a double, 6 by the object's address and one more word.
    EXPECT_EQ(2u, arrays.U32());
    EXPECT_EQ(0u, arrays.U32());
    EXPECT_EQ(2u, arrays.U32());
    EXPECT_EQ(0u, arrays.U32());
    EXPECT_EQ(1.5, arrays.F64());
    EXPECT_EQ(6u, arrays.U32());
    EXPECT_EQ(uint64_t(uintptr_t(object)), arrays.U64());
    EXPECT_EQ(0, arrays.S32());
    EXPECT_EQ(0u, arrays.Left());
    // Overwrites the slot so that the array no longer refers to the struct.
    array->items[1] = RValue_Real(0);
}

TEST_F(DebugLinkTest, MissingInstancesAndUnknownPointersAnswerAsMissing)
{
    // An instance that cannot be found still takes up its place in the reply: its id followed by
    // 0.
    Reply instances = client().Ask(kInstances, Args().U32(2).U32(0xFFFFFFFF).U32(123456));
    EXPECT_EQ(2u, instances.U32());
    EXPECT_EQ(0xFFFFFFFFu, instances.U32());
    EXPECT_EQ(0u, instances.U32());
    EXPECT_EQ(123456u, instances.U32());
    EXPECT_EQ(0u, instances.U32());

    // An address that belongs to no live object. It has to be looked up, not followed, because
    // reading through it could crash the process.
    const uint64_t bogus = 0x00007F0000001230ull;
    Reply structs = client().Ask(kStructs, Args().U32(2).U64(0).U64(bogus));
    EXPECT_EQ(2u, structs.U32());
    EXPECT_EQ(0u, structs.U64());
    EXPECT_EQ(0u, structs.U32());
    EXPECT_EQ(bogus, structs.U64());
    EXPECT_EQ(0u, structs.U32());

    Reply arrays = client().Ask(kArrays, Args().U32(1).U64(bogus).S32(0));
    // An unknown array has the same header as a real one, with length, first index and item count
    // all 0.
    EXPECT_EQ(1u, arrays.U32());
    EXPECT_EQ(bogus, arrays.U64());
    EXPECT_EQ(0u, arrays.U32());
    EXPECT_EQ(0u, arrays.U32());
    EXPECT_EQ(0u, arrays.U32());

    // A breakpoint address that is no instruction of any code is ignored.
    client().Send(Request(kBreakpoints, Args().U32(1).U64(bogus).U32(1)));
    // The list counts as received even though its only entry was ignored.
    client().PumpUntil([] { return Debug_BreakpointsReceived(); });
    EXPECT_EQ(0, VM_BreakpointCount());
    EXPECT_TRUE(Debug_BreakpointsReceived());
}

// Counts beyond the bytes that came read nothing past the request.
TEST_F(DebugLinkTest, CountsAreBoundedByTheBytesLeft)
{
    // A million ids are announced but two words follow, so two are answered.
    Reply instances = client().Ask(kInstances, Args().U32(1000000).U32(5).U32(6));
    EXPECT_EQ(2u, instances.U32());
    // The batch likewise answers the one command that came out of 1000.
    Reply batch = client().Ask(kBatch, Args().S32(1000).S32(int32_t(kSelected)));
    EXPECT_EQ(1u, batch.U32());
    Reply ds = client().Ask(kDataStructures, Args().U32(0xFFFFFFFF));
    EXPECT_EQ(0u, ds.U32());
    // A negative count is treated as none.
    Reply buffers = client().Ask(kBuffers, Args().S32(-5));
    EXPECT_EQ(0u, buffers.U32());
}

TEST_F(DebugLinkTest, ARequestSentByteByByteIsProcessedOnce)
{
    const std::string request = Request(kSelected);
    // Running turns between the bytes makes the server see many incomplete packets, which it must
    // keep until the rest arrives.
    for (char c : request) {
        client().Send(std::string(1, c));
        client().Pump(2);
    }
    Reply r = client().Next();
    EXPECT_EQ(kSelected, r.U32());
    // Further turns bring nothing more, so the request was not answered a second time.
    client().Pump(10);
    EXPECT_FALSE(client().peer().Ready());
}

TEST_F(DebugLinkTest, SizeWordsOutOfBoundsCloseTheConnection)
{
    // The first two sizes are too small for a request and the last is far too large. Waiting for
    // that many bytes would keep the link stuck.
    for (const uint32_t size : {uint32_t(8), uint32_t(15), uint32_t(0x7FFFFFFF)}) {
        // Each round ends the session, as a closed connection cannot be used again; the first
        // round takes the one from SetUp.
        if (!session) session = std::make_unique<LinkSession>();
        client().Send(Request(kSelected, {}, size));
        EXPECT_TRUE(client().PumpUntil([] { return !Debug_IsConnected(); })) << size << log.text;
        EXPECT_TRUE(client().SeesEnd()) << size;
        session.reset();
    }
}

// The announcement while no debugger is connected, on the fake clock, and its end at login.
class DebugPingTest : public sockettest::SocketTest {};

TEST_F(DebugPingTest, EveryHalfSecondUntilLogin)
{
    // A datagram socket on a port picked by the system plays the listening debugger.
    sockettest::Peer receiver(socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in a = sockettest::Loopback(0);
    ASSERT_EQ(0, bind(receiver.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a));
    const uint16_t udpPort = receiver.LocalPort();
    const uint16_t port = sockettest::FreePort();
    ASSERT_TRUE(Debug_StartServer(port));
    Debug_StartPing("127.0.0.1", udpPort);
    // Collects what has arrived without blocking; the loop ends when the socket has nothing more
    // to give.
    auto datagrams = [&] {
        std::vector<std::string> got;
        char bytes[256];
        ssize_t n;
        while ((n = recv(receiver.fd(), bytes, sizeof bytes, MSG_DONTWAIT)) > 0) got.emplace_back(bytes, size_t(n));
        return got;
    };
    std::vector<std::string> pings;
    // Twelve steps of 100000 microseconds make 1.2 seconds, enough for two pings half a second
    // apart. A ping sent on the first turn would have made it three.
    for (int i = 0; i < 12; ++i) {
        clock.Advance(100000);
        Debug_Tick();
        for (std::string& d : datagrams()) pings.push_back(d);
    }
    ASSERT_EQ(2u, pings.size());
    EXPECT_EQ(sockettest::Packet("CLS:Ping"), pings[0]);
    EXPECT_NE(std::string::npos, log.text.find("PingIP 127.0.0.1 Port:" + std::to_string(udpPort) + "\n"));
    EXPECT_NE(std::string::npos, log.text.find("---sent= 20\n"));

    {
        // The client runs this callback while it waits, so time and the runner's turns go on
        // during the login.
        Client client(port, [this] {
            clock.Advance(100000);
            Debug_Tick();
        });
        client.LogIn();
        EXPECT_NE(std::string::npos, log.text.find("DebuggerDestroyIPSocket "));
        // Throws away pings sent before the login was complete, so that the check below sees only
        // later ones.
        datagrams();
        // Two seconds pass, in which a running announcement would have sent about four pings.
        for (int i = 0; i < 20; ++i) {
            clock.Advance(100000);
            Debug_Tick();
        }
        EXPECT_TRUE(datagrams().empty());
    }
    Debug_Shutdown();
}

// "-debugserver", "-debugwait" and "-debugping" start the link at start-up; nothing starts
// without them.
TEST_F(DebugPingTest, TheCommandLineStartsTheLink)
{
    // Checked first with no options given, so the server found later can only come from the
    // command line.
    Debug_InitRemoteInterface();
    EXPECT_FALSE(Debug_HasServer());
    const uint16_t port = sockettest::FreePort();
    const std::string line = "prog -debugserver " + std::to_string(port) + " -debugwait -debugping 9";
    Runner_ParseCommandLine(line.c_str());
    Debug_InitRemoteInterface();
    EXPECT_TRUE(Debug_HasServer());
    EXPECT_TRUE(Debug_WaitAtStart());
    EXPECT_GE(Debug_Link().pingSocket, 0);
    EXPECT_EQ(9, Debug_Link().pingPort);
    Debug_Shutdown();
    // An empty command line puts the options back to their defaults, which keeps them from
    // starting a link in a later test.
    Runner_ParseCommandLine("");
    EXPECT_EQ(0, g_RunnerOptions.debugServerPort);
    EXPECT_FALSE(g_RunnerOptions.debugWait);
}

// Without a server every hook does nothing.
TEST(DebugLinkIdle, HooksWithoutAServerDoNothing)
{
    // Needs the tests before it to have shut their servers down; with one still running, the calls
    // below would prove nothing.
    ASSERT_FALSE(Debug_HasServer());
    Debug_Tick();
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_FALSE(g_DebuggerPaused);
    Debug_ReapplyBreakpoints();
    EXPECT_FALSE(Debug_ServiceThreadRunning());
}

}  // namespace
}  // namespace debugtest
