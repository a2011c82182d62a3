/*
 * Keeps a per-thread count of each ranked lock and reports one taken while a later one is held.
 * The hooks take the index that LockOrder_Rank gives and skip -1. The check comes before the lock,
 * so a bad order is reported even if the lock would then block.
 */
#include "runner/Platform/LockOrder.h"

#include <cassert>
#include <cstring>
#include <thread>

#include "runner/Platform/Console.h"

namespace {

constexpr int kRanks = 3;
const char* const kRanked[kRanks] = {"SocketMutex", "HttpMutex", "DsMutex"};
constexpr int kSocket = 0;

// Static initialisation runs on the main thread.
const std::thread::id s_mainThread = std::this_thread::get_id();
thread_local int32_t t_held[kRanks] = {};

void DefaultViolation(const char* taking, const char* holding)
{
    if (g_ReleaseLog) g_ReleaseLog->Output("Lock order violation: %s taken while holding %s\n", taking, holding);
    assert(!"lock order violation");
}

LockOrderViolationHandler s_handler = DefaultViolation;

}  // namespace

int LockOrder_Rank(const char* label)
{
    if (!label) return -1;
    for (int r = 0; r < kRanks; ++r)
        if (std::strcmp(label, kRanked[r]) == 0) return r;
    return -1;
}

void LockOrder_SetViolationHandler(LockOrderViolationHandler handler) { s_handler = handler ? handler : DefaultViolation; }

#ifdef NDEBUG
void LockOrder_BeforeLock(int) {}
void LockOrder_AfterLock(int) {}
void LockOrder_AfterUnlock(int) {}
#else
void LockOrder_BeforeLock(int r)
{
    if (r < 0 || t_held[r] > 0) return;
    if (r == kSocket && std::this_thread::get_id() == s_mainThread) return;
    // Taking HttpMutex (1) while holding DsMutex (2) finds k = 2 and reports; the reverse starts
    // at k = 3 and passes.
    for (int k = r + 1; k < kRanks; ++k)
        if (t_held[k] > 0) {
            s_handler(kRanked[r], kRanked[k]);
            return;
        }
}

void LockOrder_AfterLock(int r)
{
    if (r >= 0) ++t_held[r];
}

void LockOrder_AfterUnlock(int r)
{
    // The count stays at zero for an unlock that had no counted lock.
    if (r >= 0 && t_held[r] > 0) --t_held[r];
}
#endif
