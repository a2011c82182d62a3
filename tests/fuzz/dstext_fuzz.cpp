// Untrusted data-structure texts through every reader (first byte: kind and legacy flag). A
// text that reads must write a text that reads back to the same text.
#include <cstdint>
#include <cstring>
#include <string>

#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Support/DS_Grid.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Priority.h"
#include "runner/Support/DS_Queue.h"
#include "runner/Support/DS_Stack.h"
#include "runner/Support/DS_Tables.h"
#include "runner/Support/DS_TextForm.h"

namespace {

void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

std::string Take(char* text)
{
    std::string s = text;
    MEM_FREE(text);
    return s;
}

template <class T>
bool WritesInReadOrder(const T&)
{
    return true;
}
// A map keyed by arrays orders those entries by where the arrays lie, which differs between
// two reads: the same entries in another order.
bool WritesInReadOrder(const CDS_Map& map)
{
    for (CDS_MapNode* n = map.FirstNode(); n; n = map.NextNode(n))
        if (RValue_GetKind(&n->entry.key) == KIND_ARRAY) return false;
    return true;
}

template <class T, class Read, class Write>
void RoundTrip(T& a, T& b, const char* text, bool legacy, Read read, Write write)
{
    if (!read(&a, text, legacy)) return;
    std::string first = Take(write(&a));
    Check(read(&b, first.c_str(), false));
    const std::string second = Take(write(&b));
    Check(WritesInReadOrder(b) ? second == first : second.size() == first.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DummyConsole quiet(false);
    g_ReleaseLog = &quiet;
    if (size < 1) return 0;
    const int kind = data[0] % 6;
    const bool legacy = (data[0] & 0x80) != 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* t = text.c_str();
    switch (kind) {
    case 0: {
        CDS_List a, b;
        RoundTrip(a, b, t, legacy, DS_ListRead, DS_ListWrite);
        break;
    }
    case 1: {
        CDS_Map a, b;
        RoundTrip(a, b, t, legacy, DS_MapRead, DS_MapWrite);
        break;
    }
    case 2: {
        CDS_Grid a(0, 0), b(0, 0);
        RoundTrip(a, b, t, legacy, DS_GridRead, DS_GridWrite);
        break;
    }
    case 3: {
        CDS_Stack a, b;
        RoundTrip(a, b, t, legacy, DS_StackRead, DS_StackWrite);
        break;
    }
    case 4: {
        CDS_Queue a, b;
        RoundTrip(a, b, t, legacy, DS_QueueRead, DS_QueueWrite);
        break;
    }
    case 5: {
        CDS_Priority a, b;
        RoundTrip(a, b, t, legacy, DS_PriorityRead, DS_PriorityWrite);
        break;
    }
    }
    DS_FreeAll();
    return 0;
}
