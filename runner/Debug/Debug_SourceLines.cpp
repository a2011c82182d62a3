#include "runner/Debug/Debug_SourceLines.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runner/Code/Code_Main.h"
#include "runner/Code/VMBuffer.h"
#include "runner/VM/VM_Frame.h"
#include "runner/Platform/MemoryManager.h"
#include "runner/Platform/RobinHoodMap.h"
#include "runner/Debug/Debug_SideFile.h"

namespace {

constexpr size_t kLineTextSize = 1024;

// One entry per line start: the character index it begins at (a newline's own index, as the
// lines are counted), its number and the name of the last marker before it.
struct SourceLine {
    int32_t first;
    int32_t line;
    const char* name;  // points into the text; ends at white space
};

struct SourceLineMap {
    std::vector<SourceLine> lines;

    void Build(const char* text)
    {
        int32_t newlines = 0;
        for (const char* p = text; *p; ++p) newlines += *p == '\n';
        lines.reserve(size_t(newlines) + 2);
        lines.push_back({0, 1, nullptr});
        int32_t a = 1;
        const char* name = nullptr;
        int32_t index = 0;
        for (const char* p = text; *p; ++p, ++index) {
            if (*p != '\n') continue;
            // The marker begins one character after the newline.
            if (p[1] && std::strncmp(p + 2, "#line ", 6) == 0) {
                const char* at = p + 8;
                name = at;
                while (*at && !std::isspace(static_cast<unsigned char>(*at))) ++at;
                while (*at == ' ' || *at == '\t') ++at;
                a = std::atoi(at) - 1;
            }
            lines.push_back({index, a + 1, name});
            ++a;
        }
        lines.push_back({index, a, nullptr});
    }

    // The entry whose range holds the position; null when none does.
    const SourceLine* Find(int32_t position) const
    {
        size_t lo = 0, hi = lines.size() > 0 ? lines.size() - 1 : 0;
        if (hi == 0 || position < lines[0].first || position >= lines[hi].first) return nullptr;
        while (hi - lo > 1) {
            const size_t mid = (lo + hi) / 2;
            if (lines[mid].first <= position) lo = mid;
            else hi = mid;
        }
        return &lines[lo];
    }
};

struct TextKey {
    static uint32_t Hash(const void* key) { return uint32_t(((uintptr_t(key) >> 8) + 1) & 0x7FFFFFFF); }
    static bool Equal(const void* a, const void* b) { return a == b; }
};

// Kept for the process: the texts are the side file's, which stays while the game runs.
RobinHoodMap<const void*, SourceLineMap*, TextKey>& Cache()
{
    static auto* cache = new RobinHoodMap<const void*, SourceLineMap*, TextKey>(128);
    return *cache;
}

const SourceLineMap& MapOf(const char* text)
{
    // A new side file may put other texts where the old ones were.
    static uint32_t s_generation = LoadGame_DebugFileGeneration();
    if (s_generation != LoadGame_DebugFileGeneration()) {
        s_generation = LoadGame_DebugFileGeneration();
        for (auto& element : Cache()) delete element.value;
        Cache().Clear();
    }
    if (SourceLineMap** found = Cache().Find(text)) return **found;
    auto* map = new SourceLineMap();
    map->Build(text);
    Cache().Insert(text, map);
    return *map;
}

}  // namespace

const DebugLineEntry* VMBuffer_FindLineEntry(const VMBuffer* lines, int32_t offset)
{
    if (!lines || !lines->words || lines->length < int32_t(sizeof(DebugLineEntry))) return nullptr;
    const auto* entries = reinterpret_cast<const DebugLineEntry*>(lines->words);
    const int32_t count = lines->length / int32_t(sizeof(DebugLineEntry));
    const DebugLineEntry* last = nullptr;
    for (int32_t i = 0; i < count && entries[i].offset <= offset; ++i) last = &entries[i];
    return last;
}

int32_t Debug_ResolveSourceLine(const DebugLineEntry* entry, const char* text, char** name)
{
    if (name) *name = nullptr;
    if (!entry || !text) return -1;
    const SourceLine* line = MapOf(text).Find(entry->position);
    if (!line) return -1;
    if (name && line->name) {
        size_t n = 0;
        while (line->name[n] && !std::isspace(static_cast<unsigned char>(line->name[n]))) ++n;
        *name = static_cast<char*>(MEM_ALLOC(n + 1));
        std::memcpy(*name, line->name, n);
        (*name)[n] = '\0';
    }
    return line->line;
}

const char* Debug_GetSourceLineText(const DebugLineEntry* entry, const char* text)
{
    static char s_line[kLineTextSize];
    if (!entry || !text) return "<unknown source line>";
    const char* start = text;
    const char* p = text;
    for (int32_t i = 0; i < entry->position && *p; ++i, ++p)
        if (*p == '\n') start = p + 1;
    size_t n = 0;
    while (start[n] && start[n] != '\n' && n + 1 < kLineTextSize) {
        s_line[n] = start[n];
        ++n;
    }
    s_line[n] = '\0';
    return s_line;
}

int32_t Debug_FrameLine(const VMFrame* frame)
{
    // The source index names the code's own text in the side file.
    if (!frame || frame->sourceIndex == 0 || !frame->code) return -1;
    return Debug_ResolveSourceLine(VMBuffer_FindLineEntry(frame->debugBuffer, frame->instrOffset),
                                   frame->code->sourceText, nullptr);
}
