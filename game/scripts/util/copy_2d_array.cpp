// A two-level copy of an array of arrays: the result and each of its rows are new arrays. Rows
// that are not arrays or are empty are not copied, and with nothing copied the result is the
// number 0, as the element writes leave it.
#include "game/ksl/Objects.h"
#include "game/ksl/ksl.h"

using ksl::Value;

KSL_VAR(copy_2d_array)

namespace {
// table[row][column] = value by the runtime's element writes: a number becomes an array and
// every array grows to the index written.
void WriteCell(Value& table, int row, int column, const Value& value, CInstance* self)
{
    ksl::WriteNestedElement(&table.v, row, column, value.v, self);
}
}  // namespace

KSL_SCRIPT(copy_2d_array)
{
    const Value source = c.arg(0);
    Value copy = 0;
    const int rows = ksl::array_height_2d(c, source).i32();
    for (int i = 0; i < rows; ++i) {
        const int columns = ksl::array_length_2d(c, source, i).i32();
        if (columns <= 0) continue;
        const Value row = source[i];
        for (int j = 0; j < columns; ++j) WriteCell(copy, i, j, row[j], c.selfInstance());
    }
    return copy;
}

KSL_GLOBAL_SCRIPT(copy_2d_array)
{
    c.global()[v::copy_2d_array] = c.method(ksl_Script_copy_2d_array, c.self().get());
    return {};
}
