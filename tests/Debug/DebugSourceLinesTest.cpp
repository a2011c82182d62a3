// Bytecode offsets to line records, and character positions to the lines of a source text as
// its "#line " markers number them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Code/VMBuffer.h"
#include "runner/Debug/Debug_SourceLines.h"
#include "runner/Platform/MemoryManager.h"

namespace {

// A debug buffer over line records; the words stay the test's.
struct LineBuffer {
    explicit LineBuffer(std::vector<DebugLineEntry> entries) : records(std::move(entries))
    {
        buffer.words = reinterpret_cast<uint32_t*>(records.data());
        buffer.length = int32_t(records.size() * sizeof(DebugLineEntry));
    }
    ~LineBuffer() { buffer.words = nullptr; }
    std::vector<DebugLineEntry> records;
    VMBuffer buffer;
};

TEST(DebugSourceLines, FindLineEntryTakesTheLastEntryNotAboveTheOffset)
{
    LineBuffer lines({{4, 0}, {12, 7}, {24, 15}});
    struct Case {
        int32_t offset;
        int32_t position;  // -1: no entry
    } cases[] = {{0, -1}, {4, 0}, {8, 0}, {12, 7}, {23, 7}, {24, 15}, {4000, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const DebugLineEntry* entry = VMBuffer_FindLineEntry(&lines.buffer, c.offset);
        EXPECT_EQ(c.position, entry ? entry->position : -1);
    }
    EXPECT_EQ(nullptr, VMBuffer_FindLineEntry(nullptr, 4));
}

// Kept for the process: the maps are cached by the text's address.
const char kPlain[] = "first\nsecond\nthird";
const char kMarked[] = "top\n #line scr_walk 10\nmove\nstop\n #line scr_jump 3\nleap";

TEST(DebugSourceLines, PositionsMapToLinesAndMarkerNames)
{
    struct Case {
        const char* text;
        int32_t position;
        int32_t line;
        const char* name;  // null: none
    } cases[] = {
        {kPlain, 0, 1, nullptr},
        {kPlain, 6, 2, nullptr},
        {kPlain, 16, 3, nullptr},
        {kMarked, 0, 1, nullptr},
        // The marker's own line is line 10 of its name; the lines after count on.
        {kMarked, 6, 10, "scr_walk"},
        {kMarked, 23, 11, "scr_walk"},
        {kMarked, 28, 12, "scr_walk"},
        {kMarked, 35, 3, "scr_jump"},
        {kMarked, 51, 4, "scr_jump"},
        // Past the text: no line.
        {kPlain, 400, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text).substr(0, 5) + " at " + std::to_string(c.position));
        const DebugLineEntry entry{0, c.position};
        char* name = nullptr;
        EXPECT_EQ(c.line, Debug_ResolveSourceLine(&entry, c.text, &name));
        EXPECT_EQ(std::string(c.name ? c.name : "<none>"), std::string(name ? name : "<none>"));
        if (name) MEM_FREE(name);
    }
    EXPECT_EQ(-1, Debug_ResolveSourceLine(nullptr, kPlain, nullptr));
}

TEST(DebugSourceLines, LineTextIsTheWholeLineOfThePosition)
{
    struct Case {
        int32_t position;
        const char* text;
    } cases[] = {{0, "top"}, {2, "top"}, {10, " #line scr_walk 10"}, {24, "move"}, {52, "leap"}};
    for (const Case& c : cases) {
        const DebugLineEntry entry{0, c.position};
        EXPECT_STREQ(c.text, Debug_GetSourceLineText(&entry, kMarked)) << c.position;
    }
    EXPECT_STREQ("<unknown source line>", Debug_GetSourceLineText(nullptr, kMarked));
    // A line longer than the buffer is cut, not overrun.
    const std::string longLine(3000, 'x');
    const DebugLineEntry entry{0, 5};
    EXPECT_EQ(1023u, std::string(Debug_GetSourceLineText(&entry, longLine.c_str())).size());
}

}  // namespace
