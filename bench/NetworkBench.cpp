// Receiving 64-byte packets over loopback: the engine path from the read through cutting to the
// posted network event (the frame's network pump, then the queue drained), beside a bare
// recv-and-cut loop over the same bytes. Items are packets; the goal is at least a tenth of the
// bare loop's rate.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runner/Buffer/Buffer_Table.h"
#include "runner/Networking/Async_Requests.h"
#include "runner/Networking/Network_Table.h"
#include "runner/Networking/qbSocket.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/DS_Common.h"

namespace {

constexpr int kPacketsPerBatch = 256;
constexpr int kPayload = 64;

std::string Batch()
{
    std::string one(kPacketHeaderSize + kPayload, 'p');
    Socket_WriteWord(reinterpret_cast<uint8_t*>(one.data()), kPacketMagic);
    Socket_WriteWord(reinterpret_cast<uint8_t*>(one.data()) + 4, kPacketHeaderSize);
    Socket_WriteWord(reinterpret_cast<uint8_t*>(one.data()) + 8, kPayload);
    std::string all;
    for (int i = 0; i < kPacketsPerBatch; ++i) all += one;
    return all;
}

// A loopback connection: the listener's end writes, the other end is returned to read.
struct Link {
    int writer = -1;
    int reader = -1;
    Link()
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener, 1);
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
        reader = socket(AF_INET, SOCK_STREAM, 0);
        connect(reader, reinterpret_cast<sockaddr*>(&a), sizeof a);
        writer = accept(listener, nullptr, nullptr);
        close(listener);
    }
    ~Link()
    {
        close(writer);
        close(reader);
    }
};

void NoDelivery(int32_t) {}

void BM_NetworkFramingToEvent(benchmark::State& state)
{
    // The memory pools on, as in a running game.
    MemoryManager::Init();
    DummyConsole quiet(false);
    tagIConsole* saved = g_ReleaseLog;
    g_ReleaseLog = &quiet;
    Async_SetDeliveryHook(NoDelivery);
    Link link;
    const int32_t index = Network_AllocSocket();
    SocketTableEntry* entry = Network_Entry(index);
    entry->socket = std::make_unique<qbSocket>(link.reader, eSocketType_tcp);
    entry->socket->id = index;
    entry->socket->receiveBuffer.resize(65536);
    const std::string batch = Batch();
    for (auto _ : state) {
        send(link.writer, batch.data(), batch.size(), 0);
        do Network_Update();
        while (entry->socket->Available() > 0);
        Async_ProcessQueue();
    }
    state.SetItemsProcessed(state.iterations() * kPacketsPerBatch);
    entry->socket->handle = kNetInvalidHandle;  // the link closes its own descriptor
    Network_FreeSocket(index);
    Async_SetDeliveryHook(nullptr);
    g_ReleaseLog = saved;
}
BENCHMARK(BM_NetworkFramingToEvent);

void BM_NetworkBareRecvAndCut(benchmark::State& state)
{
    Link link;
    const std::string batch = Batch();
    std::vector<uint8_t> buffer(65536);
    for (auto _ : state) {
        send(link.writer, batch.data(), batch.size(), 0);
        size_t got = 0;
        while (got < batch.size()) {
            const ssize_t n = recv(link.reader, buffer.data() + got, buffer.size() - got, 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        int packets = 0;
        for (size_t at = 0; at + kPacketHeaderSize <= got;) {
            at += kPacketHeaderSize + Socket_ReadWord(buffer.data() + at + 8);
            ++packets;
        }
        benchmark::DoNotOptimize(packets);
    }
    state.SetItemsProcessed(state.iterations() * kPacketsPerBatch);
}
BENCHMARK(BM_NetworkBareRecvAndCut);

}  // namespace
