// The array, text and hexadecimal helpers.
#include <string>
#include <vector>

#include "tests/game/util/UtilGame.h"

using ksl::Value;

KSL_DECLARE_SCRIPT(array_pusher)
KSL_DECLARE_SCRIPT(concat)
KSL_DECLARE_SCRIPT(array_clone)
KSL_DECLARE_SCRIPT(copy_2d_array)
KSL_DECLARE_SCRIPT(table_get)
KSL_DECLARE_SCRIPT(dec_to_hex)
KSL_DECLARE_SCRIPT(hex)
KSL_DECLARE_SCRIPT(hex_string_byte)

namespace {
using ksltest::ErrorOf;

// An array of the values, owned by nobody yet.
Value Array(std::initializer_list<Value> values)
{
    RefDynamicArrayOfRValue* a = Array_Create();
    // The slots must exist before the loop constructs values into them. An empty list grows to 0
    // and skips the loop, which gives the empty arrays the clone and copy tests use.
    Array_Grow(a, static_cast<int32_t>(values.size()));
    int i = 0;
    for (const Value& value : values) RValue_CopyConstruct(&a->items[i++], &value.v);
    RValue v = RValue_Undefined();
    v.kind = KIND_ARRAY;
    v.pArray = a;
    return Value::Adopt(v);
}

using GameHelpers = UtilGame;

TEST_F(GameHelpers, Concat)
{
    EXPECT_STREQ(Run(ksl_Script_concat, nullptr).text(), "");
    // Whole numbers are written without decimals and 2.5 with two, so the pieces are "a", "1",
    // "2.50" and "undefined".
    EXPECT_STREQ(Run(ksl_Script_concat, nullptr, "a", 1, 2.5, Value()).text(), "a12.50undefined");
    // A number in first place must not turn the joining into arithmetic.
    EXPECT_STREQ(Run(ksl_Script_concat, nullptr, 2024, "-", 5).text(), "2024-5");
}

TEST_F(GameHelpers, ArrayPusherAppendsToTheSharedArray)
{
    Value list = Array({1, 2});
    list.v.pArray->owner = 1;  // another owner: an ordinary element write would copy first
    // The alias holds the same array, so it shows whether the script wrote in place or into a
    // copy.
    const Value alias = list;
    EXPECT_TRUE(Run(ksl_Script_array_pusher, nullptr, list, 7, 8).isUndefined());
    EXPECT_EQ(alias.str(), "[ 1,2,7,8 ]") << "written in place, seen by every holder";
    EXPECT_EQ(list.v.pArray, alias.v.pArray);
    Run(ksl_Script_array_pusher, nullptr, list);
    EXPECT_EQ(alias.length(), 4) << "the array alone changes nothing";
    EXPECT_NE(ErrorOf([&] { Run(ksl_Script_array_pusher, nullptr, 5, 1); }), "") << "no array to append to";
}

TEST_F(GameHelpers, ArrayCloneIsOneLevelDeep)
{
    const Value empty = Array({});
    const Value emptyClone = Run(ksl_Script_array_clone, nullptr, empty);
    ASSERT_TRUE(emptyClone.isArray());
    // Even an empty source must give a new array, or a later append to the clone would show up in
    // the source.
    EXPECT_NE(emptyClone.v.pArray, empty.v.pArray);
    EXPECT_EQ(emptyClone.length(), 0);

    const Value source = Array({1, Array({2}), "three"});
    const Value clone = Run(ksl_Script_array_clone, nullptr, source);
    EXPECT_NE(clone.v.pArray, source.v.pArray);
    EXPECT_EQ(clone.str(), "[ 1,[ 2 ],\"three\" ]");
    EXPECT_EQ(clone[1].v.pArray, source[1].v.pArray) << "the inner array is shared";
    // The message comes from array_copy, whose arguments count from 0, so argument 2 is the source
    // array.
    EXPECT_EQ(ErrorOf([&] { Run(ksl_Script_array_clone, nullptr, 5); }), "array_copy :: argument 2 is not an array");
}

TEST_F(GameHelpers, Copy2dArrayCopiesRows)
{
    const Value square = Array({Array({1, 2}), Array({3, 4})});
    const Value copy = Run(ksl_Script_copy_2d_array, nullptr, square);
    EXPECT_EQ(copy.str(), "[ [ 1,2 ],[ 3,4 ] ]");
    EXPECT_NE(copy.v.pArray, square.v.pArray);
    // This is the difference from array_clone, which would leave both rows shared with the source.
    for (int i = 0; i < 2; ++i) EXPECT_NE(copy[i].v.pArray, square[i].v.pArray) << "row " << i << " is new";

    struct Row {
        Value source;
        const char* copied;
    };
    // The result starts as the number 0 and becomes an array with the first element copied. In the
    // first row, writing row 2 grows the array past index 1, and the gap reads 0. An empty last
    // row has no element to write, so it adds nothing to the length.
    const Row rows[] = {
        {Array({Array({1}), 5, Array({2})}), "[ [ 1 ],0,[ 2 ] ]"},  // a row that is no array is left 0
        {Array({Array({1}), Array({})}), "[ [ 1 ] ]"},              // nothing after the last copied row
        {Array({}), "0"},                                            // nothing copied: the number 0
        {Array({5}), "0"},
        {7, "0"},
    };
    for (const Row& row : rows) EXPECT_EQ(Run(ksl_Script_copy_2d_array, nullptr, row.source).str(), row.copied);
}

TEST_F(GameHelpers, TableGet)
{
    const Value table = Array({Array({1, 2}), Array({"a", "b"})});
    // With no index the first argument comes back as it is, whether or not it is an array.
    EXPECT_EQ(Run(ksl_Script_table_get, nullptr, 42).real(), 42.0);
    EXPECT_TRUE(Run(ksl_Script_table_get, nullptr).isUndefined());
    EXPECT_STREQ(Run(ksl_Script_table_get, nullptr, table, 1, 0).text(), "a");
    EXPECT_STREQ(Run(ksl_Script_table_get, nullptr, table, 1.9, 1).text(), "b") << "indices are cut toward zero";
    // The table has two rows, so index 2 is the first one past the end.
    EXPECT_EQ(ErrorOf([&] { Run(ksl_Script_table_get, nullptr, table, 2); }),
              "index out of bounds request 2 maximum size is 2");
    // The first two indices reach the number 1, and the third then has no array to index.
    EXPECT_EQ(ErrorOf([&] { Run(ksl_Script_table_get, nullptr, table, 0, 0, 0); }),
              "trying to index variable that is not an array");
    EXPECT_EQ(ErrorOf([&] { Run(ksl_Script_table_get, nullptr, table, Value()); }), "I32 argument is undefined");
}

TEST_F(GameHelpers, DecToHex)
{
    struct Row {
        Value number, digits;
        const char* text;
    };
    // A negative number gets the digits its two's complement needs: one digit reaches down to -8
    // and two reach -128, so -255 takes three, 4096 - 255 = 3841 = F01. A missing count still
    // gives zero one digit, while a count of 0 gives it none.
    const Row rows[] = {
        {255, Value(), "FF"},     {255, 6, "0000FF"},  {16777215, 6, "FFFFFF"},
        {4096, 2, "1000"},  // the count is a minimum
        {0, Value(), "0"},        {0, 0, ""},
        {-1, Value(), "F"},       {-8, Value(), "8"},  {-16, Value(), "F0"},
        {-255, Value(), "F01"},   {-1, 4, "FFFF"},     // two's complement, padded with F
        {255.9, Value(), "FF"},   {0.7, 0, "0"},       {0.3, 0, ""},  // fractions cut per digit
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number.str() + " " + row.digits.str());
        // An undefined count in a row means the argument is left off the call, so that the
        // script's default applies.
        const Value text = row.digits.isUndefined() ? Run(ksl_Script_dec_to_hex, nullptr, row.number)
                                                    : Run(ksl_Script_dec_to_hex, nullptr, row.number, row.digits);
        EXPECT_STREQ(text.text(), row.text);
    }
    EXPECT_EQ(ErrorOf([&] { Run(ksl_Script_dec_to_hex, nullptr, Value()); }), "I64 argument is undefined");
}

TEST_F(GameHelpers, HexAndHexStringByte)
{
    struct HexRow {
        const char* text;
        double number;
    };
    // A character that is no hex digit counts as 0 but still takes a place: "F#F" is 15 * 256 + 0
    // * 16 + 15 = 3855, and "FG" is 15 * 16 = 240. In front, as in "#FF", it adds nothing.
    const HexRow hexRows[] = {{"", 0}, {"ff", 255}, {"FF", 255}, {"#FF", 255}, {"F#F", 3855}, {"FG", 240}};
    for (const HexRow& row : hexRows) EXPECT_EQ(Run(ksl_Script_hex, nullptr, row.text).real(), row.number) << row.text;

    struct ByteRow {
        const char* text;
        int position;
        double byte;
    };
    // The position counts bytes, two characters each, from 0: position 1 of "0a1b" is "1b", 27.
    // Capital digits count as 0 here, unlike in hex. A missing second character also counts as 0,
    // so "abc" at 1 gives 12 * 16 = 192.
    const ByteRow byteRows[] = {{"ff", 0, 255}, {"0a1b", 1, 27}, {"FF", 0, 0}, {"abc", 1, 192}};
    for (const ByteRow& row : byteRows)
        EXPECT_EQ(Run(ksl_Script_hex_string_byte, nullptr, row.text, row.position).real(), row.byte) << row.text;
}

TEST_F(GameHelpers, HexReadsBackSixDigitHex)
{
    // About four thousand numbers over the whole range (a step prime to 16 varies every digit),
    // plus the ends of each digit count.
    std::vector<int64_t> sample = {0, 1, 15, 16, 255, 256, 16777214, 16777215};
    for (int64_t n = 0; n <= 16777215; n += 4099) sample.push_back(n);
    for (int64_t n : sample) {
        const Value text = Run(ksl_Script_dec_to_hex, nullptr, static_cast<double>(n), 6);
        // An assertion that stops at the first mismatch keeps one broken digit from reporting
        // thousands of failures.
        ASSERT_EQ(Run(ksl_Script_hex, nullptr, text).real(), static_cast<double>(n)) << text.text();
    }
}
}  // namespace
