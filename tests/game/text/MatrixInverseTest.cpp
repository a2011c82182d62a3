// The 4 x 4 inverse: exact answers, the singular cut-off at the epsilon, and what a short array
// reports.
#include <cmath>
#include <string>
#include <vector>

#include "tests/game/text/TextGame.h"

using ksl::Value;
using texttest::g_logged;

namespace {

// Checks the matrix inverse script through runtime arrays of 16 numbers. Array and Diagonal build
// the input, Invert runs the script, and Entries copies a result into a vector so that whole
// matrices can be compared exactly. The tests separate three outcomes: a new array holding the
// inverse, the argument itself with a warning when the determinant is too close to zero, and an
// error when an index is missing. The log therefore matters as much as the result, and most tests
// check it.
class LetteringMatrix : public texttest::TextGame {
protected:
    static Value Array(const std::vector<double>& entries)
    {
        Value array = Builtin("array_create", {int(entries.size())});
        for (size_t i = 0; i < entries.size(); ++i) array[int(i)] = entries[i];
        return array;
    }
    static Value Diagonal(double a, double b, double c, double d)
    {
        // The four values land at indexes 0, 5, 10 and 15.
        return Array({a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d});
    }
    Value Invert(const Value& matrix) { return Run(ksl_Script___lettering_matrix_inverse, nullptr, matrix); }
    static std::vector<double> Entries(const Value& array)
    {
        std::vector<double> out;
        for (int i = 0; i < array.length(); ++i) out.push_back(array[i].real());
        return out;
    }
};

const char kSingular[] = "Lettering: Warning! Determinant of the matrix is zero";

TEST_F(LetteringMatrix, InvertsIntoANewArrayWithEveryEntryScaledByTheReciprocal)
{
    struct Row {
        const char* what;
        Value matrix;
        std::vector<double> inverse;
    };
    // Expected values are exact, with no tolerance. For the powers of two the determinant is 2 * 4
    // * 8 * 0.5 = 32, whose reciprocal has no rounding, so the first entry is 4 * 8 * 0.5 / 32 =
    // 0.5. In the last row the move 3, 4 comes back as -3, 2 because the shear is undone as well.
    const Row rows[] = {
        {"identity", Diagonal(1, 1, 1, 1), Entries(Diagonal(1, 1, 1, 1))},
        {"powers of two", Diagonal(2, 4, 8, 0.5), Entries(Diagonal(0.5, 0.25, 0.125, 2))},
        // Multiplying by the rounded reciprocal, not dividing, leaves the last bit off.
        {"small pivot", Diagonal(0.00002, 1, 1, 1),
         Entries(Diagonal(49999.99999999999, 0.9999999999999999, 0.9999999999999999, 0.9999999999999999))},
        {"a shear and a move", Array({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 0, 1}),
         {1, -2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -3, 2, 0, 1}},
    };
    for (const Row& row : rows) {
        const Value inverse = Invert(row.matrix);
        // Compares the array pointers: a successful inverse must not reuse the argument's storage.
        EXPECT_NE(inverse.v.pArray, row.matrix.v.pArray) << row.what;
        EXPECT_EQ(Entries(inverse), row.inverse) << row.what;
    }
    EXPECT_TRUE(g_logged.empty());
}

TEST_F(LetteringMatrix, ADeterminantWithinTheEpsilonOfZeroWarnsAndAnswersTheArgument)
{
    // The second matrix has two equal rows, which makes its determinant zero without any zero
    // entry.
    const Value rows[] = {
        Diagonal(0, 0, 0, 0),
        Array({1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3}),
        // Invertible, yet its determinant 0.000001 counts as zero; so does 0.00001 itself.
        Diagonal(0.01, 0.01, 0.01, 1),
        Diagonal(0.00001, 1, 1, 1),
    };
    for (const Value& matrix : rows) {
        g_logged.clear();
        const std::vector<double> before = Entries(matrix);
        // The same array comes back with its entries untouched, so a caller can recognise the
        // singular case only by the warning or by comparing arrays.
        EXPECT_EQ(Invert(matrix).v.pArray, matrix.v.pArray);
        EXPECT_EQ(Entries(matrix), before);
        EXPECT_EQ(g_logged, (std::vector<std::string>{kSingular}));
    }
}

TEST_F(LetteringMatrix, NotANumberSpreadsWithoutAWarning)
{
    Value matrix = Diagonal(1, 1, 1, 1);
    // One bad entry is enough: NaN times zero is still NaN, so it reaches the determinant and
    // through it all 16 results. A NaN is not within the epsilon of zero, so the cut-off does not
    // catch it.
    matrix[2] = NAN;
    const Value inverse = Invert(matrix);
    ASSERT_EQ(inverse.length(), 16);
    for (double entry : Entries(inverse)) EXPECT_TRUE(std::isnan(entry));
    EXPECT_TRUE(g_logged.empty());
}

TEST_F(LetteringMatrix, ReadsOnlyTheFirstSixteenEntries)
{
    std::vector<double> entries = Entries(Diagonal(2, 4, 8, 0.5));
    // The four extra nines must neither change the inverse nor be dropped from the argument.
    entries.insert(entries.end(), {9, 9, 9, 9});
    const Value matrix = Array(entries);
    EXPECT_EQ(Entries(Invert(matrix)), Entries(Diagonal(0.5, 0.25, 0.125, 2)));
    EXPECT_EQ(matrix.length(), 20);
}

TEST_F(LetteringMatrix, AShortArrayStopsAtTheFirstIndexReadPastItsEnd)
{
    struct Row {
        int length;
        int index;
    };
    // Pins the order in which the script reads its input. Index 10 is asked for first, so an empty
    // array reports 10 and not 0; with 11 entries that read succeeds and the next one missing is
    // 13.
    const Row rows[] = {{0, 10}, {10, 10}, {11, 13}, {13, 13}, {14, 14}, {15, 15}};
    for (const Row& row : rows) {
        const Value matrix = Array(std::vector<double>(row.length, 1));
        EXPECT_EQ(ksltest::ErrorOf([&] { Invert(matrix); }), "index out of bounds request " + std::to_string(row.index) +
                                                                 " maximum size is " + std::to_string(row.length))
            << row.length;
    }
    // A plain number fails with a different message from a short array.
    EXPECT_EQ(ksltest::ErrorOf([&] { Invert(5); }), "trying to index variable that is not an array");
    EXPECT_TRUE(g_logged.empty());
}

}  // namespace
