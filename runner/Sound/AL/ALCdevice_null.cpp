/*
 * Mixes at the pace of the clock with no real output behind it. Starting playback allocates one
 * block of update size frames and runs a worker that turns elapsed time into frames due, mixing
 * them block by block. Stopping only asks the worker to end; the destructor stops it fully before
 * freeing the block.
 */
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/Thread.h"
#include "runner/Platform/Timing.h"
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/AL/ALu.h"

ALCdevice_null::~ALCdevice_null()
{
    // The routine reads the device: it must be gone before any field is.
    thread->Stop();
    MEM_FREE(mixBlock);
    mixBlock = nullptr;
}

void ALCdevice_null::StartPlayback()
{
    if (!mixBlock) {
        size_t bytes = size_t(ALu_FormatBytes(format)) * size_t(ALu_FormatChannels(format)) * size_t(updateSize);
        mixBlock = MemoryManager::Alloc(bytes, "Sound/AL/ALCdevice_null", 68, true);
    }
    thread->Start(&ALCdevice_null::Run, this, "ALCdevice_null thread", 1);
}

void ALCdevice_null::StopPlayback() { thread->RequestStop(); }

void ALCdevice_null::Run(Thread* thread)
{
    ALCdevice_null* device = static_cast<ALCdevice_null*>(thread->Argument());
    const int64_t frequency = device->frequency;
    const int64_t update = device->updateSize;
    if (frequency <= 0 || update <= 0) return;
    int64_t base = Timing_GetMicros();
    while (!thread->StopRequested()) {
        int64_t due = (Timing_GetMicros() - base) * frequency / 1000000;
        // At 48000 Hz with 1600 frames a block, 33333 µs gives 1599 frames and the loop sleeps;
        // 33334 µs gives 1600 and a block is mixed.
        if (due < update) {
            Timing_SleepMs(1);
            continue;
        }
        if (due > device->m_longestCatchUp.load(std::memory_order_relaxed))
            device->m_longestCatchUp.store(due, std::memory_order_relaxed);
        // Checked per block as well, so that a long catch-up cannot hold up a close.
        while (due >= update && !thread->StopRequested()) {
            ALu_Mix(device, device->mixBlock, int(update), true);
            ALu_AdvanceSources(device, int(update));
            device->m_mixedFrames.fetch_add(update, std::memory_order_acq_rel);
            due -= update;
            // Moves on by the block's length, not to the present time, so a late wake is caught
            // up.
            base += update * 1000000 / frequency;
        }
    }
}
