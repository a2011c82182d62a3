/*
 * Checks the ds_*_write and ds_*_read built-ins by writing a structure to text and reading that
 * text into a second one. Lists, stacks and queues share one table-driven loop, while maps, grids
 * and priority queues need different arguments and are spelled out. Reading replaces what the
 * target held, and text of the wrong kind leaves the target as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "runner/Support/DS_List.h"
#include "tests/Function/DsTestBuiltins.h"

namespace {
class DsTextBuiltins : public DsBuiltinFixture {};

TEST_F(DsTextBuiltins, WriteAndReadEveryKindByName)
{
    struct Kind {
        const char* create;
        const char* add;
        const char* write;
        const char* read;
        const char* size;
    };
    const Kind kinds[] = {
        {"ds_list_create", "ds_list_add", "ds_list_write", "ds_list_read", "ds_list_size"},
        {"ds_stack_create", "ds_stack_push", "ds_stack_write", "ds_stack_read", "ds_stack_size"},
        {"ds_queue_create", "ds_queue_enqueue", "ds_queue_write", "ds_queue_read", "ds_queue_size"},
    };
    for (const Kind& k : kinds) {
        double a = Create(k.create), b = Create(k.create);
        // Two values of different kinds go in, a number and a string, so the size of 2 checked
        // below needs both records to survive the text.
        Call(k.add, {DsN(a), DsN(1), DsS("ab")});
        Value text = Call(k.write, {DsN(a)});
        ASSERT_EQ(RValue_GetKind(&text.v), KIND_STRING) << k.write;
        Call(k.read, {DsN(b), text});
        EXPECT_EQ(Real(k.size, {DsN(b)}), 2) << k.read;
        EXPECT_EQ(Error(k.write, {DsN(99)}), "Data structure with index does not exist.") << k.write;
    }
    double m = Create("ds_map_create"), m2 = Create("ds_map_create");
    Call("ds_map_add", {DsN(m), DsS("k"), DsN(3)});
    Call("ds_map_read", {DsN(m2), Call("ds_map_write", {DsN(m)})});
    EXPECT_EQ(Real("ds_map_find_value", {DsN(m2), DsS("k")}), 3);

    // The target starts as 1 by 1 and must take over the 2 by 3 shape, so a height of 3 shows that
    // reading resizes the grid.
    double g = Create("ds_grid_create", {DsN(2), DsN(3)}), g2 = Create("ds_grid_create", {DsN(1), DsN(1)});
    Call("ds_grid_read", {DsN(g2), Call("ds_grid_write", {DsN(g)})});
    EXPECT_EQ(Real("ds_grid_height", {DsN(g2)}), 3);

    double p = Create("ds_priority_create"), p2 = Create("ds_priority_create");
    Call("ds_priority_add", {DsN(p), DsS("v"), DsN(4)});
    Call("ds_priority_read", {DsN(p2), Call("ds_priority_write", {DsN(p)})});
    EXPECT_EQ(Str(Call("ds_priority_find_max", {DsN(p2)})), "v");
}

TEST_F(DsTextBuiltins, MapTextIntoAListAndTheLegacyFlag)
{
    double l = Create("ds_list_create"), m = Create("ds_map_create");
    Call("ds_list_add", {DsN(l), DsN(7)});
    Call("ds_map_add", {DsN(m), DsS("k"), DsN(3)});
    Call("ds_list_read", {DsN(l), Call("ds_map_write", {DsN(m)})});
    // Map text is refused by the list, which still holds its single 7.
    EXPECT_EQ(Real("ds_list_size", {DsN(l)}), 1);
    EXPECT_EQ(Real("ds_list_find_value", {DsN(l), DsN(0)}), 7);

    // Legacy records keep their text.
    Call("ds_list_read", {DsN(l), DsS("2F010000" "01000000" "00000000" "0000000000000000" "02000000" "7879"), DsN(1)});
    // The bytes 7879 are the characters "xy". They now stand at index 0, where the 7 was, so the
    // accepted text replaced the old contents.
    EXPECT_EQ(Str(Call("ds_list_find_value", {DsN(l), DsN(0)})), "xy");

    // 41 is the hex code of 'A' and 3FF0000000000000 is the bit pattern of the double 1.0. The
    // size of 1 shows that the earlier key "k" is gone.
    Call("ds_map_read", {DsN(m), DsS("1:41:3FF0000000000000")});
    EXPECT_EQ(Real("ds_map_find_value", {DsN(m), DsS("A")}), 1);
    EXPECT_EQ(Real("ds_map_size", {DsN(m)}), 1);
}
}  // namespace
