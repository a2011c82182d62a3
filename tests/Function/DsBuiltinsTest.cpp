/*
 * Drives the ds_ built-in functions by name and checks their answers, error texts and log lines
 * for lists, maps, stacks, queues, priority queues and grids. Two tables feed the broad tests: one
 * holds the expected registration order and argument counts, the other the create and destroy pair
 * of each kind. The tests pass structures around as plain numbers, the slot indices that the
 * create functions return, so many expected values depend on how many structures of a kind were
 * created before. That includes literal indices in the log texts, such as list 0 or grid 0. Errors
 * raised by a call and lines written to the log are checked separately, because some bad input
 * raises an error while other bad input is only logged.
 */
#include "runner/Function/Function_Data_Structures.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runner/Code/RefArray.h"
#include "runner/Function/Function_Math.h"
#include "runner/Support/DS_Grid.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/DS_Map.h"
#include "tests/Function/DsTestBuiltins.h"

namespace {
// Adds nothing to the fixture; it gives these tests their own suite name, since TEST_F takes the
// suite from the class name.
class DsBuiltins : public DsBuiltinFixture {};

// Compared as a whole string, so a change of wording or punctuation in the runtime breaks each
// test that expects it.
const char* const kBadIndex = "Data structure with index does not exist.";

// The group's names and argument counts in registration order.
const std::vector<std::pair<const char*, int>> kDsOrder = {
    {"ds_set_precision", 1},
    {"ds_exists", 2},
    {"ds_stack_create", 0},
    {"ds_stack_destroy", 1},
    {"ds_stack_clear", 1},
    {"ds_stack_copy", 2},
    {"ds_stack_size", 1},
    {"ds_stack_empty", 1},
    {"ds_stack_push", -1},
    {"ds_stack_pop", 1},
    {"ds_stack_top", 1},
    {"ds_stack_write", 1},
    {"ds_stack_read", 2},
    {"ds_queue_create", 0},
    {"ds_queue_destroy", 1},
    {"ds_queue_clear", 1},
    {"ds_queue_copy", 2},
    {"ds_queue_size", 1},
    {"ds_queue_empty", 1},
    {"ds_queue_enqueue", -1},
    {"ds_queue_dequeue", 1},
    {"ds_queue_head", 1},
    {"ds_queue_tail", 1},
    {"ds_queue_write", 1},
    {"ds_queue_read", 2},
    {"ds_list_create", 0},
    {"ds_list_destroy", 1},
    {"ds_list_clear", 1},
    {"ds_list_copy", 2},
    {"ds_list_size", 1},
    {"ds_list_empty", 1},
    {"ds_list_add", -1},
    {"ds_list_insert", 3},
    {"ds_list_replace", 3},
    {"ds_list_delete", 2},
    {"ds_list_find_index", 2},
    {"ds_list_find_value", 2},
    {"ds_list_is_map", 2},
    {"ds_list_is_list", 2},
    {"ds_list_mark_as_list", 2},
    {"ds_list_mark_as_map", 2},
    {"ds_list_sort", 2},
    {"ds_list_shuffle", 1},
    {"ds_list_write", 1},
    {"ds_list_read", 2},
    {"ds_list_set", 3},
    {"ds_list_set_post", 3},
    {"ds_list_set_pre", 3},
    {"ds_map_create", 0},
    {"ds_map_destroy", 1},
    {"ds_map_clear", 1},
    {"ds_map_copy", 2},
    {"ds_map_size", 1},
    {"ds_map_empty", 1},
    {"ds_map_add", 3},
    {"ds_map_set", 3},
    {"ds_map_set_pre", 3},
    {"ds_map_set_post", 3},
    {"ds_map_add_list", 3},
    {"ds_map_add_map", 3},
    {"ds_map_replace", 3},
    {"ds_map_replace_list", 3},
    {"ds_map_replace_map", 3},
    {"ds_map_delete", 2},
    {"ds_map_exists", 2},
    {"ds_map_keys_to_array", -1},
    {"ds_map_values_to_array", -1},
    {"ds_map_find_value", 2},
    {"ds_map_is_map", 2},
    {"ds_map_is_list", 2},
    {"ds_map_find_previous", 2},
    {"ds_map_find_next", 2},
    {"ds_map_find_first", 1},
    {"ds_map_find_last", 1},
    {"ds_map_write", 1},
    {"ds_map_read", 2},
    {"ds_map_secure_save", 2},
    {"ds_map_secure_load", 1},
    {"ds_map_secure_load_buffer", 1},
    {"ds_map_secure_save_buffer", 2},
    {"ds_priority_create", 0},
    {"ds_priority_destroy", 1},
    {"ds_priority_clear", 1},
    {"ds_priority_copy", 2},
    {"ds_priority_size", 1},
    {"ds_priority_empty", 1},
    {"ds_priority_add", 3},
    {"ds_priority_change_priority", 3},
    {"ds_priority_find_priority", 2},
    {"ds_priority_delete_value", 2},
    {"ds_priority_delete_min", 1},
    {"ds_priority_find_min", 1},
    {"ds_priority_delete_max", 1},
    {"ds_priority_find_max", 1},
    {"ds_priority_write", 1},
    {"ds_priority_read", 2},
    {"ds_grid_create", 2},
    {"ds_grid_destroy", 1},
    {"ds_grid_copy", 2},
    {"ds_grid_resize", 3},
    {"ds_grid_width", 1},
    {"ds_grid_height", 1},
    {"ds_grid_clear", 2},
    {"ds_grid_set", 4},
    {"ds_grid_set_pre", 4},
    {"ds_grid_set_post", 4},
    {"ds_grid_add", 4},
    {"ds_grid_multiply", 4},
    {"ds_grid_set_region", 6},
    {"ds_grid_add_region", 6},
    {"ds_grid_multiply_region", 6},
    {"ds_grid_set_disk", 5},
    {"ds_grid_add_disk", 5},
    {"ds_grid_multiply_disk", 5},
    {"ds_grid_set_grid_region", 8},
    {"ds_grid_add_grid_region", 8},
    {"ds_grid_multiply_grid_region", 8},
    {"ds_grid_get", 3},
    {"ds_grid_get_sum", 5},
    {"ds_grid_get_max", 5},
    {"ds_grid_get_min", 5},
    {"ds_grid_get_mean", 5},
    {"ds_grid_get_disk_sum", 4},
    {"ds_grid_get_disk_max", 4},
    {"ds_grid_get_disk_min", 4},
    {"ds_grid_get_disk_mean", 4},
    {"ds_grid_value_exists", 6},
    {"ds_grid_value_x", 6},
    {"ds_grid_value_y", 6},
    {"ds_grid_value_disk_exists", 5},
    {"ds_grid_value_disk_x", 5},
    {"ds_grid_value_disk_y", 5},
    {"ds_grid_shuffle", 1},
    {"ds_grid_write", 1},
    {"ds_grid_read", 2},
    {"ds_grid_sort", 3},
};

// Compares the registered table with kDsOrder position by position, so inserting, removing or
// moving one function shifts the entries after it and makes them fail too. A new built-in needs
// its row at the same place in kDsOrder and a higher total in the two size checks.
TEST_F(DsBuiltins, TheGroupRegistersItsNamesAndCountsInOrder)
{
    // Both sizes are asserted rather than expected because the loop below indexes the registered
    // entries with positions from kDsOrder. With fewer registered entries it would run past their
    // end.
    ASSERT_EQ(kDsOrder.size(), 136u);
    ASSERT_EQ(Function_Count(), 136);
    const BuiltinFunctionEntry* entries = Function_Entries();
    for (size_t i = 0; i < kDsOrder.size(); ++i) {
        // Adds the function name to a failure message, which would otherwise show only the
        // differing values.
        SCOPED_TRACE(kDsOrder[i].first);
        EXPECT_STREQ(entries[i].Name(), kDsOrder[i].first);
        EXPECT_EQ(entries[i].argc, kDsOrder[i].second);
        // A name registered with the placeholder routine would still pass the name and count
        // checks, so the routine is compared as well.
        EXPECT_NE(entries[i].routine, Function_NotImplemented);
    }
    // First and last of 136 consecutive entries lie 136 - 1 = 135 apart.
    EXPECT_EQ(IndexOf("ds_grid_sort"), IndexOf("ds_set_precision") + 135);
}

// One row per kind of structure. The type is the number ds_exists takes as its second argument,
// and createArgs holds what the create function needs, which is empty for the kinds other than the
// grid.
struct KindCase {
    const char* create;
    const char* destroy;
    int type;
    std::vector<double> createArgs;
};
// Types run from 1 to 6 without a gap; the check of types 0, 7 and -1 further down relies on those
// being outside the range.
const KindCase kKinds[] = {
    {"ds_map_create", "ds_map_destroy", 1, {}},
    {"ds_list_create", "ds_list_destroy", 2, {}},
    {"ds_stack_create", "ds_stack_destroy", 3, {}},
    {"ds_queue_create", "ds_queue_destroy", 4, {}},
    {"ds_grid_create", "ds_grid_destroy", 5, {2, 2}},
    {"ds_priority_create", "ds_priority_destroy", 6, {}},
};

// Turns a row's plain doubles into call arguments, keeping their order. An empty vector gives an
// empty argument list.
std::vector<Value> Numbers(const std::vector<double>& xs)
{
    std::vector<Value> out;
    for (double x : xs) out.push_back(DsN(x));
    return out;
}

// Each kind numbers its slots on its own, so the first create answers 0 on each pass even though
// earlier kinds already filled their slots 0 to 2. Destroying slot 0 and creating again must give
// 0, not 3.
TEST_F(DsBuiltins, SlotsAreReusedLowestFirstAndExistenceFollowsThem)
{
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.create);
        EXPECT_EQ(Create(k.create, Numbers(k.createArgs)), 0);
        EXPECT_EQ(Create(k.create, Numbers(k.createArgs)), 1);
        EXPECT_EQ(Create(k.create, Numbers(k.createArgs)), 2);
        Call(k.destroy, {DsN(0)});
        EXPECT_EQ(Real("ds_exists", {DsN(0), DsN(k.type)}), 0);
        // The neighbour keeps its index when slot 0 is freed. Slots are not moved down, since
        // scripts hold these numbers.
        EXPECT_EQ(Real("ds_exists", {DsN(1), DsN(k.type)}), 1);
        EXPECT_EQ(Create(k.create, Numbers(k.createArgs)), 0);
        EXPECT_EQ(Real("ds_exists", {DsN(0), DsN(k.type)}), 1);
        // Slot 3 was never handed out because the fourth create reused slot 0. It and the negative
        // index answer 0 here instead of raising an error.
        EXPECT_EQ(Real("ds_exists", {DsN(3), DsN(k.type)}), 0);
        EXPECT_EQ(Real("ds_exists", {DsN(-1), DsN(k.type)}), 0);
    }
    // Every kind has slots 0 to 2 now; types outside 1 .. 6 name none of them.
    for (int type : {0, 7, -1}) EXPECT_EQ(Real("ds_exists", {DsN(0), DsN(type)}), 0) << type;
}

// Separates a slot that was used and then freed from an index that was never handed out. With two
// structures created, slot 0 is freed twice, while 2 and -1 lie outside the slots.
TEST_F(DsBuiltins, DestroyingAnEmptySlotIsSilentOnlyForListsAndMaps)
{
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.destroy);
        Create(k.create, Numbers(k.createArgs));
        Create(k.create, Numbers(k.createArgs));
        EXPECT_EQ(Error(k.destroy, {DsN(0)}), "");
        // Types 1 and 2 are maps and lists. Only their second destroy of slot 0 passes without an
        // error; the other four kinds raise the bad index error.
        const bool silent = k.type == 1 || k.type == 2;
        EXPECT_EQ(Error(k.destroy, {DsN(0)}), silent ? "" : kBadIndex);
        // Being lenient about a freed slot does not extend to an index outside the slots, so lists
        // and maps raise the error here as well.
        EXPECT_EQ(Error(k.destroy, {DsN(2)}), kBadIndex);
        EXPECT_EQ(Error(k.destroy, {DsN(-1)}), kBadIndex);
        EXPECT_EQ(Real("ds_exists", {DsN(1), DsN(k.type)}), 1);
    }
}

// Only list 0, stack 0 and grid 0 exist here. Index 0 is therefore already bad for maps, queues
// and priority queues, while lists need 3 or -1 and grids need 1 to miss. Creating another
// structure at the top would turn some of these cases into valid calls.
TEST_F(DsBuiltins, ABadIndexRaisesTheSharedError)
{
    Create("ds_list_create");
    Create("ds_stack_create");
    Create("ds_grid_create", {DsN(2), DsN(2)});
    // Copy and grid region cases pass a valid destination and a missing source, so the second
    // index has to be checked too. The ds_list_set case combines a missing list with position -1
    // and expects the index error, which means the list is looked up before the position is
    // judged.
    struct {
        const char* name;
        std::vector<Value> args;
    } cases[] = {
        {"ds_list_size", {DsN(3)}},
        {"ds_list_find_value", {DsN(3), DsN(0)}},
        {"ds_list_copy", {DsN(0), DsN(3)}},
        {"ds_list_clear", {DsN(-1)}},
        {"ds_list_set", {DsN(3), DsN(-1), DsN(0)}},
        // A variadic call with nothing to add is refused as a bad index, the list being valid.
        {"ds_list_add", {DsN(0)}},
        {"ds_stack_push", {DsN(0)}},
        {"ds_map_find_value", {DsN(0), DsS("k")}},
        {"ds_map_size", {DsN(0)}},
        {"ds_map_clear", {DsN(0)}},
        {"ds_map_keys_to_array", {DsN(0)}},
        {"ds_queue_head", {DsN(0)}},
        {"ds_priority_find_min", {DsN(0)}},
        {"ds_grid_get", {DsN(1), DsN(0), DsN(0)}},
        {"ds_grid_set_post", {DsN(1), DsN(0), DsN(0), DsN(1)}},
        {"ds_grid_get_sum", {DsN(1), DsN(0), DsN(0), DsN(1), DsN(1)}},
        {"ds_grid_add_grid_region", {DsN(0), DsN(1), DsN(0), DsN(0), DsN(1), DsN(1), DsN(0), DsN(0)}},
        {"ds_stack_copy", {DsN(0), DsN(1)}},
    };
    for (const auto& c : cases) EXPECT_EQ(Error(c.name, c.args), kBadIndex) << c.name;
    // Sizes answer 0 after the error while errors are suppressed.
    SuppressErrors quiet;
    EXPECT_EQ(Real("ds_list_size", {DsN(7)}), 0);
    EXPECT_EQ(Real("ds_grid_width", {DsN(7)}), 0);
}

// The stored 1 and the wanted 1.4 differ by 0.4. That is too far apart for the precision in force
// at the start, but within 0.5, so the same search goes from -1 to position 0. A negative setting
// loses its sign; otherwise no difference could ever be small enough.
TEST_F(DsBuiltins, PrecisionIsStoredAsAnAbsoluteValueAndUsedBySearches)
{
    double list = Create("ds_list_create");
    Call("ds_list_add", {DsN(list), DsN(1)});
    EXPECT_EQ(Real("ds_list_find_index", {DsN(list), DsN(1.4)}), -1);
    Call("ds_set_precision", {DsN(-0.5)});
    EXPECT_EQ(g_DsPrecision, 0.5);
    EXPECT_EQ(Real("ds_list_find_index", {DsN(list), DsN(1.4)}), 0);
}

// Follows one list through its edits. It starts as 3, "b", 1, and the final copy shows that the
// two lists do not share their items.
TEST_F(DsBuiltins, ListsAddFindAndReorder)
{
    double l = Create("ds_list_create");
    Call("ds_list_add", {DsN(l), DsN(3), DsS("b"), DsN(1)});
    EXPECT_EQ(Real("ds_list_size", {DsN(l)}), 3);
    EXPECT_EQ(Real("ds_list_empty", {DsN(l)}), 0);
    EXPECT_EQ(Real("ds_list_find_index", {DsN(l), DsS("b")}), 1);
    EXPECT_EQ(Real("ds_list_find_index", {DsN(l), DsS("c")}), -1);
    // The positions just past the end and just before the start both read as undefined, without
    // growing the list.
    EXPECT_TRUE(IsUndefined(Call("ds_list_find_value", {DsN(l), DsN(3)})));
    EXPECT_TRUE(IsUndefined(Call("ds_list_find_value", {DsN(l), DsN(-1)})));

    // Four edits in a row, checked together by the size and the sorts below. Inserting at 0 gives
    // 7, 3, "b", 1. Inserting at 9 is past the end and changes nothing. Replacing position 2 gives
    // 7, 3, 5, 1, and deleting position 1 leaves 7, 5, 1. Had the insert at 9 appended its value,
    // the size would be 4.
    Call("ds_list_insert", {DsN(l), DsN(0), DsN(7)});
    Call("ds_list_insert", {DsN(l), DsN(9), DsN(8)});
    Call("ds_list_replace", {DsN(l), DsN(2), DsN(5)});
    Call("ds_list_delete", {DsN(l), DsN(1)});
    // 7, 5, 1
    EXPECT_EQ(Real("ds_list_size", {DsN(l)}), 3);
    // A second argument of 1 sorts ascending, which puts 1 first; 0 sorts descending and puts 7
    // first.
    Call("ds_list_sort", {DsN(l), DsN(1)});
    EXPECT_EQ(Real("ds_list_find_value", {DsN(l), DsN(0)}), 1);
    Call("ds_list_sort", {DsN(l), DsN(0)});
    EXPECT_EQ(Real("ds_list_find_value", {DsN(l), DsN(0)}), 7);
    // The order after a shuffle is not predictable, so only the number of items is checked.
    Call("ds_list_shuffle", {DsN(l)});
    EXPECT_EQ(Real("ds_list_size", {DsN(l)}), 3);

    double copy = Create("ds_list_create");
    // The destination comes first and the source second. Swapping them would empty l instead of
    // filling the copy.
    Call("ds_list_copy", {DsN(copy), DsN(l)});
    EXPECT_EQ(Real("ds_list_size", {DsN(copy)}), 3);
    Call("ds_list_clear", {DsN(l)});
    EXPECT_EQ(Real("ds_list_empty", {DsN(l)}), 1);
    EXPECT_EQ(Real("ds_list_size", {DsN(copy)}), 3);
}

// The plain setter logs a negative position and carries on without an error, while the pre and
// post setters raise one. The second half covers positions past the end, where setting makes the
// list grow.
TEST_F(DsBuiltins, ListSettersTreatANegativePositionDifferently)
{
    double l = Create("ds_list_create");
    Call("ds_list_add", {DsN(l), DsN(1)});
    EXPECT_EQ(Error("ds_list_set", {DsN(l), DsN(-1), DsN(5)}), "");
    EXPECT_EQ(log.text, "LIST 0 index is negative (-1)\n");
    // The refused write must not have added an item.
    EXPECT_EQ(Real("ds_list_size", {DsN(l)}), 1);
    EXPECT_EQ(Error("ds_list_set_pre", {DsN(l), DsN(-1), DsN(5)}), "DS_LIST index is negative (-1)\n");
    EXPECT_EQ(Error("ds_list_set_post", {DsN(l), DsN(-2), DsN(5)}), "DS_LIST index is negative (-2)\n");

    double empty = Create("ds_list_create");
    // Position 3 does not exist in an empty list, so there is no old value to give back and the
    // answer is the number 0, not undefined. The list grows to positions 0 to 3, hence the size of
    // 4 below.
    Value old = Call("ds_list_set_post", {DsN(empty), DsN(3), DsN(9)});
    EXPECT_EQ(old.v.kind, static_cast<uint32_t>(KIND_NUMBER));
    EXPECT_EQ(old.v.val, 0);
    EXPECT_EQ(Real("ds_list_size", {DsN(empty)}), 4);
    // The post setter answers the value it replaced, 9; the pre setter on the next line answers
    // the value just stored, 6.
    EXPECT_EQ(Real("ds_list_set_post", {DsN(empty), DsN(3), DsN(4)}), 9);
    EXPECT_EQ(Real("ds_list_set_pre", {DsN(empty), DsN(1), DsN(6)}), 6);
    Call("ds_list_set", {DsN(empty), DsN(0), DsN(2)});
    EXPECT_EQ(Real("ds_list_find_value", {DsN(empty), DsN(0)}), 2);
}

// A mark is a flag bit added to the kind of a stored item, saying that its number is the index of
// a nested list or map. The item's number itself does not change. Here l holds the map index, the
// inner list index and a plain 4.
TEST_F(DsBuiltins, MarksNameNestedStructuresAndReadBackUnmarked)
{
    double l = Create("ds_list_create");
    double m = Create("ds_map_create");
    double inner = Create("ds_list_create");
    Call("ds_list_add", {DsN(l), DsN(m), DsN(inner), DsN(4)});

    Value marked = Call("ds_list_mark_as_map", {DsN(l), DsN(0)});
    // The marking call answers the item without its mark, although the stored item carries it.
    // Looking into g_DsLists below is what shows the bit, because ds_list_find_value strips it
    // too.
    EXPECT_EQ(marked.v.kind, static_cast<uint32_t>(KIND_NUMBER));
    EXPECT_EQ(marked.v.val, m);
    Call("ds_list_mark_as_list", {DsN(l), DsN(1)});
    EXPECT_EQ(g_DsLists.Get(0)->items[0].kind, KIND_NUMBER | DS_MARK_MAP);
    Value found = Call("ds_list_find_value", {DsN(l), DsN(0)});
    EXPECT_EQ(found.v.kind, static_cast<uint32_t>(KIND_NUMBER));

    Value isMap = Call("ds_list_is_map", {DsN(l), DsN(0)});
    EXPECT_EQ(isMap.v.kind, static_cast<uint32_t>(KIND_BOOL));
    EXPECT_EQ(isMap.v.val, 1);
    EXPECT_EQ(Real("ds_list_is_list", {DsN(l), DsN(0)}), 0);
    EXPECT_EQ(Real("ds_list_is_list", {DsN(l), DsN(1)}), 1);
    // Position 3 is past the three items, and the answer is undefined rather than false.
    EXPECT_TRUE(IsUndefined(Call("ds_list_is_map", {DsN(l), DsN(3)})));
    // A value may carry both marks.
    Call("ds_list_mark_as_list", {DsN(l), DsN(0)});
    // Position 0 holds the number 0 and now counts as both a map and a list. List 0 is l itself,
    // so the destroy further down also runs on a list that names itself.
    EXPECT_EQ(Real("ds_list_is_map", {DsN(l), DsN(0)}), 1);
    EXPECT_EQ(Real("ds_list_is_list", {DsN(l), DsN(0)}), 1);

    // Marking cannot report a missing item by its value, so it answers -1, both for a missing
    // position and for a missing list.
    EXPECT_EQ(Real("ds_list_mark_as_map", {DsN(l), DsN(3)}), -1);
    EXPECT_EQ(Real("ds_list_mark_as_map", {DsN(9), DsN(0)}), -1);

    // Deleting a marked position leaves its structure; destroying the list takes both.
    Call("ds_list_add", {DsN(l), DsN(inner)});
    // The inner list is now named twice, at positions 1 and 3, and both items are marked. Only the
    // second is deleted, so inner must survive until the whole list is destroyed.
    Call("ds_list_mark_as_list", {DsN(l), DsN(3)});
    Call("ds_list_delete", {DsN(l), DsN(3)});
    EXPECT_EQ(Real("ds_exists", {DsN(inner), DsN(2)}), 1);
    Call("ds_list_destroy", {DsN(l)});
    EXPECT_EQ(Real("ds_exists", {DsN(m), DsN(1)}), 0);
    EXPECT_EQ(Real("ds_exists", {DsN(inner), DsN(2)}), 0);
}

// Shows how the writers differ on a key that is present and on one that is absent. Adding never
// overwrites, setting always does, and replacing also stores an absent key but answers 0 to say it
// was new.
TEST_F(DsBuiltins, MapsAddSetAndReplace)
{
    double m = Create("ds_map_create");
    EXPECT_EQ(Real("ds_map_add", {DsN(m), DsS("a"), DsN(1)}), 1);
    EXPECT_EQ(Real("ds_map_add", {DsN(m), DsS("a"), DsN(2)}), 0);
    EXPECT_EQ(Real("ds_map_find_value", {DsN(m), DsS("a")}), 1);
    Call("ds_map_set", {DsN(m), DsS("a"), DsN(2)});
    EXPECT_EQ(Real("ds_map_find_value", {DsN(m), DsS("a")}), 2);
    // The pre form answers the value just stored, 5. The post form then stores 6 and answers the 5
    // it replaced.
    EXPECT_EQ(Real("ds_map_set_pre", {DsN(m), DsS("b"), DsN(5)}), 5);
    EXPECT_EQ(Real("ds_map_set_post", {DsN(m), DsS("b"), DsN(6)}), 5);
    // A new key answers the new value.
    EXPECT_EQ(Real("ds_map_set_post", {DsN(m), DsS("c"), DsN(7)}), 7);
    EXPECT_EQ(Real("ds_map_replace", {DsN(m), DsS("a"), DsN(3)}), 1);
    EXPECT_EQ(Real("ds_map_replace", {DsN(m), DsS("z"), DsN(1)}), 0);
    // The keys are a, b, c and z. The replace on z answered 0 and still added it, which the exists
    // check confirms.
    EXPECT_EQ(Real("ds_map_size", {DsN(m)}), 4);
    EXPECT_EQ(Real("ds_map_exists", {DsN(m), DsS("z")}), 1);
    Call("ds_map_delete", {DsN(m), DsS("z")});
    EXPECT_EQ(Real("ds_map_exists", {DsN(m), DsS("z")}), 0);
    EXPECT_TRUE(IsUndefined(Call("ds_map_find_value", {DsN(m), DsS("z")})));
    EXPECT_TRUE(IsUndefined(Call("ds_map_is_map", {DsN(m), DsS("z")})));
    EXPECT_EQ(Real("ds_map_empty", {DsN(m)}), 0);

    // Starts from an undefined value and overwrites its kind, which gives a key of null kind that
    // the map setters refuse.
    Value nullKey(RValue_Undefined());
    nullKey.v.kind = KIND_NULL;
    EXPECT_EQ(Error("ds_map_set", {DsN(m), nullKey, DsN(1)}), "Illegal key type for ds_map");
    EXPECT_EQ(Error("ds_map_set_post", {DsN(m), nullKey, DsN(1)}), "Illegal key type for ds_map");

    double copy = Create("ds_map_create");
    Call("ds_map_copy", {DsN(copy), DsN(m)});
    // Only a, b and c are left: z was deleted, and the two refused null keys added nothing.
    EXPECT_EQ(Real("ds_map_size", {DsN(copy)}), 3);
    Call("ds_map_clear", {DsN(m)});
    EXPECT_EQ(Real("ds_map_empty", {DsN(m)}), 1);
}

// The walk functions take a key and answer its neighbour in iteration order. With more buckets
// that order would depend on the hashes of the keys, so this map is created with a single one.
TEST_F(DsBuiltins, MapWalksFollowTheBucketOrder)
{
    // One bucket: iteration order is insertion order.
    double m = Create("ds_map_create", {DsN(1)});
    // An empty map has no first key, and the array functions answer undefined for it instead of an
    // empty array.
    EXPECT_TRUE(IsUndefined(Call("ds_map_find_first", {DsN(m)})));
    EXPECT_TRUE(IsUndefined(Call("ds_map_keys_to_array", {DsN(m)})));
    // Each value equals its key, so the same letters can be expected from the key array and from
    // the value array.
    for (const char* k : {"x", "y", "z"}) Call("ds_map_add", {DsN(m), DsS(k), DsS(k)});
    EXPECT_EQ(Str(Call("ds_map_find_first", {DsN(m)})), "x");
    EXPECT_EQ(Str(Call("ds_map_find_last", {DsN(m)})), "z");
    EXPECT_EQ(Str(Call("ds_map_find_next", {DsN(m), DsS("x")})), "y");
    EXPECT_EQ(Str(Call("ds_map_find_previous", {DsN(m), DsS("y")})), "x");
    // The walk does not wrap round: after the last key and before the first the answer is
    // undefined, which is how a script's loop ends.
    EXPECT_TRUE(IsUndefined(Call("ds_map_find_next", {DsN(m), DsS("z")})));
    EXPECT_TRUE(IsUndefined(Call("ds_map_find_previous", {DsN(m), DsS("x")})));

    Value keys = Call("ds_map_keys_to_array", {DsN(m)});
    // Asserted, because the lines below read through the array pointer and must not run if the
    // answer has another kind.
    ASSERT_EQ(RValue_GetKind(&keys.v), static_cast<uint32_t>(KIND_ARRAY));
    ASSERT_EQ(keys.v.pArray->length, 3);
    EXPECT_EQ(TextOf(&keys.v.pArray->items[2]), "z");

    // With an array given, the values go after its elements and that array is the answer.
    Value into = MakeArray({RValue_Real(9)});
    Value values = Call("ds_map_values_to_array", {DsN(m), into});
    ASSERT_EQ(RValue_GetKind(&values.v), static_cast<uint32_t>(KIND_ARRAY));
    // Compares the pointers, not the contents: the array passed in is extended in place. Its one
    // element 9 stays at index 0 and the three values follow, so the length becomes 1 + 3 = 4.
    EXPECT_EQ(values.v.pArray, into.v.pArray);
    ASSERT_EQ(into.v.pArray->length, 4);
    EXPECT_EQ(into.v.pArray->items[0].val, 9);
    EXPECT_EQ(TextOf(&into.v.pArray->items[1]), "x");

    // The optional second argument has to be an array; the error names the kind that was passed
    // instead.
    EXPECT_EQ(Error("ds_map_keys_to_array", {DsN(m), DsS("no")}), "expected array got string\n");
    EXPECT_EQ(Error("ds_map_values_to_array", {DsN(m), DsN(1)}), "expected array got number\n");
}

// Index numbers matter throughout: m is map 0, the loop creates lists 0 to 3, and other is map 1.
// The nested entries change on the way, and the last block checks which structures the map still
// owned when it was destroyed.
TEST_F(DsBuiltins, MapsNestListsAndMapsThroughTheirIndices)
{
    double m = Create("ds_map_create");
    for (int i = 0; i < 4; ++i) Create("ds_list_create");
    double other = Create("ds_map_create");

    // List 3 exists, yet the string "3" is refused: the index must be a number. The next two lines
    // use numbers that name no list or map.
    EXPECT_EQ(Error("ds_map_add_list", {DsN(m), DsS("k"), DsS("3")}), "Invalid list index for value");
    EXPECT_EQ(Error("ds_map_add_list", {DsN(m), DsS("k"), DsN(9)}), "Invalid list index for value");
    EXPECT_EQ(Error("ds_map_add_map", {DsN(m), DsS("k"), DsN(9)}), "Invalid map index for value");
    EXPECT_EQ(Real("ds_map_add_list", {DsN(m), DsS("list"), DsN(3)}), 1);
    // The key is taken, so list 2 is not stored and the entry keeps naming list 3. That is why
    // list 2 outlives the map at the end.
    EXPECT_EQ(Real("ds_map_add_list", {DsN(m), DsS("list"), DsN(2)}), 0);
    EXPECT_EQ(Real("ds_map_is_list", {DsN(m), DsS("list")}), 1);
    // The value found keeps its mark (lists answer theirs without it): it is numeric but no
    // plain number, and it still names the list.
    Value v = Call("ds_map_find_value", {DsN(m), DsS("list")});
    EXPECT_EQ(v.v.kind, KIND_NUMBER | DS_MARK_LIST);
    EXPECT_EQ(v.v.val, 3);
    // Registers is_real and is_numeric, which are not part of the ds_ group and could not be
    // called by name before this.
    InitMathFunctions();
    EXPECT_EQ(Real("is_real", {v}), 0);
    EXPECT_EQ(Real("is_numeric", {v}), 1);
    EXPECT_EQ(Real("ds_list_size", {v}), 0);

    // A map may hold itself; replacing with itself is refused.
    EXPECT_EQ(Real("ds_map_add_map", {DsN(m), DsS("self"), DsN(m)}), 1);
    EXPECT_EQ(Real("ds_map_is_map", {DsN(m), DsS("self")}), 1);
    // Only replacing refuses the map itself as a value; adding accepted it just above.
    EXPECT_EQ(Error("ds_map_replace_map", {DsN(m), DsS("k"), DsN(m)}), "Unable to use same map for replace");
    EXPECT_EQ(Error("ds_map_replace_map", {DsN(m), DsS("k"), DsN(9)}), "Invalid map index for value");
    EXPECT_EQ(Error("ds_map_replace_list", {DsN(m), DsS("k"), DsN(9)}), "Invalid list index for value");
    // The key was absent, so the answer is 0, but the entry is stored and marked as a map.
    EXPECT_EQ(Real("ds_map_replace_map", {DsN(m), DsS("k"), DsN(other)}), 0);
    EXPECT_EQ(Real("ds_map_is_map", {DsN(m), DsS("k")}), 1);
    // Replacing with a list drops the map mark.
    EXPECT_EQ(Real("ds_map_replace_list", {DsN(m), DsS("k"), DsN(1)}), 1);
    EXPECT_EQ(Real("ds_map_is_map", {DsN(m), DsS("k")}), 0);
    EXPECT_EQ(Real("ds_map_is_list", {DsN(m), DsS("k")}), 1);

    // Values read out of a map carry no mark, in arrays either.
    Value values = Call("ds_map_values_to_array", {DsN(m)});
    // The three values, list 3, map 0 and list 1, are marked inside the map, so each pass tests an
    // item that had a mark to lose.
    for (int32_t i = 0; i < values.v.pArray->length; ++i)
        EXPECT_EQ(values.v.pArray->items[i].kind & DS_MARKS, 0u);

    // Destroying the map takes its nested lists and itself once, not the map it no longer names.
    Call("ds_map_destroy", {DsN(m)});
    EXPECT_EQ(Real("ds_exists", {DsN(m), DsN(1)}), 0);
    EXPECT_EQ(Real("ds_exists", {DsN(3), DsN(2)}), 0);
    EXPECT_EQ(Real("ds_exists", {DsN(1), DsN(2)}), 0);
    // List 2 was never stored, and the entry for other was overwritten by list 1, so the map owned
    // neither when it was destroyed. The self entry must not make the destroy recurse without end.
    EXPECT_EQ(Real("ds_exists", {DsN(2), DsN(2)}), 1);
    EXPECT_EQ(Real("ds_exists", {DsN(other), DsN(1)}), 1);
}

// Cell access outside a 4 by 4 grid, where valid coordinates are 0 to 3, writes a log line and
// answers undefined without raising an error. The first half checks that valid access logs
// nothing.
TEST_F(DsBuiltins, GridCellsAreCheckedWhileChecksAreOn)
{
    double g = Create("ds_grid_create", {DsN(4), DsN(4)});
    EXPECT_EQ(Real("ds_grid_width", {DsN(g)}), 4);
    EXPECT_EQ(Real("ds_grid_height", {DsN(g)}), 4);
    // The post setter answers the old value, which shows that a new grid's cells hold the number
    // 0.
    EXPECT_EQ(Real("ds_grid_set_post", {DsN(g), DsN(1), DsN(1), DsN(7)}), 0);
    EXPECT_EQ(Real("ds_grid_get", {DsN(g), DsN(1), DsN(1)}), 7);
    EXPECT_EQ(Real("ds_grid_set_pre", {DsN(g), DsN(2), DsN(1), DsN(8)}), 8);
    Call("ds_grid_set", {DsN(g), DsN(3), DsN(3), DsS("s")});
    EXPECT_EQ(Str(Call("ds_grid_get", {DsN(g), DsN(3), DsN(3)})), "s");
    EXPECT_EQ(log.text, "");

    // The cases cover both ends of both axes. The log line says reading or writing according to
    // the function, and gives the coordinates as they were passed.
    const struct {
        const char* name;
        std::vector<Value> args;
        const char* line;
    } cases[] = {
        {"ds_grid_get", {DsN(g), DsN(4), DsN(0)}, "Grid 0, index out of bounds reading [4,0] - size is [4,4]\n"},
        {"ds_grid_get", {DsN(g), DsN(-1), DsN(0)}, "Grid 0, index out of bounds reading [-1,0] - size is [4,4]\n"},
        {"ds_grid_set", {DsN(g), DsN(0), DsN(9), DsN(1)},
         "Grid 0, index out of bounds writing [0,9] - size is [4,4]\n"},
        {"ds_grid_set_pre", {DsN(g), DsN(0), DsN(-3), DsN(1)},
         "Grid 0, index out of bounds writing [0,-3] - size is [4,4]\n"},
        {"ds_grid_set_post", {DsN(g), DsN(4), DsN(4), DsN(1)},
         "Grid 0, index out of bounds writing [4,4] - size is [4,4]\n"},
        {"ds_grid_add", {DsN(g), DsN(-1), DsN(0), DsN(1)},
         "Grid 0, index out of bounds writing [-1,0] - size is [4,4]\n"},
        {"ds_grid_multiply", {DsN(g), DsN(0), DsN(4), DsN(2)},
         "Grid 0, index out of bounds writing [0,4] - size is [4,4]\n"},
    };
    for (const auto& c : cases) {
        // The log keeps growing over the test, so it is emptied before each call to compare one
        // line at a time.
        log.text.clear();
        EXPECT_TRUE(IsUndefined(Call(c.name, c.args))) << c.name;
        EXPECT_EQ(log.text, c.line);
    }
    // Region ends are inclusive: cells 0 to 2 on both axes hold 7 at [1,1] and 8 at [2,1], which
    // gives 15. The string at [3,3] lies outside the region.
    EXPECT_EQ(Real("ds_grid_get_sum", {DsN(g), DsN(0), DsN(0), DsN(2), DsN(2)}), 15);
}

// With checks off, ds_grid_get and ds_grid_set no longer log or raise anything, yet must still
// stay within the cells. Both modes run in one test, so the switch back is tested as well.
TEST_F(DsBuiltins, ReleaseModeGridAccessorsStaySilentAndInsideTheGrid)
{
    double g = Create("ds_grid_create", {DsN(4), DsN(4)});
    Call("ds_grid_set", {DsN(g), DsN(1), DsN(2), DsN(5)});
    DsGrid_SelectAccessors(false);
    EXPECT_EQ(g_DsChecks, 0);
    EXPECT_EQ(Real("ds_grid_get", {DsN(g), DsN(1), DsN(2)}), 5);
    Call("ds_grid_set", {DsN(g), DsN(0), DsN(0), DsN(6)});
    EXPECT_EQ(Real("ds_grid_get", {DsN(g), DsN(0), DsN(0)}), 6);

    // Coordinates of this size overflow an int as soon as they are multiplied by the width of 4.
    // Bounds therefore have to be tested on the coordinates, not on a cell offset computed from
    // them.
    const int big = INT_MAX;
    for (auto xy : std::vector<std::pair<int, int>>{{4, 0}, {-1, 0}, {0, big}, {-big, -big}}) {
        EXPECT_TRUE(IsUndefined(Call("ds_grid_get", {DsN(g), DsN(xy.first), DsN(xy.second)})));
        EXPECT_EQ(Error("ds_grid_set", {DsN(g), DsN(xy.first), DsN(xy.second), DsN(1)}), "");
    }
    // A missing grid is tolerated as well in this mode: reading gives undefined and writing does
    // nothing.
    EXPECT_TRUE(IsUndefined(Call("ds_grid_get", {DsN(7), DsN(0), DsN(0)})));
    EXPECT_EQ(Error("ds_grid_set", {DsN(-1), DsN(0), DsN(0), DsN(1)}), "");
    EXPECT_EQ(log.text, "");
    // The whole grid sums to 5 + 6 = 11. Each refused write carried a 1, so one that landed in any
    // cell it did not own would show up here.
    EXPECT_EQ(Real("ds_grid_get_sum", {DsN(g), DsN(0), DsN(0), DsN(3), DsN(3)}), 11);

    // The pre and post setters keep their checks.
    Call("ds_grid_set_pre", {DsN(g), DsN(4), DsN(0), DsN(1)});
    EXPECT_EQ(log.text, "Grid 0, index out of bounds writing [4,0] - size is [4,4]\n");
    EXPECT_EQ(Error("ds_grid_set_post", {DsN(7), DsN(0), DsN(0), DsN(1)}), kBadIndex);

    // The selection is held in global state, so it is switched back before the checked behaviour
    // is tested again. The log still holds the line from the pre setter and has to be cleared
    // first.
    DsGrid_SelectAccessors(true);
    log.text.clear();
    EXPECT_EQ(Error("ds_grid_get", {DsN(7), DsN(0), DsN(0)}), kBadIndex);
    Call("ds_grid_get", {DsN(g), DsN(4), DsN(0)});
    EXPECT_EQ(log.text, "Grid 0, index out of bounds reading [4,0] - size is [4,4]\n");
}

// Works through one 5 by 5 grid step by step, so later numbers depend on earlier calls. Region
// corners are inclusive, and a disk covers the cells whose distance from its centre is at most the
// radius.
TEST_F(DsBuiltins, GridRegionsDisksAndSearches)
{
    double g = Create("ds_grid_create", {DsN(5), DsN(5)});
    Call("ds_grid_clear", {DsN(g), DsN(1)});
    EXPECT_EQ(Real("ds_grid_get_sum", {DsN(g), DsN(0), DsN(0), DsN(4), DsN(4)}), 25);
    // The corners are given in reverse, 3,3 before 1,1, and the same nine cells are still raised
    // from 1 to 2. The disk of radius 1 then multiplies five cells by 10; the diagonal cells are
    // about 1.41 away and stay at 2.
    Call("ds_grid_add_region", {DsN(g), DsN(3), DsN(3), DsN(1), DsN(1), DsN(1)});
    Call("ds_grid_multiply_disk", {DsN(g), DsN(2), DsN(2), DsN(1), DsN(10)});
    // Centre and side neighbours 20, the region's corners 2, everything else 1.
    EXPECT_EQ(Real("ds_grid_get", {DsN(g), DsN(2), DsN(2)}), 20);
    EXPECT_EQ(Real("ds_grid_get", {DsN(g), DsN(1), DsN(1)}), 2);
    // Five cells of 20 give a sum of 100 and a mean of 100 / 5 = 20.
    EXPECT_EQ(Real("ds_grid_get_disk_sum", {DsN(g), DsN(2), DsN(2), DsN(1)}), 100);
    EXPECT_EQ(Real("ds_grid_get_disk_mean", {DsN(g), DsN(2), DsN(2), DsN(1)}), 20);
    EXPECT_EQ(Real("ds_grid_get_max", {DsN(g), DsN(0), DsN(0), DsN(4), DsN(4)}), 20);
    EXPECT_EQ(Real("ds_grid_get_min", {DsN(g), DsN(0), DsN(0), DsN(4), DsN(4)}), 1);
    EXPECT_EQ(Real("ds_grid_get_mean", {DsN(g), DsN(1), DsN(1), DsN(1), DsN(1)}), 2);
    // Around the corner cell only [0,0], [1,0] and [0,1] are inside the grid, and all hold 1. Cell
    // [1,1] holds 2 but is too far away to count.
    EXPECT_EQ(Real("ds_grid_get_disk_max", {DsN(g), DsN(0), DsN(0), DsN(1)}), 1);
    EXPECT_EQ(Real("ds_grid_get_disk_min", {DsN(g), DsN(2), DsN(2), DsN(1)}), 20);
    // A region or disk without a single cell in the grid has no largest or smallest value, so the
    // answer is undefined.
    EXPECT_TRUE(IsUndefined(Call("ds_grid_get_max", {DsN(g), DsN(10), DsN(10), DsN(20), DsN(20)})));
    EXPECT_TRUE(IsUndefined(Call("ds_grid_get_disk_min", {DsN(g), DsN(-9), DsN(-9), DsN(1)})));

    // Radius 0 covers just the centre [4,4]. The region on the next line is the single cell [0,4],
    // so "k" now stands in two cells of the bottom row.
    Call("ds_grid_set_disk", {DsN(g), DsN(4), DsN(4), DsN(0), DsS("k")});
    Call("ds_grid_set_region", {DsN(g), DsN(0), DsN(4), DsN(0), DsN(4), DsS("k")});
    EXPECT_EQ(Real("ds_grid_value_exists", {DsN(g), DsN(0), DsN(0), DsN(4), DsN(4), DsS("k")}), 1);
    // With two matches the one at x 0 is found first. Starting the region at x 1 on the next line
    // leaves only [4,4], and a region that holds no match answers -1.
    EXPECT_EQ(Real("ds_grid_value_x", {DsN(g), DsN(0), DsN(0), DsN(4), DsN(4), DsS("k")}), 0);
    EXPECT_EQ(Real("ds_grid_value_y", {DsN(g), DsN(1), DsN(0), DsN(4), DsN(4), DsS("k")}), 4);
    EXPECT_EQ(Real("ds_grid_value_x", {DsN(g), DsN(0), DsN(0), DsN(3), DsN(3), DsS("k")}), -1);
    EXPECT_EQ(Real("ds_grid_value_disk_exists", {DsN(g), DsN(4), DsN(4), DsN(0.5), DsS("k")}), 1);
    EXPECT_EQ(Real("ds_grid_value_disk_x", {DsN(g), DsN(4), DsN(4), DsN(0.5), DsS("k")}), 4);
    EXPECT_EQ(Real("ds_grid_value_disk_y", {DsN(g), DsN(2), DsN(2), DsN(1), DsS("k")}), -1);
    EXPECT_EQ(Real("ds_grid_value_disk_exists", {DsN(g), DsN(2), DsN(2), DsN(1), DsN(20)}), 1);

    double other = Create("ds_grid_create", {DsN(2), DsN(2)});
    Call("ds_grid_copy", {DsN(other), DsN(g)});
    // Copying takes over the source's size too: the 2 by 2 grid becomes 5 by 5 before it is cut
    // down to 3 by 2.
    EXPECT_EQ(Real("ds_grid_width", {DsN(other)}), 5);
    Call("ds_grid_resize", {DsN(other), DsN(3), DsN(2)});
    EXPECT_EQ(Real("ds_grid_width", {DsN(other)}), 3);
    EXPECT_EQ(Real("ds_grid_height", {DsN(other)}), 2);
    // Cells (0..2, 2) of g, that is 1, 20, 20, go to row 1 of other.
    Call("ds_grid_set_grid_region", {DsN(other), DsN(g), DsN(0), DsN(2), DsN(2), DsN(2), DsN(0), DsN(1)});
    EXPECT_EQ(Real("ds_grid_get", {DsN(other), DsN(1), DsN(1)}), 20);
    // Source and destination may be the same grid: the 20 at [1,1] is added to the 1 at [0,0],
    // giving 21. The multiply below then takes 20 from the centre of g, and 21 * 20 = 420.
    Call("ds_grid_add_grid_region", {DsN(other), DsN(other), DsN(1), DsN(1), DsN(1), DsN(1), DsN(0), DsN(0)});
    EXPECT_EQ(Real("ds_grid_get", {DsN(other), DsN(0), DsN(0)}), 21);
    Call("ds_grid_multiply_grid_region", {DsN(other), DsN(g), DsN(2), DsN(2), DsN(2), DsN(2), DsN(0), DsN(0)});
    EXPECT_EQ(Real("ds_grid_get", {DsN(other), DsN(0), DsN(0)}), 420);

    // Sorting by column 0 moves whole rows.
    double s = Create("ds_grid_create", {DsN(2), DsN(3)});
    // Fills the rows with (3,0), (2,1) and (1,2), so the two columns run in opposite directions
    // and a row that was not moved as a whole would show.
    for (int y = 0; y < 3; ++y) {
        Call("ds_grid_set", {DsN(s), DsN(0), DsN(y), DsN(3 - y)});
        Call("ds_grid_set", {DsN(s), DsN(1), DsN(y), DsN(y)});
    }
    // Ascending by column 0 puts row (1,2) on top, so [1,0] reads 2. Sorting descending by column
    // 1 keeps that row on top, so [0,0] reads 1.
    Call("ds_grid_sort", {DsN(s), DsN(0), DsN(1)});
    EXPECT_EQ(Real("ds_grid_get", {DsN(s), DsN(1), DsN(0)}), 2);
    Call("ds_grid_sort", {DsN(s), DsN(1), DsN(0)});
    EXPECT_EQ(Real("ds_grid_get", {DsN(s), DsN(0), DsN(0)}), 1);
    Call("ds_grid_shuffle", {DsN(s)});
    // A shuffle only moves cells, so the total stays 3 + 2 + 1 + 0 + 1 + 2 = 9 whatever the order.
    EXPECT_EQ(Real("ds_grid_get_sum", {DsN(s), DsN(0), DsN(0), DsN(1), DsN(2)}), 9);
}

// The stack gives back the last value pushed, the queue the first one added. Both copies are made
// while two values remain, and the originals are then emptied to show that the copies hold their
// own values.
TEST_F(DsBuiltins, StacksAndQueuesKeepTheirOrder)
{
    double s = Create("ds_stack_create");
    Call("ds_stack_push", {DsN(s), DsN(1), DsN(2), DsS("three")});
    EXPECT_EQ(Real("ds_stack_size", {DsN(s)}), 3);
    EXPECT_EQ(Str(Call("ds_stack_top", {DsN(s)})), "three");
    EXPECT_EQ(Str(Call("ds_stack_pop", {DsN(s)})), "three");
    double copy = Create("ds_stack_create");
    Call("ds_stack_copy", {DsN(copy), DsN(s)});
    EXPECT_EQ(Real("ds_stack_pop", {DsN(s)}), 2);
    EXPECT_EQ(Real("ds_stack_pop", {DsN(s)}), 1);
    // Popping or looking at an empty stack answers undefined and raises no error, so a stored
    // undefined looks the same; the empty check tells them apart.
    EXPECT_TRUE(IsUndefined(Call("ds_stack_pop", {DsN(s)})));
    EXPECT_TRUE(IsUndefined(Call("ds_stack_top", {DsN(s)})));
    EXPECT_EQ(Real("ds_stack_empty", {DsN(s)}), 1);
    EXPECT_EQ(Real("ds_stack_size", {DsN(copy)}), 2);
    Call("ds_stack_clear", {DsN(copy)});
    EXPECT_EQ(Real("ds_stack_empty", {DsN(copy)}), 1);

    double q = Create("ds_queue_create");
    // Nothing to enqueue is no error.
    EXPECT_EQ(Error("ds_queue_enqueue", {DsN(q)}), "");
    // The call without values left the queue as it was. Pushing nothing on a stack or adding
    // nothing to a list raises the bad index error instead.
    EXPECT_EQ(Real("ds_queue_size", {DsN(q)}), 0);
    Call("ds_queue_enqueue", {DsN(q), DsN(1), DsN(2), DsN(3)});
    EXPECT_EQ(Real("ds_queue_head", {DsN(q)}), 1);
    EXPECT_EQ(Real("ds_queue_tail", {DsN(q)}), 3);
    EXPECT_EQ(Real("ds_queue_dequeue", {DsN(q)}), 1);
    EXPECT_EQ(Real("ds_queue_size", {DsN(q)}), 2);
    double qcopy = Create("ds_queue_create");
    Call("ds_queue_copy", {DsN(qcopy), DsN(q)});
    Call("ds_queue_clear", {DsN(q)});
    EXPECT_EQ(Real("ds_queue_empty", {DsN(q)}), 1);
    EXPECT_TRUE(IsUndefined(Call("ds_queue_dequeue", {DsN(q)})));
    EXPECT_TRUE(IsUndefined(Call("ds_queue_head", {DsN(q)})));
    EXPECT_TRUE(IsUndefined(Call("ds_queue_tail", {DsN(q)})));
    // The copy was made after 1 had been dequeued, so 2 is at its front, although the source has
    // been cleared since.
    EXPECT_EQ(Real("ds_queue_dequeue", {DsN(qcopy)}), 2);
}

// Covers the empty queue first, then ties, a changed priority and a copy. Values are strings and
// priorities are numbers, so an answer that mixed up the two would fail.
TEST_F(DsBuiltins, PriorityQueuesFindAndRemoveByPriority)
{
    double p = Create("ds_priority_create");
    // On an empty queue the delete functions answer the number 0, whereas the find functions
    // answer undefined.
    Value removed = Call("ds_priority_delete_min", {DsN(p)});
    EXPECT_EQ(removed.v.kind, static_cast<uint32_t>(KIND_NUMBER));
    EXPECT_EQ(removed.v.val, 0);
    EXPECT_EQ(Real("ds_priority_delete_max", {DsN(p)}), 0);
    EXPECT_TRUE(IsUndefined(Call("ds_priority_find_min", {DsN(p)})));
    EXPECT_TRUE(IsUndefined(Call("ds_priority_find_max", {DsN(p)})));
    EXPECT_EQ(Real("ds_priority_empty", {DsN(p)}), 1);

    Call("ds_priority_add", {DsN(p), DsS("a"), DsN(5)});
    Call("ds_priority_add", {DsN(p), DsS("b"), DsN(5)});
    Call("ds_priority_add", {DsN(p), DsS("c"), DsN(1)});
    EXPECT_EQ(Real("ds_priority_size", {DsN(p)}), 3);
    // Both a and b have priority 5, and the one added first wins. Once a is removed, b is the
    // largest.
    EXPECT_EQ(Str(Call("ds_priority_find_max", {DsN(p)})), "a");
    EXPECT_EQ(Str(Call("ds_priority_find_min", {DsN(p)})), "c");
    EXPECT_EQ(Real("ds_priority_find_priority", {DsN(p), DsS("c")}), 1);
    EXPECT_TRUE(IsUndefined(Call("ds_priority_find_priority", {DsN(p), DsS("zz")})));
    EXPECT_EQ(Str(Call("ds_priority_delete_max", {DsN(p)})), "a");
    EXPECT_EQ(Str(Call("ds_priority_find_max", {DsN(p)})), "b");
    // Raising c from 1 to 9 moves it from smallest to largest, past b with 5.
    Call("ds_priority_change_priority", {DsN(p), DsS("c"), DsN(9)});
    EXPECT_EQ(Str(Call("ds_priority_find_max", {DsN(p)})), "c");
    double copy = Create("ds_priority_create");
    Call("ds_priority_copy", {DsN(copy), DsN(p)});
    Call("ds_priority_delete_value", {DsN(p), DsS("c")});
    // With c deleted, b is the only value left in p. The copy was taken before that and still
    // holds both.
    EXPECT_EQ(Str(Call("ds_priority_delete_min", {DsN(p)})), "b");
    EXPECT_EQ(Real("ds_priority_size", {DsN(copy)}), 2);
    Call("ds_priority_clear", {DsN(copy)});
    EXPECT_EQ(Real("ds_priority_empty", {DsN(copy)}), 1);
}
}  // namespace
