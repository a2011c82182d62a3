#pragma once
// The buffer built-ins: one group of 41 names in a fixed order.

// Makes the "Buffer_Alloc" and "g_pBufferMutex" locks, then registers the group.
void InitBufferFunctions();
