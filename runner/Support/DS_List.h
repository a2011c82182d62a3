#pragma once
// The list behind the ds_list built-ins, JSON arrays and the engine's result lists.
#include <cstdint>

#include "runner/Code/RValue.h"

class DS_GCProxy;

class CDS_List {
public:
    CDS_List() = default;
    // Clears first, so the nested structures its marked values name go too.
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    void Add(const RValue* value);
    // Nothing when index is outside 0 .. count.
    void Insert(int32_t index, const RValue* value);
    // A negative index raises "DS_LIST index is negative (%d)\n". Past the end the list grows
    // to index + 1 and the skipped slots read as the number 0. old (when given) receives a copy
    // of the slot's former content; answers old.
    RValue* Set(int32_t index, const RValue* value, RValue* old = nullptr);
    // Nothing when index is outside 0 .. count - 1.
    void Replace(int32_t index, const RValue* value);
    // Nothing when index is outside 0 .. count - 1; a nested structure the value names stays.
    void Delete(int32_t index);
    // Null outside 0 .. count - 1.
    RValue* GetAt(int32_t index) { return index >= 0 && index < count ? &items[index] : nullptr; }
    // The first equal position, or -1.
    int32_t FindIndex(const RValue* value) const;
    int32_t Size() const { return count; }
    // Stable; a comparison error leaves the list as it was.
    void Sort(bool ascending);
    void Shuffle();
    // Destroys the nested structures that marked values name, then empties the list (the
    // storage stays) and lets go of the proxy; holds "DsMutex" throughout.
    void Clear();
    // Shallow: marked values keep their marks, so both lists name the same nested structures.
    // A null source clears; copying a list into itself changes nothing.
    void Copy(const CDS_List* source);

    int32_t count = 0;
    int32_t capacity = 0;
    // Slots at and past count hold nothing that needs releasing.
    RValue* items = nullptr;
    // Set while a clear or destruction of this list runs, so a mark that leads back here is
    // skipped instead of destroying the list a second time.
    bool inDestroyPass = false;
    DS_GCProxy* proxy = nullptr;

private:
    void Reserve(int32_t newCapacity);
};
