#pragma once
// The streaming workers. Each owns a few channels and a lock ("OggMutex") guarding their
// commands, busy flags and its error text; the main thread records commands, the worker picks
// them up once per pass and otherwise works alone. A pass is a routine of its own so that tests
// can drive passes one by one instead of running the thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "runner/Platform/Mutex.h"
#include "runner/Platform/Thread.h"
#include "runner/Sound/Ogg_Channel.h"

struct CSound;

// How workers run: their own threads, passes driven by the caller (tests), or a start that
// fails as a thread that cannot be made does.
enum class OggWorkerMode { Threads, Manual, FailToStart };

enum class OggPass { Again, AgainAtOnce, Ended };

class OggWorker {
public:
    virtual ~OggWorker() = default;

    // Worker side: formats and appends to the error text under the lock; never logs.
    void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Main thread: prints the pending text after "ThreadIndex:(%d): " and clears it.
    void FlushErrors();

    // One pick-up and the work that follows it.
    virtual OggPass Pass() = 0;

    bool IsRunning() const { return m_running; }
    Mutex& Lock() { return *m_lock; }
    int32_t ChannelCount() const { return m_channelCount; }
    SOggChannel* Channel(int32_t slot) { return slot >= 0 && slot < m_channelCount ? &m_channels[slot] : nullptr; }
    // Read under the lock.
    bool IsBusy(int32_t slot);
    // The channel has ended: busy is cleared, unless a play recorded since the pick-up owns it now.
    void ClearBusy(SOggChannel& channel);

    static void SetMode(OggWorkerMode mode);
    static OggWorkerMode Mode();

protected:
    // Makes the channels, binding channel i to source-table entry first + i × stride (no source
    // for groups), and starts the thread; false (released) when it cannot start.
    bool Launch(int32_t index, int32_t first, int32_t stride, int32_t count, bool bound, const char* label,
                int priority);
    // Asks the worker to end at its next pass and waits for it.
    void EndAndWait();
    void Release();

    std::string m_errorText;
    bool m_errorPending = false;
    bool m_quitRequest = false;
    bool m_running = false;
    std::unique_ptr<SOggChannel[]> m_channels;
    int32_t m_channelCount = 0;
    int32_t m_index = 0;
    std::unique_ptr<uint8_t[]> m_snapshot;
    std::unique_ptr<Mutex> m_lock;
    std::unique_ptr<Thread> m_thread;

private:
    static void Run(Thread* thread);
};

class OggThread final : public OggWorker {
public:
    ~OggThread() override { Quit(); }

    bool Start(int32_t index, int32_t first, int32_t stride, int32_t count);
    void Play(int32_t slot, CSound* sound, bool loop, float seconds, uint32_t mask);
    void Stop(int32_t slot);
    void Seek(int32_t slot, float seconds);
    void SetPaused(int32_t slot, bool paused);
    void Quit();

    OggPass Pass() override;

    // Sources restarted because they ran dry before their refill; of those, the starved ones: more
    // than a block of audio was mixed since the pass before, which left at least a block queued,
    // so the worker was not run in time for what the device took (a late pass, or a device thread
    // catching up at once). Restarts that are not starved would be the worker's own fault.
    int64_t Restarts() const { return m_restarts.load(std::memory_order_relaxed); }
    int64_t StarvedRestarts() const { return m_starvedRestarts.load(std::memory_order_relaxed); }
    int64_t LongestPassGapMicros() const { return m_longestGap.load(std::memory_order_relaxed); }

private:
    void Service(SOggChannel& channel, uint8_t command);

    std::atomic<int64_t> m_restarts{0};
    std::atomic<int64_t> m_starvedRestarts{0};
    std::atomic<int64_t> m_longestGap{0};
    int64_t m_passStart = -1;
    int64_t m_previousPassMixed = 0;
};
