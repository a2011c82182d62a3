/*
 * Keeps the game's table of time lines and runs the code of their moments. s_timeLines and s_names
 * share one index, so they must grow and empty together, and a deleted entry leaves a null slot so
 * that other indices stay valid. A time line holds parallel arrays of times and slots, kept
 * strictly ascending because the binary searches depend on it. Stored handlers are given up
 * through ReleaseSlot, which consults s_running, filled by TimeLine_RunHandler, so that code is
 * not deleted while it runs.
 */
#include "runner/TimeLine/TimeLine.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Object/Object_Class.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Base/GameHeader.h"
#include "runner/Base/ErrorState.h"

namespace {

constexpr int32_t kMomentEventType = 100000;

bool (*s_prepareHook)(const CTimeLine*) = nullptr;

// Names read from the data file point into its image; names made at run time are owned.
struct TimeLineName {
    const char* text = nullptr;
    bool owned = false;
};

std::vector<std::unique_ptr<CTimeLine>> s_timeLines;
std::vector<TimeLineName> s_names;

bool Fail(const char* what, int32_t index)
{
    if (index < 0) return LoadGame_Fail("TMLN chunk: %s\n", what);
    return LoadGame_Fail("TMLN chunk: time line %d: %s\n", index, what);
}

// Relies on handler pointers being even, as aligned objects are, so an odd slot can only be a
// script. Slot 0 counts as a null handler, not as a script.
bool IsScriptSlot(intptr_t slot) { return (slot & 1) != 0; }

// Script 5 gives (5 << 1) | 1 = 11, and 11 >> 1 gives 5 back. Script 0 gives 1, which keeps it
// apart from the empty slot 0.
intptr_t ScriptSlot(int32_t scriptId) { return (intptr_t(scriptId) << 1) | 1; }

// Handlers whose code runs now, outermost first. One that its own code lets go of (its time
// line deleted or emptied, its moment cleared or replaced) is deleted when its run ends: the
// interpreter still reads the handler's code entry after the call that released it.
struct RunningHandler {
    CObjectEvent* handler;
    bool released;
};
std::vector<RunningHandler> s_running;

// A script reference is only a number; a handler belongs to its time line.
void ReleaseSlot(intptr_t slot)
{
    if (IsScriptSlot(slot)) return;
    auto* handler = reinterpret_cast<CObjectEvent*>(slot);
    // The search starts at the outermost run. A handler that has started itself again is thus
    // marked on its first entry and outlives both runs, since the inner entry's mark stays false.
    for (RunningHandler& running : s_running) {
        if (running.handler == handler) {
            running.released = true;
            return;
        }
    }
    delete handler;
}

void ReleaseName(TimeLineName& name)
{
    if (name.owned) MEM_FREE(const_cast<char*>(name.text));
    name = {};
}

}  // namespace

CTimeLine::~CTimeLine() { Clear(); }

int32_t CTimeLine::GetTime(int32_t index) const { return index >= 0 && index < m_count ? m_times[index] : 0; }

intptr_t CTimeLine::GetSlot(int32_t index) const { return index >= 0 && index < m_count ? m_slots[index] : 0; }

CObjectEvent* CTimeLine::GetEvent(int32_t index) const
{
    const intptr_t slot = GetSlot(index);
    return IsScriptSlot(slot) ? nullptr : reinterpret_cast<CObjectEvent*>(slot);
}

bool CTimeLine::GetScript(int32_t index, int32_t* scriptId) const
{
    const intptr_t slot = GetSlot(index);
    if (!IsScriptSlot(slot)) return false;
    *scriptId = int32_t(slot >> 1);
    return true;
}

int32_t CTimeLine::FirstMomentAtOrAfter(double position) const
{
    int32_t lo = 0, hi = m_count;
    // With times 0, 10, 20 and position 10, index 1 is not below 10, so hi becomes 1; index 0 is
    // below it, so lo becomes 1 and the answer is 1.
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (double(m_times[mid]) < position)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int32_t CTimeLine::LastMomentAtOrBefore(double position) const
{
    int32_t lo = 0, hi = m_count;
    // Finds the first time greater than position, then steps back one. For times 0, 10, 20 and
    // position 15 the loop ends with lo = 2, so the answer is 1; when even the first time is
    // greater, lo stays 0 and the answer is -1.
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (double(m_times[mid]) <= position)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

void CTimeLine::Grow()
{
    if (m_count < m_capacity) return;
    // Capacity goes 4, 8, 16 and so on; it describes both arrays, so they are always resized
    // together.
    m_capacity = m_capacity == 0 ? 4 : m_capacity * 2;
    m_times = static_cast<int32_t*>(MEM_REALLOC(m_times, size_t(m_capacity) * sizeof(int32_t)));
    m_slots = static_cast<intptr_t*>(MEM_REALLOC(m_slots, size_t(m_capacity) * sizeof(intptr_t)));
}

bool CTimeLine::AppendMoment(int32_t time, CObjectEvent* handler)
{
    if (m_count > 0 && m_times[m_count - 1] >= time) {
        delete handler;
        return false;
    }
    Grow();
    m_times[m_count] = time;
    m_slots[m_count] = reinterpret_cast<intptr_t>(handler);
    m_count += 1;
    return true;
}

int32_t CTimeLine::FindMoment(int32_t time) const
{
    for (int32_t i = 0; i < m_count; ++i)
        if (m_times[i] == time) return i;
    return -1;
}

void CTimeLine::AddScriptMoment(int32_t time, int32_t scriptId)
{
    const int32_t before = LastMomentAtOrBefore(double(time));
    if (before >= 0 && m_times[before] == time) return;
    // With times 0, 10, 20 and a new time of 15, before is 1, so the moment goes to index 2 and
    // one entry moves up. Ahead of the first moment before is -1, and all entries move.
    const int32_t at = before + 1;
    Grow();
    std::memmove(m_times + at + 1, m_times + at, size_t(m_count - at) * sizeof(int32_t));
    std::memmove(m_slots + at + 1, m_slots + at, size_t(m_count - at) * sizeof(intptr_t));
    m_times[at] = time;
    m_slots[at] = ScriptSlot(scriptId);
    m_count += 1;
}

void CTimeLine::SetMomentScript(int32_t time, int32_t scriptId)
{
    const int32_t at = FindMoment(time);
    if (at < 0) return;
    ReleaseSlot(m_slots[at]);
    m_slots[at] = ScriptSlot(scriptId);
}

void CTimeLine::ClearMoment(int32_t time)
{
    const int32_t at = FindMoment(time);
    if (at < 0) return;
    // Has to precede the memmove, which overwrites this slot unless the moment is the last one.
    ReleaseSlot(m_slots[at]);
    std::memmove(m_times + at, m_times + at + 1, size_t(m_count - at - 1) * sizeof(int32_t));
    std::memmove(m_slots + at, m_slots + at + 1, size_t(m_count - at - 1) * sizeof(intptr_t));
    m_count -= 1;
}

void CTimeLine::Clear()
{
    for (int32_t i = 0; i < m_count; ++i) ReleaseSlot(m_slots[i]);
    MEM_FREE(m_times);
    MEM_FREE(m_slots);
    m_times = nullptr;
    m_slots = nullptr;
    m_count = m_capacity = 0;
}

const char* CTimeLine::Load(const uint8_t* file, size_t fileSize, uint32_t at)
{
    Clear();
    using namespace DataFormat;
    if (uint64_t(at) + 4 > fileSize) return "the moment count lies outside the data file";
    const uint32_t count = ReadU32(file + at);
    const uint64_t first = uint64_t(at) + TIME_LINE_MOMENTS - TIME_LINE_MOMENT_COUNT;
    // Dividing the bytes that remain, instead of multiplying count, keeps a huge count from
    // overflowing the check.
    if (count > (fileSize - first) / MOMENT_BYTES) return "the moments do not fit in the data file";
    for (uint32_t m = 0; m < count; ++m) {
        const uint8_t* moment = file + first + uint64_t(m) * MOMENT_BYTES;
        const int32_t time = ReadI32(moment + MOMENT_STEP);
        const uint32_t record = ReadU32(moment + MOMENT_EVENT);
        CObjectEvent* handler = nullptr;
        uint32_t number = 0;
        // A zero reference is a moment without code.
        if (record != 0 && CObjectEvent::Load(file, fileSize, record, -1, &number, &handler))
            return "a moment's event record lies outside the data file";
        if (!AppendMoment(time, handler)) return "the moments' steps do not ascend";
    }
    return nullptr;
}

bool CTimeLine::Prepare()
{
    for (int32_t i = 0; i < m_count; ++i) {
        g_EventType = kMomentEventType;
        g_EventNumber = m_times[i];
    }
    return !s_prepareHook || s_prepareHook(this);
}

void TimeLine_RunHandler(CObjectEvent* handler, CInstance* self, CInstance* other)
{
    s_running.push_back({handler, false});
    struct End {
        ~End()
        {
            // Runs nest strictly, so the last entry belongs to this run. It is looked up afresh
            // because nested runs may have reallocated the vector and ReleaseSlot may have set the
            // mark, and copied because pop_back ends the entry's life.
            const RunningHandler ended = s_running.back();
            s_running.pop_back();
            if (ended.released) delete ended.handler;
        }
    } end;
    handler->Run(self, other);
}

void TimeLine_SetPrepareHook(bool (*hook)(const CTimeLine*)) { s_prepareHook = hook; }

void TimeLine_Init() { TimeLine_FreeAll(); }

bool TimeLine_Prepare()
{
    for (size_t i = 0; i < s_timeLines.size(); ++i) {
        if (!s_timeLines[i]) continue;
        g_EventObject = int32_t(i);
        if (!s_timeLines[i]->Prepare()) return false;
    }
    return true;
}

// The table keeps ownership. The pointer survives TimeLine_Add, as growing the vector moves only
// the unique_ptrs, but not TimeLine_Delete, TimeLine_FreeAll or another TMLN_Load.
CTimeLine* TimeLine_Get(int32_t index)
{
    return index >= 0 && size_t(index) < s_timeLines.size() ? s_timeLines[size_t(index)].get() : nullptr;
}

bool TimeLine_Exists(int32_t index) { return TimeLine_Get(index) != nullptr; }

const char* TimeLine_GetName(int32_t index)
{
    if (!TimeLine_Exists(index) || !s_names[size_t(index)].text) return "<undefined>";
    return s_names[size_t(index)].text;
}

int32_t TimeLine_FindIndexByName(const char* name)
{
    if (!name) return -1;
    for (size_t i = 0; i < s_timeLines.size(); ++i)
        if (s_timeLines[i] && s_names[i].text && std::strcmp(s_names[i].text, name) == 0) return int32_t(i);
    return -1;
}

int32_t TimeLine_GetCount() { return int32_t(s_timeLines.size()); }

int32_t TimeLine_CountLive()
{
    int32_t live = 0;
    for (const auto& t : s_timeLines) live += t != nullptr;
    return live;
}

int32_t TimeLine_Add()
{
    // The old size is the new index even when earlier slots are empty, so a deleted index is not
    // reused while the table lives. With three slots the name becomes "__newtimeline3".
    const int32_t index = int32_t(s_timeLines.size());
    char text[32];
    std::snprintf(text, sizeof text, "__newtimeline%d", index);
    char* owned = static_cast<char*>(MEM_ALLOC(std::strlen(text) + 1));
    std::memcpy(owned, text, std::strlen(text) + 1);
    s_names.push_back({owned, true});
    s_timeLines.push_back(std::make_unique<CTimeLine>());
    return index;
}

bool TimeLine_Delete(int32_t index)
{
    if (!TimeLine_Exists(index)) return false;
    // Destroying the time line releases its handlers through Clear; one that is running now,
    // perhaps the one that asked for this, lives on until its run ends.
    s_timeLines[size_t(index)].reset();
    ReleaseName(s_names[size_t(index)]);
    return true;
}

void TimeLine_FreeAll()
{
    for (TimeLineName& name : s_names) ReleaseName(name);
    s_names.clear();
    s_names.shrink_to_fit();
    s_timeLines.clear();
    s_timeLines.shrink_to_fit();
}

bool TMLN_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize)
{
    TimeLine_FreeAll();
    if (bodySize < 4) return Fail("the chunk is too short for its time-line count", -1);
    const uint32_t count = DataFormat::ReadU32(body);
    // A 12-byte chunk has room for (12 - 4) / 4 = 2 offsets, so a count of 3 is refused before the
    // tables are sized by it.
    if (count > (bodySize - 4) / 4) return Fail("the time lines do not fit in the chunk", -1);
    s_timeLines.resize(count);
    s_names.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = DataFormat::ReadU32(body + 4 + size_t(i) * 4);
        // The slot stays null, which keeps the time lines after it at their index in the data
        // file.
        if (at == 0) continue;
        if (uint64_t(at) + 4 > fileSize) return Fail("the record lies outside the data file", int32_t(i));
        const uint32_t nameRef = DataFormat::ReadU32(file + at + DataFormat::TIME_LINE_NAME);
        // The terminator must lie inside the image too, because TimeLine_FindIndexByName runs
        // strcmp over this text.
        if (nameRef != 0 && (nameRef >= fileSize || !std::memchr(file + nameRef, 0, fileSize - nameRef)))
            return Fail("the name lies outside the data file", int32_t(i));
        auto timeLine = std::make_unique<CTimeLine>();
        if (const char* wrong = timeLine->Load(file, fileSize, at + DataFormat::TIME_LINE_MOMENT_COUNT))
            return Fail(wrong, int32_t(i));
        // Stored only once it has loaded completely, so a failing record leaves its slot empty;
        // those loaded before it stay until the table is next emptied.
        s_timeLines[i] = std::move(timeLine);
        // The image stays loaded for the run: its text is not copied.
        s_names[i] = {nameRef ? reinterpret_cast<const char*>(file + nameRef) : nullptr, false};
    }
    return true;
}
