#pragma once
// Time lines: lists of moments, each a step number and what runs when an instance's time-line
// position passes that step (a data-file handler or a script); and the game's table of them
// with their names, read from the data file's "TMLN" chunk.
#include <cstddef>
#include <cstdint>

class CInstance;
struct CObjectEvent;

class CTimeLine {
public:
    CTimeLine() = default;
    ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    int32_t GetCount() const { return m_count; }
    // 0 outside the moments.
    int32_t GetTime(int32_t index) const;
    // A moment's slot: a handler pointer, or a script reference ((script id << 1) | 1), told
    // apart by the low bit; 0 outside the moments.
    intptr_t GetSlot(int32_t index) const;
    // Null outside the moments, for a moment without code and for a script moment.
    CObjectEvent* GetEvent(int32_t index) const;
    // The script id of a script moment; false for anything else.
    bool GetScript(int32_t index, int32_t* scriptId) const;
    // 0 without moments, the count past the last; else the first index whose time >= position.
    int32_t FirstMomentAtOrAfter(double position) const;
    // -1 without moments or before the first; else the last index whose time <= position.
    int32_t LastMomentAtOrBefore(double position) const;

    // Appends a moment after the last (times must ascend strictly: false otherwise, and the
    // handler is deleted). The time line owns the handler.
    bool AppendMoment(int32_t time, CObjectEvent* handler);
    // Index of the moment at exactly that time, -1 when none.
    int32_t FindMoment(int32_t time) const;
    // Inserts a script moment at its sorted place; nothing when the time has a moment already.
    void AddScriptMoment(int32_t time, int32_t scriptId);
    // The moment at that time runs the script instead; a handler it had is deleted.
    void SetMomentScript(int32_t time, int32_t scriptId);
    // Removes the moment at exactly that time (deleting its handler); none: nothing changes.
    void ClearMoment(int32_t time);
    void Clear();
    // Reads a TMLN record from its moment count on (the name belongs to the table). Null, or
    // what was wrong, naming no chunk.
    const char* Load(const uint8_t* file, size_t fileSize, uint32_t at);
    // Readies every moment's handler; never fails but through the test hook.
    bool Prepare();

private:
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    int32_t* m_times = nullptr;
    intptr_t* m_slots = nullptr;

    void Grow();
};

// Runs a moment's handler; should its code release the handler, it is deleted once the run
// ends (also when an error unwinds it).
void TimeLine_RunHandler(CObjectEvent* handler, CInstance* self, CInstance* other);

// Tests make a preparation fail with it; null (the default) lets every preparation succeed.
void TimeLine_SetPrepareHook(bool (*hook)(const CTimeLine* timeLine));

// Empties both tables (before a data file's chunks are read).
void TimeLine_Init();
// TMLN: {N; N record offsets (0: an empty slot)}, each record {name; moment count; moments of
// {step; event record offset}}. Fails the load naming the chunk when anything lies outside
// the image or the steps do not ascend.
bool TMLN_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize);
bool TimeLine_Prepare();

// Null for an index outside the table or an empty slot.
CTimeLine* TimeLine_Get(int32_t index);
bool TimeLine_Exists(int32_t index);
// "<undefined>" for an index outside the table or an empty slot.
const char* TimeLine_GetName(int32_t index);
// Exact and case-sensitive; empty slots and unnamed time lines are skipped; -1 when none.
int32_t TimeLine_FindIndexByName(const char* name);
// Slots, empty ones included.
int32_t TimeLine_GetCount();
int32_t TimeLine_CountLive();
// A new empty time line named "__newtimeline<index>"; its index.
int32_t TimeLine_Add();
// False for an index outside the table or an empty slot; the slot stays, empty.
bool TimeLine_Delete(int32_t index);
void TimeLine_FreeAll();
