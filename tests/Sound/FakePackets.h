/*
 * Implements audio::PacketSource over a queue guarded by one mutex. Push and PushSamples append
 * blocks of bytes, NextPacketFrames sizes the front one in frames, and GetPacket moves it out and
 * lends a pointer to its bytes until ReleasePacket. Drained is true only when the queue is empty
 * and no packet is held, so a packet still being read counts as pending.
 */
#pragma once
// A capture packet source the test feeds: packets queued by the test, taken by the capture
// thread.
#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/audio/AudioDevice.h"

namespace audiotest {

// Packets queued by the test, taken by the capture thread.
class FakePackets final : public audio::PacketSource {
public:
    explicit FakePackets(const audio::Format& format) : format_(format) {}

    void Push(std::vector<uint8_t> bytes, bool silent = false)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back({std::move(bytes), silent});
    }
    template <typename T>
    void PushSamples(const std::vector<T>& samples, bool silent = false)
    {
        std::vector<uint8_t> bytes(samples.size() * sizeof(T));
        std::memcpy(bytes.data(), samples.data(), bytes.size());
        Push(std::move(bytes), silent);
    }
    // Everything pushed has been taken and released.
    bool Drained()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return queue_.empty() && !holding_;
    }

    const audio::Format& GetFormat() const override { return format_; }
    int NextPacketFrames() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Whole frames only: with 4-byte frames, 10 bytes count as 2. Zero also stands for an
        // empty queue.
        return queue_.empty() ? 0 : int(queue_.front().bytes.size() / size_t(format_.FrameBytes()));
    }
    audio::Packet GetPacket(int maxFrames) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        audio::Packet p;
        if (queue_.empty()) return p;
        // The entry moves into a member so that p.data outlives the pop and later pushes; the next
        // successful GetPacket replaces it.
        current_ = std::move(queue_.front());
        queue_.pop_front();
        holding_ = true;
        p.data = current_.bytes.data();
        p.frames = std::min(maxFrames, int(current_.bytes.size() / size_t(format_.FrameBytes())));
        p.silent = current_.silent;
        return p;
    }
    void ReleasePacket(int) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the flag changes; the frame count passed in is ignored.
        holding_ = false;
    }

private:
    struct Entry {
        std::vector<uint8_t> bytes;
        bool silent = false;
    };
    audio::Format format_;
    std::mutex mutex_;
    std::deque<Entry> queue_;
    Entry current_;
    bool holding_ = false;
};

}  // namespace audiotest
