// The recorded demo's text and its raw records: what the text may say and where it is refused,
// the keys held frame by frame, and the records a playback decodes back into presses and
// releases.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runner/IO/IO_InputState.h"
#include "runner/IO/IO_RawRecord.h"
#include "tools/demo/DemoRecord.h"

namespace {

TEST(DemoRecord, TextIsReadEventByEventWithCommentsAndNamedKeys)
{
    std::vector<demo::Event> events;
    std::string error;
    // The text mixes a title comment, a blank line, a trailing comment and a single-letter key
    // with a named one, so one parse covers them together.
    ASSERT_TRUE(demo::Parse("# the title\n\n0 X down   # confirm\n2 Left down\n2 X up\n5 Left up\n", events, error)) << error;
    EXPECT_EQ(events, (std::vector<demo::Event>{{0, 'X', true}, {2, 37, true}, {2, 'X', false}, {5, 37, false}}));
    // A frame's list is taken after that frame's events: at frame 2 Left goes down and X goes up,
    // so the entry is {37} alone, and the last event at frame 5 leaves an empty sixth entry.
    EXPECT_EQ(demo::HeldKeys(events), (std::vector<std::vector<int>>{{'X'}, {'X'}, {37}, {37}, {37}, {}}))
        << "one frame for each up to the last event's, which lets its key go";
}

TEST(DemoRecord, TextsRefusedNameTheirFirstBadLine)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"0 X down\n1 X\n", "line 2: expected <frame> <key> down|up"},
        {"0 X down now\n", "line 1: expected <frame> <key> down|up"},
        {"-1 X down\n", "line 1: the frame \"-1\" is no whole number"},
        {"1e3 X down\n", "line 1: the frame \"1e3\" is no whole number"},
        {"5 X down\n4 X up\n", "line 2: frame 4 comes before frame 5"},
        {"0 x down\n", "line 1: no key is named \"x\""},
        {"0 Escape pressed\n", "line 1: \"pressed\" is neither down nor up"},
        {"0 X down\n1 X down\n", "line 2: X is held already"},
        {"0 Z up\n", "line 1: Z is not held"},
        {"3 Up down\n3 Up up\n", "line 2: Up goes down and up in the same frame"},
    };
    // Both texts are compared whole, so rewording a message in the parser means changing the table
    // too.
    for (const auto& k : cases) {
        std::vector<demo::Event> events;
        std::string error;
        EXPECT_FALSE(demo::Parse(k.text, events, error)) << k.text;
        EXPECT_EQ(error, k.error) << k.text;
    }
}

TEST(DemoRecord, RecordsDecodeToEachFramesPressesHeldKeysAndReleases)
{
    // Four held sets become four records of fixed size, laid end to end, which is what lets the
    // loop below step by IO_RAW_RECORD_BYTES.
    const std::vector<uint8_t> bytes = demo::Records({{'X'}, {'X', 'Z'}, {'Z'}, {}});
    ASSERT_EQ(bytes.size(), 4 * IO_RAW_RECORD_BYTES);
    // One state serves all four decodes. Presses and releases are differences from the frame
    // before, so a fresh state per frame would lose the releases.
    auto state = std::make_unique<IOInputState>();
    struct Frame {
        int pressed, down, released, currentKey, lastKey;
    };
    // X and Z as bits 1 and 2.
    const Frame want[] = {{1, 1, 0, 'X', 'X'}, {2, 3, 0, 'Z', 'Z'}, {0, 2, 1, 'Z', 'Z'}, {0, 0, 2, 0, 'Z'}};
    for (int frame = 0; frame < 4; ++frame) {
        IO_RawDecode(bytes.data() + size_t(frame) * IO_RAW_RECORD_BYTES, *state);
        const KeyArrays& k = state->keys;
        // At frame 1 X is still held and Z is new, which gives pressed 0 + 2 = 2 and down 1 + 2 =
        // 3. At frame 3 nothing is held, so currentKey is 0 while lastKey stays 'Z'.
        const Frame seen = {k.pressed['X'] + 2 * k.pressed['Z'], k.down['X'] + 2 * k.down['Z'],
                            k.released['X'] + 2 * k.released['Z'], state->currentKey, state->lastKey};
        const Frame& w = want[frame];
        // Frame has no equality operator, so its fields are compared as vectors, which also print
        // on a mismatch.
        EXPECT_EQ(std::vector<int>({seen.pressed, seen.down, seen.released, seen.currentKey, seen.lastKey}),
                  std::vector<int>({w.pressed, w.down, w.released, w.currentKey, w.lastKey}))
            << "frame " << frame;
    }
}

}  // namespace
