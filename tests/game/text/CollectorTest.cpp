// The collection of the library's caches in a running game: the throttle of one pass a frame
// period, each walk's step budget, elements not drawn for 120 ms, names and vertex buffers of
// dead owners, unregistering a buffer, and the full flush. Elements, models and pages are plain
// structs standing in for them; deleted buffers are recorded.
#include <string>
#include <vector>

#include "game/scripts/text/lettering.h"
#include "game/scripts/util/controller.h"
#include "tests/game/GameHarness.h"
#include "runner/Code/GC.h"

using ksl::Value;

// Runs passes of the cache collector by hand inside a game step and compares the global lists and
// cursors afterwards. A test fills the globals, moves the last check time back so that a pass is
// let through, and reads the lists again. The globals last from pass to pass, so a list and its
// cursor are reset together before the next one. Where an owner has to die, the work is spread
// over several frames, because the garbage collection runs between them.
KSL_DECLARE_SCRIPT(__lettering_gc_add_vbuff)
KSL_DECLARE_SCRIPT(__lettering_gc_remove_vbuff)
KSL_DECLARE_SCRIPT(__lettering_gc_collect)
KSL_DECLARE_SCRIPT(lettering_flush_everything)
KSL_DECLARE_CONSTRUCTOR(lettering_empty_struct)
KSL_VAR(__last_drawn)
KSL_VAR(__flushed)
KSL_VAR(collectortest_page)
KSL_VAR(collectortest_dying)

namespace {

class LetteringCollector : public gametest::GameHarness {
protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        // The buffer ids used here are bare numbers with no buffer made for them, so a recorder
        // takes the place of the real deletion and keeps the arguments as text.
        deleted = &ReplaceBuiltin("vertex_delete_buffer");
    }
    static Value Now(ksl::Frame& c) { return game::BuiltinVariable(c, "current_time"); }
    // A pass the throttle lets through.
    static void Pass(ksl::Frame& c)
    {
        c.global()[v::__lettering_cache_check_time] = Now(c) - 1000;
        __lettering_gc_collect(c);
    }
    static Value Array(ksl::Frame& c, std::vector<Value> items)
    {
        Value array = ksl::array_create(c, 0);
        for (const Value& item : items) ksl::array_push(c, array, item);
        return array;
    }
    // Names without a dictionary member: every step of the name walk removes one.
    static void DeadNames(ksl::Frame& c, int count)
    {
        std::vector<Value> names;
        for (int i = 0; i < count; ++i) names.push_back("n" + std::to_string(i));
        c.global()[v::__lettering_ecache_name_array] = Array(c, names);
        c.global()[v::__lettering_ecache_name_index] = 0;
    }
    static int Length(ksl::Frame& c, const ksl::Var& global) { return ksl::array_length(c, c.global()[global]).i32(); }
    static Value Element(ksl::Frame& c, const Value& lastDrawn)
    {
        const Value element = lettering_empty_struct(c);
        ksl::at(element, v::__last_drawn) = lastDrawn;
        ksl::at(element, v::__flushed) = false;
        return element;
    }
    gametest::Recorder* deleted = nullptr;
};

TEST_F(LetteringCollector, OnePassAFramePeriodOfAtLeastThreeStepsOrTheRootOfTheLength)
{
    Run(1, [&](ksl::Frame& c, int) {
        // 0.95 of a frame at 60 a second is 15.83 ms.
        DeadNames(c, 10);
        // 15.8 ms is short of 15.83, so the call must leave all ten names in place.
        c.global()[v::__lettering_cache_check_time] = Now(c) - 15.8;
        __lettering_gc_collect(c);
        EXPECT_EQ(Length(c, v::__lettering_ecache_name_array), 10);
        // 15.9 ms is enough. The first call takes 4 of the 10 names and stores the current time,
        // which stops the second; had both run, 6 names would give 3 more steps and leave 3.
        c.global()[v::__lettering_cache_check_time] = Now(c) - 15.9;
        __lettering_gc_collect(c);
        __lettering_gc_collect(c);
        EXPECT_EQ(Length(c, v::__lettering_ecache_name_array), 6) << "one pass of 4 steps";
        EXPECT_EQ(Value(c.global()[v::__lettering_cache_check_time]).real(), Now(c).real());

        // The budget is the root of the length rounded up, at least 3, and cut short when the list
        // runs out: 10 has a root of 3.16 and gives 4, 1000 has 31.6 and gives 32, while a list of
        // 1 ends after one step.
        const struct {
            int length, steps;
        } rows[] = {{0, 0}, {1, 1}, {9, 3}, {10, 4}, {16, 4}, {17, 5}, {100, 10}, {1000, 32}};
        for (const auto& row : rows) {
            DeadNames(c, row.length);
            Pass(c);
            EXPECT_EQ(Length(c, v::__lettering_ecache_name_array), row.length - row.steps) << row.length;
        }
    });
}

TEST_F(LetteringCollector, ElementsLeaveTheListOnceNotDrawnForMoreThan120Milliseconds)
{
    Run(1, [&](ksl::Frame& c, int) {
        // The limit itself still counts as drawn lately: 120 ms stays and 121 goes. Two elements
        // fit in the least budget of 3 steps, so one pass visits both.
        const Value kept = Element(c, Now(c) - 120);
        c.global()[v::__lettering_ecache_array] = Array(c, {Element(c, Now(c) - 121), kept});
        Pass(c);
        const Value list = c.global()[v::__lettering_ecache_array];
        ASSERT_EQ(list.length(), 1);
        EXPECT_EQ(list[0].object(), kept.object());
    });
}

TEST_F(LetteringCollector, DeadOwnersLoseTheirNamesAndBuffers)
{
    // The page kept in a global of the test lives on; the other is collected between frames.
    bool checked = false;
    Run(10, [&](ksl::Frame& c, int frame) {
        if (checked) return;
        if (frame == 1) {
            c.global()[v::collectortest_page] = lettering_empty_struct(c);
            {
                // The block ends the test's strong handle on this struct before a collection is
                // requested; from then on the test keeps only weak references to it.
                const Value dying = lettering_empty_struct(c);
                __lettering_gc_add_vbuff(c, c.global()[v::collectortest_page], 11);
                __lettering_gc_add_vbuff(c, dying, 12);
                const Value weak = ksl::weak_ref_create(c, dying);
                ksl::variable_struct_set(c, c.global()[v::__lettering_ecache_dict], "twice", weak);
                c.global()[v::collectortest_dying] = weak;
            }
            // The doubled name covers a member that is already gone: the first visit takes it out
            // with the dead reference, the second finds nothing under it and must still drop the
            // name.
            c.global()[v::__lettering_ecache_name_array] = Array(c, {"twice", "twice"});
            Pass(c);
            EXPECT_EQ(Length(c, v::__lettering_ecache_name_array), 2) << "alive";
            EXPECT_EQ(Length(c, v::__lettering_gc_vbuff_ids), 2) << "alive";
            // The last struct made and handed to a built-in stays reachable until the next one.
            ksl::weak_ref_create(c, lettering_empty_struct(c));
            GC_RequestCollection();
            return;
        }
        // A request does not promise that the struct is gone by the next frame, so the test asks
        // again until the weak reference is dead.
        if (bool(ksl::weak_ref_alive(c, c.global()[v::collectortest_dying]))) {
            GC_RequestCollection();
            return;
        }
        checked = true;
        Pass(c);
        EXPECT_EQ(Length(c, v::__lettering_ecache_name_array), 0) << "both, one a visit";
        EXPECT_TRUE(ksl::variable_struct_get(c, c.global()[v::__lettering_ecache_dict], "twice").isUndefined());
        EXPECT_EQ(Value(c.global()[v::__lettering_gc_vbuff_ids]).str(), "[ 11 ]");
        // References and ids are parallel lists, so an entry has to leave both at the same place.
        EXPECT_EQ(Length(c, v::__lettering_gc_vbuff_refs), 1);
    });
    // Without this the test would pass with none of the later checks made.
    ASSERT_TRUE(checked) << "not collected within 10 frames";
    ASSERT_EQ(deleted->calls.size(), 1u);
    EXPECT_EQ(deleted->calls[0].args, std::vector<std::string>{"12"});
}

TEST_F(LetteringCollector, UnregisteringTakesTheFirstPlaceAndTheNextWalkStartsWithinTheList)
{
    Run(1, [&](ksl::Frame& c, int) {
        const Value page = lettering_empty_struct(c);
        for (int id : {5, 7, 5}) __lettering_gc_add_vbuff(c, page, id);
        // One past the last of three entries. Taking the first 5 out leaves two, so this cursor no
        // longer fits and the next pass has to bring it back to 2.
        c.global()[v::__lettering_gc_vbuff_index] = 3;
        __lettering_gc_remove_vbuff(c, 9);
        __lettering_gc_remove_vbuff(c, 5);
        EXPECT_EQ(Value(c.global()[v::__lettering_gc_vbuff_ids]).str(), "[ 7,5 ]");
        EXPECT_EQ(Length(c, v::__lettering_gc_vbuff_refs), 2);
        // From the end, 2, three steps down and round: 1, 0, 1.
        Pass(c);
        EXPECT_EQ(Value(c.global()[v::__lettering_gc_vbuff_index]).real(), 1);
    });
    // Unregistering does not delete the buffer, and the pass deletes none because the owner is
    // still held.
    EXPECT_TRUE(deleted->calls.empty());
}

// Models too: an element still holding one must not draw its deleted buffers.
TEST_F(LetteringCollector, TheFullFlushDeletesEveryBufferAndFlushesListedAndSurvivingElementsAndModels)
{
    Value checked;
    Run(1, [&](ksl::Frame& c, int) {
        // Kept to show that the flush, unlike a pass, leaves the time of the last check alone.
        checked = c.global()[v::__lettering_cache_check_time];
        // These handles keep the three structs alive, so the weak references stored below still
        // lead to them when the flush runs.
        const Value listed = Element(c, Now(c)), survivor = Element(c, Now(c)), model = Element(c, Now(c));
        c.global()[v::__lettering_ecache_array] = Array(c, {listed});
        ksl::variable_struct_set(c, c.global()[v::__lettering_ecache_dict], "gone", ksl::weak_ref_create(c, survivor));
        ksl::variable_struct_set(c, c.global()[v::__lettering_mcache_dict], "model", ksl::weak_ref_create(c, model));
        c.global()[v::__lettering_ecache_name_array] = Array(c, {"gone"});
        c.global()[v::__lettering_ecache_list_index] = 1;
        c.global()[v::__lettering_mcache_name_array] = Array(c, {"model"});
        for (int id : {21, 22}) __lettering_gc_add_vbuff(c, listed, id);
        // A second handle on the same array, taken before the flush: had the global been given a
        // new array instead, this one would still hold its name.
        const Value names = c.global()[v::__lettering_ecache_name_array];
        lettering_flush_everything(c);
        EXPECT_TRUE(bool(ksl::at(listed, v::__flushed)));
        EXPECT_TRUE(bool(ksl::at(survivor, v::__flushed))) << "still reached through the dictionary";
        EXPECT_TRUE(bool(ksl::at(model, v::__flushed)));
        EXPECT_EQ(ksl::variable_struct_names_count(c, c.global()[v::__lettering_ecache_dict]).i32(), 0);
        EXPECT_EQ(ksl::variable_struct_names_count(c, c.global()[v::__lettering_mcache_dict]).i32(), 0);
        EXPECT_EQ(names.length(), 0) << "emptied in place";
        for (const ksl::Var* list : {&v::__lettering_ecache_array, &v::__lettering_mcache_name_array,
                                     &v::__lettering_gc_vbuff_refs, &v::__lettering_gc_vbuff_ids})
            EXPECT_EQ(Length(c, *list), 0);
        EXPECT_EQ(Value(c.global()[v::__lettering_ecache_list_index]).real(), 0);
        EXPECT_EQ(Value(c.global()[v::__lettering_cache_check_time]).real(), checked.real());
    });
    // The owner is alive, so a normal pass would have kept both buffers. They are deleted in the
    // order they were registered.
    ASSERT_EQ(deleted->calls.size(), 2u);
    EXPECT_EQ(deleted->calls[0].args, std::vector<std::string>{"21"});
    EXPECT_EQ(deleted->calls[1].args, std::vector<std::string>{"22"});
}

}  // namespace
