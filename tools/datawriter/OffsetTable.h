#pragma once
// The table shape most chunks and record lists share: {count; count absolute offsets}, each
// item's record written by put after the table. Items that present() refuses keep offset 0.
#include <cstdint>
#include <vector>

#include "tools/datawriter/DataWriter.h"

namespace datawriter {

template <class T, class Put, class Present>
uint32_t OffsetTable(DataWriter& w, const std::vector<T>& items, Put put, Present present)
{
    const uint32_t start = w.Word(uint32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i) w.Word(0);
    for (size_t i = 0; i < items.size(); ++i) {
        if (!present(items[i])) continue;
        w.PatchWord(start + 4 + uint32_t(i) * 4, w.Here());
        put(items[i]);
    }
    return start;
}

template <class T, class Put>
uint32_t OffsetTable(DataWriter& w, const std::vector<T>& items, Put put)
{
    return OffsetTable(w, items, put, [](const T&) { return true; });
}

// A slot table of records with a present flag (absent ones are empty slots).
template <class T, class Put>
uint32_t SlotTable(DataWriter& w, const std::vector<T>& items, Put put)
{
    return OffsetTable(w, items, put, [](const T& item) { return item.present; });
}

}  // namespace datawriter
