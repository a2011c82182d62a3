#pragma once
// Edit stamps: a container takes a new stamp at each edit, so a remembered answer can tell it
// still holds by comparing one number. One count serves every container, so no two of them
// (nor one before and after an edit, nor a new one at a freed one's address) share a stamp;
// 0 is never handed out.
#include <atomic>
#include <cstdint>

inline uint64_t EditStamp_Next()
{
    static std::atomic<uint64_t> s_count{0};
    return s_count.fetch_add(1, std::memory_order_relaxed) + 1;
}
