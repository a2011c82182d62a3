// The 4 x 4 inverse by the classical adjugate, each entry summed term by term in a fixed order so
// that rounding, and the index a short array reports, come out the same on every run.
#include "game/scripts/text/lettering.h"

using ksl::Value;

namespace {

// sign * m[a] * m[b] * m[c]
struct Term {
    int sign;
    int a, b, c;
};

// The adjugate's entries, six terms each, added left to right.
constexpr Term kAdjugate[16][6] = {
    {{1, 5, 10, 15}, {-1, 5, 11, 14}, {-1, 9, 6, 15}, {1, 9, 7, 14}, {1, 13, 6, 11}, {-1, 13, 7, 10}},
    {{-1, 1, 10, 15}, {1, 1, 11, 14}, {1, 9, 2, 15}, {-1, 9, 3, 14}, {-1, 13, 2, 11}, {1, 13, 3, 10}},
    {{1, 1, 6, 15}, {-1, 1, 7, 14}, {-1, 5, 2, 15}, {1, 5, 3, 14}, {1, 13, 2, 7}, {-1, 13, 3, 6}},
    {{-1, 1, 6, 11}, {1, 1, 7, 10}, {1, 5, 2, 11}, {-1, 5, 3, 10}, {-1, 9, 2, 7}, {1, 9, 3, 6}},
    {{-1, 4, 10, 15}, {1, 4, 11, 14}, {1, 8, 6, 15}, {-1, 8, 7, 14}, {-1, 12, 6, 11}, {1, 12, 7, 10}},
    {{1, 0, 10, 15}, {-1, 0, 11, 14}, {-1, 8, 2, 15}, {1, 8, 3, 14}, {1, 12, 2, 11}, {-1, 12, 3, 10}},
    {{-1, 0, 6, 15}, {1, 0, 7, 14}, {1, 4, 2, 15}, {-1, 4, 3, 14}, {-1, 12, 2, 7}, {1, 12, 3, 6}},
    {{1, 0, 6, 11}, {-1, 0, 7, 10}, {-1, 4, 2, 11}, {1, 4, 3, 10}, {1, 8, 2, 7}, {-1, 8, 3, 6}},
    {{1, 4, 9, 15}, {-1, 4, 11, 13}, {-1, 8, 5, 15}, {1, 8, 7, 13}, {1, 12, 5, 11}, {-1, 12, 7, 9}},
    {{-1, 0, 9, 15}, {1, 0, 11, 13}, {1, 8, 1, 15}, {-1, 8, 3, 13}, {-1, 12, 1, 11}, {1, 12, 3, 9}},
    {{1, 0, 5, 15}, {-1, 0, 7, 13}, {-1, 4, 1, 15}, {1, 4, 3, 13}, {1, 12, 1, 7}, {-1, 12, 3, 5}},
    {{-1, 0, 5, 11}, {1, 0, 7, 9}, {1, 4, 1, 11}, {-1, 4, 3, 9}, {-1, 8, 1, 7}, {1, 8, 3, 5}},
    {{-1, 4, 9, 14}, {1, 4, 10, 13}, {1, 8, 5, 14}, {-1, 8, 6, 13}, {-1, 12, 5, 10}, {1, 12, 6, 9}},
    {{1, 0, 9, 14}, {-1, 0, 10, 13}, {-1, 8, 1, 14}, {1, 8, 2, 13}, {1, 12, 1, 10}, {-1, 12, 2, 9}},
    {{-1, 0, 5, 14}, {1, 0, 6, 13}, {1, 4, 1, 14}, {-1, 4, 2, 13}, {-1, 12, 1, 6}, {1, 12, 2, 5}},
    {{1, 0, 5, 10}, {-1, 0, 6, 9}, {-1, 4, 1, 10}, {1, 4, 2, 9}, {1, 8, 1, 6}, {-1, 8, 2, 5}},
};

constexpr int kEntryOrder[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};

// One adjugate entry. The factors are read last term first, each term last factor first (the
// order in which a short array meets its end), then the products are formed left to right; a
// leading minus negates the first factor.
Value AdjugateEntry(const Value& m, const Term (&terms)[6])
{
    Value factors[6][3];
    for (int t = 5; t >= 0; --t) {
        factors[t][2] = m[terms[t].c];
        factors[t][1] = m[terms[t].b];
        factors[t][0] = m[terms[t].a];
    }
    Value first = terms[0].sign < 0 ? Value(-factors[0][0].real()) : factors[0][0];
    Value sum = first * factors[0][1] * factors[0][2];
    for (int t = 1; t < 6; ++t) {
        const Value product = factors[t][0] * factors[t][1] * factors[t][2];
        sum = terms[t].sign < 0 ? sum - product : sum + product;
    }
    return sum;
}

}  // namespace

// A new array holding the inverse; a matrix whose determinant is zero within the epsilon comes
// back itself, after a warning.
KSL_SCRIPT_DECLARED(__lettering_matrix_inverse)
{
    const Value m = c.arg(0);
    Value inverse = ksl::array_create(c, 16, Value());
    for (int k : kEntryOrder) inverse[k] = AdjugateEntry(m, kAdjugate[k]);
    const Value determinant = m[0] * inverse[0] + m[1] * inverse[4] + m[2] * inverse[8] + m[3] * inverse[12];
    if (determinant == 0) {
        __lettering_trace(c, "Warning! Determinant of the matrix is zero");
        return m;
    }
    const Value reciprocal = Value(1) / determinant;
    for (int k = 0; k < 16; ++k) inverse[k] = Value(inverse[k]) * reciprocal;
    return inverse;
}
