/*
 * Checks that the memory manager answers a zero-size request with null.
 */
#include "runner/Platform/MemoryManager.h"

#include <gtest/gtest.h>

TEST(MemoryManagerSmoke, ZeroSizeIsNull) { EXPECT_EQ(MemoryManager::Alloc(0, __FILE__, __LINE__, true), nullptr); }
