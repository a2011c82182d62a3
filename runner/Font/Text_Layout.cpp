// Splitting a text into lines, with word wrap, and measuring the laid-out block.
#include <algorithm>
#include <string>

#include "runner/Base/Utf8.h"
#include "runner/Code/ScriptError.h"
#include "runner/Font/Font.h"
#include "runner/Font/Text.h"
#include "runner/Platform/Console.h"
#include "runner/Platform/MemoryManager.h"

namespace {

// Stands for "no wrapping" in place of a negative width; a caller passing exactly this value gets
// the same.
constexpr int32_t kNoWrap = 10000000;

bool IsBreak(uint32_t c) { return c == 13 || c == 10; }

// A carriage return and a line feed, either way round, make one break.
bool Pairs(uint32_t previous, uint32_t c) { return (previous == 10 && c == 13) || (previous == 13 && c == 10); }

}  // namespace

// Zero counts as whitespace, which the splitter needs: its search for the end of an over-long word
// stops at the buffer's terminator.
bool Text_IsSpace(uint32_t c)
{
    switch (c) {
    case 0: case 9: case 10: case 11: case 12: case 13: case 32:
    case 0x85: case 0x1680: case 0x180E: case 0x2028: case 0x2029: case 0x205F: case 0x3000:
        return true;
    default:
        return (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200D);
    }
}

// Decodes the text into one zero-terminated array of 32-bit codes and cuts it in place: a line is
// a pointer into buf, ended by a zero written over the character at the cut. s is the line's start
// and i the scan position.
void GR_Text_SplitLines(const char* text, int32_t wrapWidth, TStringList* list)
{
    if (!text) return;
    const int32_t m = wrapWidth < 0 ? kNoWrap : wrapWidth;
    list->Clear();
    // A copy, because the call below edits the text in place.
    std::string copy(text);
    const int32_t n = Text_HashToNewlineInPlace(copy.data());
    if (n <= 0) return;
    auto* buf = static_cast<int32_t*>(MemoryManager::Alloc((size_t(n) + 1) * 4, __FILE__, __LINE__, true));
    list->TakeBuffer(buf);
    const char* cursor = copy.c_str();
    for (int32_t k = 0; k < n; ++k) buf[k] = int32_t(Utf8_ReadChar(&cursor));
    buf[n] = 0;
    CFontCL* font = GR_Text_ActiveFont();
    int32_t s = 0, i = 0;
    uint32_t previous = uint32_t(buf[0]);
    auto cut = [&](int32_t at) {
        // Remembers the character before the zero replaces it. For "a\r\nb" the cut at 13 leaves
        // previous = 13, so the 10 that opens the next round is skipped and no empty line appears
        // between a and b.
        previous = uint32_t(buf[at]);
        buf[at] = 0;
        list->Add(buf + s);
    };
    // The trailing whitespace goes from a line cut inside or after a word.
    auto cutTrimmed = [&](int32_t at) {
        // Read first, since end may be this same place.
        const uint32_t atCut = uint32_t(buf[at]);
        int32_t end = at;
        while (end > s && Text_IsSpace(buf[end - 1])) --end;
        buf[end] = 0;
        previous = atCut;
        buf[at] = 0;
        list->Add(buf + s);
    };
    while (s < n) {
        if (m == kNoWrap) {
            while (i < n && !IsBreak(buf[i])) ++i;
            if (i == s && i < n && Pairs(previous, buf[i])) {
                s = i = i + 1;
                continue;
            }
            cut(i);
        } else {
            if (i == s && i < n && Pairs(previous, buf[i])) {
                s = i = i + 1;
                continue;
            }
            // Leading spaces stay in the line but are not measured.
            while (i < n && buf[i] == 32) ++i;
            int32_t w = 0;
            while (i < n && w < m && !IsBreak(buf[i])) {
                w += font ? font->CharWidth(buf[i]) : 0;
                ++i;
            }
            // The last character measured went over the width, so i returns to it. On an exact fit
            // i already stands behind the last one that fits.
            if (w > m) --i;
            const uint32_t c = uint32_t(buf[i]);
            if (IsBreak(c)) {
                cut(i);
            } else if (i == s) {
                // Not even the first character fits. Lines already added stay in the list and the
                // rest of the text is dropped.
                g_DebugLog->Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text, m,
                                   VM_GetCallstackText());
                return;
            } else {
                // The cut would fall inside a word, so it moves back to the last space. With
                // characters 10 wide and m = 45, "ab cd ef" stops at d, goes back to index 2 and
                // gives "ab", then "cd" and "ef".
                if (i != n && !Text_IsSpace(c)) {
                    int32_t j = i - 1;
                    while (j >= s && buf[j] != 32) --j;
                    if (j < s)
                        while (!Text_IsSpace(buf[i])) ++i;  // the over-long word stays whole
                    else
                        i = j;
                }
                cutTrimmed(i);
            }
        }
        // Steps over the character at the cut. A single break that ends the text therefore adds no
        // empty line after it.
        s = i = i + 1;
    }
}

int32_t GR_Text_Width(const char* text, int32_t, int32_t wrapWidth)
{
    CFontCL* font = GR_Text_ActiveFont();
    TStringList list;
    GR_Text_SplitLines(text, wrapWidth, &list);
    int32_t widest = 0;
    for (const TStringList::Node* line = list.First(); font && line; line = line->next)
        widest = std::max(widest, font->StringWidth(Text_LineCodes(line)));
    return widest;
}

int32_t GR_Text_Height(const char* text, int32_t separation, int32_t wrapWidth)
{
    CFontCL* font = GR_Text_ActiveFont();
    TStringList list;
    GR_Text_SplitLines(text, wrapWidth, &list);
    if (list.Count() == 0 || !font) return 0;
    const int32_t lineHeight = font->LineHeight();
    if (separation < 0) separation = lineHeight;
    // Three lines of height 20 at separation 30 measure 20 + 2 * 30 = 80. The draws align by count
    // times separation instead, here 90.
    return lineHeight + (list.Count() - 1) * separation;
}
