// The debugger's commands: run-state changes that send nothing, and requests answered by a
// reply whose size word is patched once the body is written.
#include <algorithm>

#include "runner/Support/Support_Buffer.h"
#include "runner/Buffer/Buffer_Table.h"
#include "runner/Code/RValue.h"
#include "runner/VM/VM_Breakpoints.h"
#include "runner/VM/VM_Exec.h"
#include "runner/VM/VM_Frame.h"
#include "runner/Debug/Debug_LinkState.h"
#include "runner/Debug/Debug_Values.h"
#include "runner/Debug/Debug_Wire.h"
#include "runner/Debug/MemoryUsage.h"
#include "runner/Base/Profiler.h"
#include "runner/Networking/qbServer.h"
#include "runner/Networking/qbSocket.h"
#include "runner/Object/InstanceSource.h"
#include "runner/Object/ObjectBase.h"
#include "runner/Code/RefArray.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Base/FrameLoopState.h"
#include "runner/Debug/Debug_SideFile.h"

namespace {

// Bytes of buffer contents sent per entry of a Buffers reply, and the unit of the block number in
// its request.
constexpr int32_t kBufferBlock = 1024;

// These values arrive in the packet's command word, so renumbering one breaks the agreement with
// the debugger at the other end. The numbering has a gap at 5.
enum DebugCommand : uint32_t {
    kCmdFrameData = 1,
    kCmdGameData = 2,
    kCmdPause = 3,
    kCmdResume = 4,
    kCmdStep = 6,
    kCmdInstances = 7,
    kCmdStructs = 8,
    kCmdBreakpoints = 9,
    kCmdWatches = 10,
    kCmdState = 11,
    kCmdArrays = 12,
    kCmdDataStructures = 13,
    kCmdRestart = 14,
    kCmdSelected = 15,
    kCmdBuffers = 16,
    kCmdSetItem = 17,
    kCmdImages = 18,
    kCmdBatch = 19,
    kCmdQuit = 20,
    kCmdDebugInfo = 21,
};

// Reports memory in use less what debugging itself takes up: the server's receive buffer, the
// reply buffer being written and the log capture when there is one. The sum is kept in 64 bits
// until it is written as one word.
void WriteMemoryInUse(DebugWriter& out)
{
    int32_t inUse = 0;
    uint64_t poolFree = 0;
    Memory_GetUsage(inUse, poolFree);
    int64_t figure = inUse;
    if (qbServer* server = Debug_Link().server.get()) figure -= int64_t(server->receiveBuffer.size());
    figure -= out.Buffer()->Size();
    if (Debug_HasLogCapture()) figure -= kDebugLogCaptureSize;
    out.U32(uint32_t(figure));
    out.U64(poolFree);
}

void FrameData(DebugWriter& out, DebugReader& in)
{
    // Both request words are read first; the echo goes back unchanged in the reply.
    const uint32_t echo = in.U32();
    const int32_t flags = in.S32();
    out.U32(g_DebuggerPaused ? 1 : 0);
    out.U32(echo);
    Debug_WriteFrameRate(out);
    WriteMemoryInUse(out);
    if (Game_IsNewFormat()) Debug_WriteEvents(out);
    Debug_WriteCapturedLog(out);
    // Bit 0 switches the profiler and bit 1 switches the frame wait off: flags 3 means profiler
    // on, no waiting, and flags 0 the reverse. The profiler is switched before its data is written
    // below.
    Profiler::SetEnabled((flags & 1) != 0);
    g_FrameLoop.frameWait = (flags & 2) == 0;
    Profiler::WriteDebugData(out);
}

void Instances(DebugWriter& out, DebugReader& in)
{
    // The second argument is the size in bytes of one request entry, here a single id; the other
    // list commands pass the size of theirs in the same way.
    const uint32_t n = in.Count(in.U32(), 4);
    out.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const auto id = int32_t(in.U32());
        out.U32(uint32_t(id));
        CInstance* inst = id >= 0 ? Instance_FindById(id) : nullptr;
        // An id that finds nothing still gets its entry, the id and a 0, so the reply keeps one
        // entry per requested id in the same order.
        if (!inst) {
            out.U32(0);
            continue;
        }
        out.U32(1);
        Debug_WriteInstance(out, inst);
    }
}

void Structs(DebugWriter& out, DebugReader& in)
{
    const uint32_t n = in.Count(in.U32(), 8);
    out.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t address = in.U64();
        out.U64(address);
        // The address comes from the debugger, so the object's kind is read only once the address
        // is known to be a live object; the order of the two tests must stay. Arrays answer 0
        // here, as they have a command of their own.
        const bool live = Debug_IsLiveObject(address, -1) &&
                          reinterpret_cast<QBObjectBase*>(uintptr_t(address))->kind != OBJECT_KIND_ARRAY;
        if (!live) {
            out.U32(0);
            continue;
        }
        out.U32(1);
        Debug_WriteStructVariables(out, reinterpret_cast<QBObjectBase*>(uintptr_t(address)), true);
    }
}

void State(DebugWriter& out, DebugReader& in)
{
    const auto flags = uint32_t(in.S32());
    out.U32(g_DebuggerPaused ? 1 : 0);
    // The running reply carries no memory figures; the paused one has them between the paused word
    // and the state.
    if (!g_DebuggerPaused) {
        Debug_WriteRunningState(out, flags);
        return;
    }
    WriteMemoryInUse(out);
    Debug_WritePausedState(out, flags);
}

void Arrays(DebugWriter& out, DebugReader& in)
{
    const uint32_t n = in.Count(in.U32(), 12);
    out.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t address = in.U64();
        // This word of the entry is read only to bring the reader to the next one; the reply holds
        // the whole array, from element 0.
        in.S32();
        out.U64(address);
        const auto* array = Debug_IsLiveObject(address, OBJECT_KIND_ARRAY)
                                ? reinterpret_cast<const RefDynamicArrayOfRValue*>(uintptr_t(address))
                                : nullptr;
        // A dead address, an array without items and a negative length all come out as 0 elements,
        // so the entry keeps its shape.
        const int32_t count = array && array->items ? std::max(array->length, 0) : 0;
        out.U32(uint32_t(count));
        out.U32(0);
        out.U32(uint32_t(count));
        for (int32_t k = 0; k < count; ++k) Debug_WriteValue(out, &array->items[k]);
    }
}

void DataStructures(DebugWriter& out, DebugReader& in)
{
    const uint32_t n = in.Count(in.U32(), 12);
    out.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t kind = in.U32();
        const auto index = int32_t(in.U32());
        const int32_t start = in.S32();
        out.U32(kind);
        out.U32(uint32_t(index));
        // A negative start is reported as 0, while Debug_WriteDsRange gets the number as it was
        // sent.
        out.U32(uint32_t(std::max(start, 0)));
        Debug_WriteDsRange(out, kind, index, start);
    }
}

void Buffers(DebugWriter& out, DebugReader& in)
{
    // The count is signed in this request; a negative one becomes 0 rather than a huge unsigned
    // number.
    const uint32_t n = in.Count(uint32_t(std::max(in.S32(), 0)), 8);
    out.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t index = in.S32();
        const uint32_t block = in.U32();
        out.U32(uint32_t(index));
        IBuffer* buffer = Buffer_Get(index);
        if (!buffer) {
            out.U32(kDebugMissing);
            continue;
        }
        const int64_t size = buffer->Size();
        int64_t offset = int64_t(block) * kBufferBlock;
        // A block past the end falls back to the last one: with 2500 bytes, block 5 asks for
        // offset 5120, which becomes 2048, and 452 bytes are sent. An empty buffer gives offset 0
        // and count 0.
        if (offset >= size) offset = size > 0 ? ((size - 1) / kBufferBlock) * kBufferBlock : 0;
        const auto count = int32_t(std::clamp<int64_t>(size - offset, 0, kBufferBlock));
        out.U32(uint32_t(size));
        out.U32(uint32_t(buffer->Kind()));
        out.U32(uint32_t(buffer->Alignment()));
        out.U32(uint32_t(buffer->Position()));
        out.U32(uint32_t(offset));
        out.U32(uint32_t(count));
        if (count > 0) out.Bytes(buffer->Data() + offset, count);
    }
}

void SetItem(DebugWriter& out, DebugReader& in)
{
    const uint32_t kind = in.U32();
    const auto index = int32_t(in.U32());
    const auto position = int32_t(in.U32());
    const auto y = int32_t(in.U32());
    const uint32_t type = in.U32();
    RValue value = RValue_Real(0.0);
    // Type 1 carries a string, and any other type is read as a 64-bit float.
    if (type == 1) {
        char* text = Debug_ReadString(in);
        RValue_InitString(&value, text ? text : "");
        if (text) MEM_FREE(text);
    } else {
        value = RValue_Real(in.F64());
    }
    out.U32(Debug_SetDsItem(kind, index, position, y, &value) ? 1 : 0);
    RValue_Free(&value);
}

void Images(DebugWriter& out, DebugReader& in)
{
    const uint32_t n = in.Count(uint32_t(std::max(in.S32(), 0)), 8);
    out.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        // Read in a statement of its own because C++ does not fix the order in which call
        // arguments are evaluated, and the id must be read before the flag.
        const auto id = int32_t(in.U32());
        Debug_WriteImage(out, id, in.U32() != 0);
    }
}

// Writes just the body for one command, so a single request and each part of a batch can share it.
// The batch command is not among the cases, so a batch inside a batch ends up as unknown.
void Debug_ReadCommand(uint32_t kind, DebugWriter& out, DebugReader& in)
{
    switch (kind) {
    case kCmdFrameData: FrameData(out, in); break;
    case kCmdInstances: Instances(out, in); break;
    case kCmdStructs: Structs(out, in); break;
    case kCmdWatches: Debug_EvaluateWatches(out, in); break;
    case kCmdState: State(out, in); break;
    case kCmdArrays: Arrays(out, in); break;
    case kCmdDataStructures: DataStructures(out, in); break;
    case kCmdSelected: out.U32(uint32_t(Debug_SelectedInstance())); break;
    case kCmdBuffers: Buffers(out, in); break;
    case kCmdSetItem: SetItem(out, in); break;
    case kCmdImages: Images(out, in); break;
    default: g_ReleaseLog->Output("Debug_ReadCommand: unknown command %d\n", int(kind)); break;
    }
}

// The size word counts every byte sent; the head's command word is left out when withCommand
// is false.
void BeginReply(DebugWriter& out, uint32_t command, bool withCommand = true)
{
    out.U32(kDebugPacketMagic);
    // Holds the place of the size at byte 4 until SendReply fills it in. The reply buffer must
    // therefore be at position 0 when the head is begun.
    out.U32(0);
    if (withCommand) out.U32(command);
}

void SendReply(qbSocket* connection, DebugWriter& out)
{
    // The end position is the total size, head included: magic, size, command and one body word
    // make 16. It is taken before seeking back, and the second seek returns the buffer to its end.
    const int32_t end = out.Position();
    out.Buffer()->Seek(0, 4);
    out.U32(uint32_t(end));
    out.Buffer()->Seek(0, end);
    // A large reply may leave a blocking socket's send time-out in pieces.
    for (int32_t sent = 0; sent < end;) {
        const int n = connection->Send(out.Buffer()->Data() + sent, end - sent);
        // An error or a closed connection ends the sending, and the rest of the reply is dropped.
        if (n <= 0) break;
        sent += n;
    }
}

void Debug_SendRequestReply(uint32_t command, qbSocket* connection, DebugWriter& out, DebugReader& in)
{
    BeginReply(out, command);
    // A batch answers with one head, the count and then each command's kind followed by its body,
    // all under one size word and sent as one reply.
    if (command == kCmdBatch) {
        const uint32_t n = in.Count(uint32_t(std::max(in.S32(), 0)), 4);
        out.U32(n);
        for (uint32_t i = 0; i < n; ++i) {
            const auto kind = uint32_t(in.S32());
            out.U32(kind);
            Debug_ReadCommand(kind, out, in);
        }
    } else {
        Debug_ReadCommand(command, out, in);
    }
    SendReply(connection, out);
}

void Breakpoints(DebugReader& in)
{
    const bool conditions = Game_IsNewFormat();
    const uint32_t n = in.Count(in.U32(), conditions ? 16 : 12);
    // The list replaces the breakpoints set before: the instruction words are restored first, and
    // the new set is applied only after the whole list has been read.
    VM_RestoreBreakpointWords();
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t address = in.U64();
        const bool on = in.U32() != 0;
        // Only the new format's entries carry a condition size, which is why the entry size above
        // is 16 or 12.
        uint32_t size = conditions ? in.U32() : 0;
        const uint8_t* condition = size ? in.Span(&size) : nullptr;
        auto* word = reinterpret_cast<uint32_t*>(uintptr_t(address));
        // Checked after the condition has been read, so a rejected entry still uses up its bytes
        // and the next one starts in the right place. An address that is no instruction never
        // reaches the breakpoint calls.
        if (!VM_IsInstructionAddress(word)) continue;
        if (on)
            VM_AddBreakpoint(word, int32_t(size), condition);
        else
            VM_RemoveBreakpoint(word);
    }
    VM_ApplyBreakpoints();
    Debug_Link().breakpointsReceived = true;
}

void Debug_SendGameData(qbSocket* connection, DebugWriter& out)
{
    BeginReply(out, kCmdGameData);
    Debug_WriteGameData(out);
    SendReply(connection, out);
}

// The side file whole after a head without command word; u32 0 without one.
void Debug_SendQBDebug(qbSocket* connection, DebugWriter& out)
{
    size_t size = 0;
    const uint8_t* bytes = LoadGame_DebugFileBytes(&size);
    BeginReply(out, kCmdDebugInfo, false);
    // The 8 bytes set aside are the head's magic and size words, so the total still fits a signed
    // 32-bit position.
    if (bytes && size <= size_t(INT32_MAX - 8))
        out.Bytes(bytes, int32_t(size));
    else
        out.U32(0);
    g_ReleaseLog->Output("Debug_SendQBDebug: packet size %d\n", int(out.Position()));
    SendReply(connection, out);
}

}  // namespace

void ProcessDebugPacket(qbSocket* connection, IBuffer* reply, const void* packet, int32_t byteCount)
{
    // A packet shorter than the request head is ignored without a reply. This also keeps the
    // command word at byte 12 and the body size computed below within the packet.
    if (!connection || !reply || !packet || byteCount < int32_t(kDebugRequestHeadSize)) return;
    const auto* bytes = static_cast<const uint8_t*>(packet);
    const uint32_t command = Socket_ReadWord(bytes + 12);
    DebugReader in(bytes + kDebugRequestHeadSize, size_t(byteCount) - kDebugRequestHeadSize);
    DebugWriter out(reply);
    switch (command) {
    case kCmdFrameData:
    case kCmdInstances:
    case kCmdStructs:
    case kCmdWatches:
    case kCmdState:
    case kCmdArrays:
    case kCmdDataStructures:
    case kCmdBuffers:
    case kCmdSetItem:
    case kCmdImages:
    case kCmdBatch: Debug_SendRequestReply(command, connection, out, in); break;
    case kCmdGameData: Debug_SendGameData(connection, out); break;
    case kCmdDebugInfo: Debug_SendQBDebug(connection, out); break;
    case kCmdPause:
        Profiler::SetSuspended(true);
        g_DebuggerPaused = true;
        Debug_Link().pauseRequest = true;
        // Pausing also resets the line and code of the step record, so nothing set there before
        // the pause remains.
        Debug_Link().step.line = -1;
        Debug_Link().step.code = nullptr;
        break;
    case kCmdResume: Debug_SetPaused(false); break;
    case kCmdStep: Debug_RequestStep(int32_t(in.U32())); break;
    case kCmdBreakpoints: Breakpoints(in); break;
    case kCmdRestart: Debug_RequestRestart(); break;
    case kCmdSelected:
        // Debug_ReadCommand answers the same command inside a batch, so the two bodies must stay
        // alike.
        BeginReply(out, command);
        out.U32(uint32_t(Debug_SelectedInstance()));
        SendReply(connection, out);
        break;
    case kCmdQuit: Debug_RequestQuit(); break;
    default: g_ReleaseLog->Output("ProcessDebugPacket called with unknown command %d\n", int(command)); break;
    }
}
