// Arithmetic, logic and conversion opcodes: the cases with fixed answers, every fatal error text
// and a randomised run over every binary handler and number type pair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "runner/Object/PlainStruct.h"
#include "tests/Code/VMTestUtil.h"

namespace {

class VMArithTest : public VMFixture {};

// One table row. Sources push the left operand first, while the opcode names the right type first:
// push.i 3, push.s "ab", mul.s.i has the int on the left and the string on the right.
struct Fixed {
    const char* source;
    std::vector<Value> args;
    const char* expected;  // the result's text; "!" + text for a fatal error, "?" + text for a runtime error
    uint32_t kind;         // kind of the result value when it is not an error
};

class VMArithTable : public VMFixture {
protected:
    // Loads the rows together as scripts c0, c1 and so on, then runs them by index, so both loops
    // must build names alike. The first character of expected picks the helper; a result text that
    // itself began with ! or ? could not be written in this table.
    void Check(std::vector<Fixed> cases)
    {
        std::vector<VMScript> scripts;
        for (size_t i = 0; i < cases.size(); ++i) scripts.push_back({"c" + std::to_string(i), cases[i].source});
        ASSERT_TRUE(Load(scripts));
        for (size_t i = 0; i < cases.size(); ++i) {
            const Fixed& c = cases[i];
            SCOPED_TRACE(c.source);
            const std::string name = "c" + std::to_string(i);
            if (c.expected[0] == '!') {
                EXPECT_EQ(FatalOf(name, c.args), c.expected + 1);
            } else if (c.expected[0] == '?') {
                EXPECT_EQ(ScriptErrorOf(name, c.args), c.expected + 1);
            } else {
                Value r = Run(name, c.args);
                EXPECT_EQ(TextOf(r.v), c.expected);
                // The text alone would not tell a number 3 from an int64 3.
                EXPECT_EQ(KindOf(r), c.kind);
            }
        }
    }
};

TEST_F(VMArithTable, FixedAnswers)
{
    // With an int64 operand a shift count keeps its low 8 bits, so 300 acts as 44, and 70 shifts
    // every bit out. Unsigned shr works on the 32-bit pattern: -8 is 0xFFFFFFF8, and one place
    // right gives 2147483644. The int32 minimum divided by -1 wraps to itself. A double must
    // exceed 0.5 to convert to true.
    Check({
        {"push.i 7\npush.i 2\nrem.i.i\nret.i\n", {}, "3", KIND_NUMBER},
        {"push.i -7\npush.i 2\nrem.i.i\nret.i\n", {}, "-3", KIND_NUMBER},
        {"push.d 7.9\npush.d 0.5\nrem.d.d\nret.d\n", {}, "!DoRem :: Divide by zero", 0},
        {"push.d 7.9\npush.d 2.5\nrem.d.d\nret.d\n", {}, "3", KIND_NUMBER},
        {"push.i 5\npush.i 0\nmod.i.i\nret.i\n", {}, "!DoMod :: Divide by zero", 0},
        {"push.d 5\npush.d 0\nmod.d.d\nret.d\n", {}, "!DoMod :: Execution Error", 0},
        {"push.i -7\npush.i 3\nmod.i.i\nret.i\n", {}, "-1", KIND_NUMBER},
        {"push.i 3\npush.s \"ab\"\nmul.s.i\nret.s\n", {}, "ababab", KIND_STRING},
        {"push.i 0\npush.s \"ab\"\nmul.s.i\nret.s\n", {}, "", KIND_STRING},
        {"push.d 2.9\npush.s \"ab\"\nmul.s.d\nret.s\n", {}, "abab", KIND_STRING},
        {"push.s \"ab\"\npush.i 3\nmul.i.s\nret.s\n", {}, "!DoMul :: Execution Error", 0},
        {"push.d 1.5\npush.s \"2.7\"\nadd.s.d\nret.d\n", {}, "3.50", KIND_NUMBER},
        {"push.s \"2\"\npush.d 1.5\nadd.d.s\nret.d\n", {}, "!DoAdd :: Execution Error", 0},
        {"push.s \"ab\"\npush.s \"cd\"\nadd.s.s\nret.s\n", {}, "abcd", KIND_STRING},
        {"push.i 40\npush.s \"2\"\nadd.s.i\nret.i\n", {}, "42", KIND_NUMBER},
        {"push.d 1\npush.s \"x\"\nadd.s.d\nret.d\n", {}, "?unable to convert string \"x\" to float", 0},
        {"push.v arg.0\npush.d 2.5\nadd.d.v\nret.v\n", {Value(RValue_Int32(1))}, "3.50", KIND_NUMBER},
        {"push.i 1\npush.l 2\nadd.l.i\nret.l\n", {}, "3", KIND_INT64},
        {"push.v arg.0\npush.i 2\nadd.i.v\nret.v\n", {Value(RValue_Int32(5))}, "7", KIND_INT32},
        {"push.d 0.5\nconv.d.b\nret.b\n", {}, "0", KIND_BOOL},
        {"push.d 0.51\nconv.d.b\nret.b\n", {}, "1", KIND_BOOL},
        {"push.s \"TRUE\"\nconv.s.b\nret.b\n", {}, "1", KIND_BOOL},
        {"push.s \"0.7\"\nconv.s.b\nret.b\n", {}, "1", KIND_BOOL},
        {"push.s \"abc\"\nconv.s.b\nret.b\n", {}, "?unable to convert string \"abc\" to bool", 0},
        {"pushi.e 7\nconv.i.v\nret.v\n", {}, "7", KIND_NUMBER},
        {"push.i 7\nconv.i.s\nret.s\n", {}, "7", KIND_STRING},
        {"push.d 0.25\nconv.d.s\nret.s\n", {}, "0.25", KIND_STRING},
        {"push.s \"12\"\nconv.s.l\nret.l\n", {}, "12", KIND_INT64},
        {"push.i -8\npush.i 1\nshr.i.i unsigned\nret.i\n", {}, "2147483644", KIND_NUMBER},
        {"push.i -8\npush.i 1\nshr.i.i\nret.i\n", {}, "-4", KIND_NUMBER},
        {"push.l 1\npush.i 70\nshl.i.l\nret.l\n", {}, "0", KIND_INT64},
        {"push.l -1\npush.i 300\nshr.i.l\nret.l\n", {}, "-1", KIND_INT64},
        {"push.i -2147483648\npush.i -1\ndiv.i.i\nret.i\n", {}, "-2147483648", KIND_NUMBER},
        {"push.i -2147483648\npush.i -1\nmod.i.i\nret.i\n", {}, "0", KIND_NUMBER},
        {"push.d 5\npush.b true\nand.b.d\nret.d\n", {}, "1", KIND_NUMBER},
        {"push.b true\npush.b false\nor.b.b\nret.b\n", {}, "1", KIND_BOOL},
        {"push.b true\npush.b true\nxor.b.b\nret.b\n", {}, "0", KIND_BOOL},
        {"push.i 6\nneg.i\nret.i\n", {}, "-6", KIND_NUMBER},
        {"push.s \"2\"\nneg.s\nret.v\n", {}, "-2", KIND_NUMBER},
        {"push.i 5\nnot.i\nret.i\n", {}, "-6", KIND_NUMBER},
        {"push.b false\nnot.b\nret.b\n", {}, "1", KIND_BOOL},
        // Script semantics: modes in bits 8-11.
        {"push.v arg.0\npush.v arg.1\nadd.v.v 1\nret.v\n", {S("a"), N(1)}, "a1", KIND_STRING},
        {"push.v arg.0\npush.v arg.1\nadd.v.v 2\nret.v\n", {S("2"), N(1)}, "3", KIND_NUMBER},
        {"push.v arg.0\npush.v arg.1\nsub.v.v 1\nret.v\n", {S("5"), B(true)}, "4", KIND_NUMBER},
        {"push.v arg.0\npush.v arg.1\nshr.v.v unsigned, 1\nret.v\n", {N(-1), N(28)}, "15", KIND_NUMBER},
        {"push.v arg.0\nneg.v 1\nret.v\n", {S("3")}, "-3", KIND_NUMBER},
        {"push.v arg.0\nnot.v 1\nret.b\n", {N(0)}, "1", KIND_BOOL},
        {"push.v arg.0\nconv.v.b 1\nret.b\n", {S("")}, "0", KIND_BOOL},
    });
}

// Texts are compared character for character, so irregularities such as the missing space in
// DoSub:: belong to the expectation. In two-operand messages with a number, 1 is the right operand
// and 2 the left: div.v.d with an array on the right reports :1:, div.d.v with undefined on the
// left :2:. Some rows succeed and mark the border, such as undefined converting to bool 0.
TEST_F(VMArithTable, FatalErrorTexts)
{
    Value array = Numbers({1});
    Value object;
    VM_NewStruct(&object.v);
    int cell = 0;
    const Value pointer(RValue_Ptr(&cell));
    Check({
        {"push.i 1\npush.i 0\ndiv.i.i\nret.i\n", {}, "!DoDiv :: Divide by zero", 0},
        {"push.l 1\npush.i 0\ndiv.i.l\nret.l\n", {}, "!DoDiv :: Divide by zero", 0},
        {"push.i 1\npush.l 0\nrem.l.i\nret.l\n", {}, "!DoRem :: Divide by zero", 0},
        {"push.i 1\npush.d 0.9\nrem.d.i\nret.d\n", {}, "!DoRem :: Divide by zero", 0},
        {"push.l 1\npush.l 0\nmod.l.l\nret.l\n", {}, "!DoMod :: Divide by zero", 0},
        {"push.d 1\npush.v arg.0\ndiv.v.d\nret.v\n", {array}, "!DoDiv :1: illegal array use", 0},
        {"push.v arg.0\npush.d 1\ndiv.d.v\nret.v\n", {U()}, "!DoDiv :2: undefined value", 0},
        {"push.d 1\npush.v arg.0\nsub.v.d\nret.v\n", {pointer}, "!DoSub :1: illegal pointer use", 0},
        {"push.v arg.0\npush.d 1\nand.d.v\nret.v\n", {object}, "!DoAnd :2: Malformed variable", 0},
        {"push.d 1\npush.v arg.0\nshl.v.d\nret.v\n", {array}, "!DoShl :: illegal array use", 0},
        {"push.v arg.0\npush.d 1\nshl.d.v\nret.v\n", {array}, "!DoShl :2: illegal array use", 0},
        {"push.d 1\npush.v arg.0\nmul.v.d\nret.v\n", {array}, "!illegal array use", 0},
        {"push.v arg.0\npush.d 1\nmul.d.v\nret.v\n", {array}, "!Variable is malformed", 0},
        {"push.d 1\npush.v arg.0\nmul.v.d\nret.v\n", {U()}, "!undefined value", 0},
        {"push.d 1\npush.v arg.0\nmul.v.d\nret.v\n", {pointer}, "!illegal pointer use", 0},
        {"push.b true\npush.b true\nmul.b.b\nret.d\n", {}, "!DoMul :: Execution Error", 0},
        {"push.b true\npush.b true\ndiv.b.b\nret.d\n", {}, "!DoDiv :: Execution Error", 0},
        {"push.b true\npush.b true\nrem.b.b\nret.d\n", {}, "!DoRem :: Execution Error", 0},
        {"push.b true\npush.b true\nmod.b.b\nret.d\n", {}, "!DoMod :: Execution Error", 0},
        {"push.b true\npush.i 1\nadd.i.b\nret.d\n", {}, "!DoAdd :: Execution Error", 0},
        {"push.b true\npush.b true\nsub.b.b\nret.d\n", {}, "!DoSub:: Execution Error", 0},
        {"push.b true\npush.i 1\nand.i.b\nret.d\n", {}, "!DoAnd :: Execution Error", 0},
        {"push.b true\npush.i 1\nor.i.b\nret.d\n", {}, "!DoOr :: Execution Error", 0},
        {"push.b true\npush.d 1\nxor.d.b\nret.d\n", {}, "!DoXor :: Execution Error", 0},
        {"push.b true\npush.b true\nshl.b.b\nret.d\n", {}, "!DoShl :: Execution Error", 0},
        {"push.b true\npush.b true\nshr.b.b\nret.d\n", {}, "!DoShr :: Execution Error", 0},
        {"push.i 1\nconv.i.e\nret.i\n", {}, "!DoConv :: Execution Error", 0},
        {"push.v arg.0\nneg.v\nret.v\n", {array}, "!DoNeg :1: illegal array use", 0},
        {"push.v arg.0\nneg.v\nret.v\n", {pointer}, "!DoNeg :1: illegal pointer use", 0},
        {"push.v arg.0\nneg.v\nret.v\n", {U()}, "!DoNeg :1: undefined value", 0},
        {"push.v arg.0\nneg.v\nret.v\n", {object}, "!DoNeg :1: Malformed variable", 0},
        {"push.v arg.0\nnot.v\nret.v\n", {array}, "!DoNot :: illegal array use", 0},
        {"push.v arg.0\nnot.v\nret.v\n", {object}, "!DoNot :: Malformed variable", 0},
        {"push.v arg.0\nconv.v.i\nret.i\n", {U()}, "!DoConv :1: illegal undefined/null use", 0},
        {"push.v arg.0\nconv.v.b\nret.b\n", {U()}, "0", KIND_BOOL},
        {"push.v arg.0\nconv.v.i\nret.i\n", {array}, "!DoConv :1: illegal array use", 0},
        {"call.i vm_unset, 0\nconv.v.i\nret.i\n", {}, "!DoConv :1: Could not find variable", 0},
        {"push.v arg.0\nconv.v.i\nret.i\n", {Value(RValue_Object(nullptr))}, "0", KIND_NUMBER},
        {"push.d 1\npush.s \"x\"\nsub.s.d\nret.d\n", {}, "?unable to convert string \"x\" to float", 0},
    });
}

// --- randomised run ---------------------------------------------------------------------

const char* const kOps[] = {"mul", "div", "rem", "mod", "add", "sub", "and", "or", "xor", "shl", "shr"};
// The values index kSuffix and the test loops count them from 0 to 2, so both orders must stay in
// step.
enum NumType { kD, kI, kL };
const char kSuffix[] = {'d', 'i', 'l'};

int64_t Trunc64(double x) { return Double_ToInt64(x); }
int32_t Wrap32(int64_t x) { return int32_t(uint32_t(uint64_t(x))); }

// Outcome of one operation. When fatal is set only error counts; otherwise type says whether d
// (kD) or i (kI, kL) holds the answer.
struct Expect {
    bool fatal = false;
    std::string error;
    NumType type = kD;
    double d = 0;
    int64_t i = 0;
};

// The handlers' answers, written out from their rules: two's complement wrapping, truncation to
// the width's minimum for NaN and out-of-range doubles, MIN div -1 = MIN, MIN mod -1 = 0.
Expect Model(int op, NumType lt, NumType rt, double ld, int64_t li, double rd, int64_t ri)
{
    // op is an index into kOps: 0, 4 and 5 are mul, add and sub, 1 to 3 div, rem and mod, 6 to 8
    // the bitwise group, 9 and 10 the shifts. Reordering kOps would pair scripts with the wrong
    // rule.
    Expect e;
    const bool anyD = lt == kD || rt == kD;
    const bool bothI = lt == kI && rt == kI;
    e.type = anyD ? kD : (bothI ? kI : kL);
    const double a = lt == kD ? ld : double(li), b = rt == kD ? rd : double(ri);
    const int64_t x = lt == kD ? Trunc64(ld) : li, y = rt == kD ? Trunc64(rd) : ri;
    // Callers compute in uint64_t because signed overflow is undefined in C++. For two int32
    // operands the result is then cut to 32 bits, so 2147483647 + 1 comes out as -2147483648.
    auto wrap = [&](uint64_t v) { e.i = e.type == kI ? Wrap32(int64_t(v)) : int64_t(v); };
    switch (op) {
    case 0:
    case 4:
    case 5:
        if (anyD) e.d = op == 0 ? a * b : op == 4 ? a + b : a - b;
        else wrap(op == 0 ? uint64_t(li) * uint64_t(ri) : op == 4 ? uint64_t(li) + uint64_t(ri) : uint64_t(li) - uint64_t(ri));
        break;
    case 1:
        // With a double involved there is no zero check, and the quotient may be infinite or NaN.
        // The integer branches test for zero first, then for the minimum by -1, whose quotient
        // does not fit the result type.
        if (anyD) e.d = a / b;
        else if (ri == 0) e.fatal = true, e.error = "DoDiv :: Divide by zero";
        else if (bothI) e.i = (li == INT32_MIN && ri == -1) ? INT32_MIN : li / ri;
        else e.i = (li == INT64_MIN && ri == -1) ? INT64_MIN : li / ri;
        break;
    case 2: {
        int64_t n = x, d;
        // The divisor is narrowed differently per type pair. Two doubles are tested for zero as
        // int32 but divided as int64, so 1e10 divides as 10000000000. With an integer on the left,
        // the same divisor is narrowed to int32 and becomes the int32 minimum.
        if (lt == kD && rt == kD) {
            if (Double_ToInt32(std::fabs(rd)) == 0) return e.fatal = true, e.error = "DoRem :: Divide by zero", e;
            d = Trunc64(rd);
        } else if (rt == kD) {
            n = li;
            d = Double_ToInt32(rd);
        } else {
            d = ri;
        }
        if (d == 0) return e.fatal = true, e.error = "DoRem :: Divide by zero", e;
        // The int64 case is answered by hand because C++ leaves it undefined. The int32 minimum
        // needs no such care: 2147483648 fits in q, and Wrap32 folds it back.
        const int64_t q = (n == INT64_MIN && d == -1) ? INT64_MIN : n / d;
        // A double left operand breaks the general type rule: an int divisor gives a double, an
        // int64 divisor an int64. The ret suffix picked in the test has to agree.
        if (lt == kD && rt == kI) e.type = kD;
        else if (lt == kD && rt == kL) e.type = kL;
        if (e.type == kD) e.d = double(q);
        else e.i = e.type == kI ? Wrap32(q) : q;
        break;
    }
    case 3:
        if (anyD) {
            // The operand list reaches this limit with 1e-11. A NaN divisor fails the comparison
            // and goes on to fmod, which returns NaN.
            if (std::fabs(b) < 1e-10) return e.fatal = true, e.error = "DoMod :: Execution Error", e;
            e.d = std::fmod(a, b);
        } else if (ri == 0) {
            e.fatal = true, e.error = "DoMod :: Divide by zero";
        } else {
            e.i = ri == -1 ? 0 : li % ri;
        }
        break;
    case 6:
    case 7:
    case 8: {
        // Doubles are truncated to int64 first and the result goes back to double, so 2.5 or 1.0
        // is 2 | 1 = 3.
        const int64_t v = op == 6 ? (x & y) : op == 7 ? (x | y) : (x ^ y);
        if (anyD) e.d = double(v);
        else wrap(uint64_t(v));
        break;
    }
    default: {
        if (bothI) {
            // Two int32 operands use the low five bits of the count: 32 leaves the value unchanged
            // and -1 shifts by 31.
            const uint32_t c = uint32_t(ri) & 31;
            e.i = op == 9 ? int32_t(uint32_t(li) << c) : int32_t(li) >> c;
            break;
        }
        // In the other pairs the low eight bits count, so 256 shifts by 0 and -1 by 255. Counts
        // from 64 up are answered by hand because C++ does not define such shifts; shr then leaves
        // just the sign, -1 or 0.
        const uint32_t c = uint32_t(uint64_t(y) & 255);
        int64_t v;
        if (op == 9) v = c >= 64 ? 0 : int64_t(uint64_t(x) << c);
        else v = c >= 64 ? (x < 0 ? -1 : 0) : x >> c;
        if (anyD) e.d = double(v);
        else e.i = v;
        break;
    }
    }
    return e;
}

TEST_F(VMArithTest, RandomOperandsOverEveryHandlerAndTypePair)
{
    std::vector<VMScript> scripts;
    for (int op = 0; op < 11; ++op)
        for (int lt = 0; lt < 3; ++lt)
            for (int rt = 0; rt < 3; ++rt) {
                // Arguments arrive as values, so each is converted right after its push, while it
                // is on top of the stack. Script names put the left type first, opcodes the right:
                // subdi runs sub.i.d.
                std::string s = "push.v arg.0\nconv.v.";
                s += kSuffix[lt];
                s += "\npush.v arg.1\nconv.v.";
                s += kSuffix[rt];
                s += std::string("\n") + kOps[op] + "." + kSuffix[rt] + "." + kSuffix[lt] + "\n";
                const bool anyD = lt == kD || rt == kD;
                char result = anyD ? 'd' : (lt == kI && rt == kI ? 'i' : 'l');
                if (op == 2 && lt == kD && rt != kD) result = rt == kI ? 'd' : 'l';
                s += std::string("ret.") + result + "\n";
                scripts.push_back({std::string(kOps[op]) + kSuffix[lt] + kSuffix[rt], s});
                // The same pair as variables: the result is a value of the computed kind.
                scripts.push_back({std::string(kOps[op]) + kSuffix[lt] + kSuffix[rt] + "v",
                                   std::string("push.v arg.0\npush.v arg.1\n") + kOps[op] + ".v.v\nret.v\n"});
            }
    ASSERT_TRUE(Load(scripts));

    // A fixed seed with plain modulo arithmetic repeats the same operands on each run, so a
    // failure can be reproduced.
    std::mt19937_64 random(20261214);
    const double doubles[] = {0.0, -0.0, 1.0, -1.0, 0.5, -7.9, 2.5, 1e10, -1e300, 9.3e18, -9.3e18, 4294967296.5,
                              std::nan(""), INFINITY, -INFINITY, 1e-11};
    const int64_t ints[] = {0, 1, -1, 2, -7, 3, 31, 32, 63, 64, 255, 256, INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN};
    // About two draws in three take a listed edge case; the rest are multiples of 0.125 from
    // -125000 to 125000, which a double holds exactly. The 16 must follow the list's length.
    auto pickD = [&] {
        return random() % 3 ? doubles[random() % 16] : double(int64_t(random() % 2000001) - 1000000) / 8.0;
    };
    // Narrow operands are wrapped here so that the model and the int32 value see the same number;
    // INT64_MAX, for one, turns into -1.
    auto pickI = [&](bool wide) {
        int64_t v = random() % 3 ? ints[random() % 16] : int64_t(random() % 2001) - 1000;
        return wide ? v : int64_t(Wrap32(v));
    };
    int checked = 0;
    for (int round = 0; round < 40; ++round) {
        for (int op = 0; op < 11; ++op)
            for (int lt = 0; lt < 3; ++lt)
                for (int rt = 0; rt < 3; ++rt) {
                    const double ld = pickD(), rd = pickD();
                    const int64_t li = pickI(lt == kL), ri = pickI(rt == kL);
                    Value left(lt == kD ? RValue_Real(ld) : lt == kI ? RValue_Int32(int32_t(li)) : RValue_Int64(li));
                    Value right(rt == kD ? RValue_Real(rd) : rt == kI ? RValue_Int32(int32_t(ri)) : RValue_Int64(ri));
                    const Expect e = Model(op, NumType(lt), NumType(rt), ld, li, rd, ri);
                    // One expected outcome serves the raw and the variable script, error text
                    // included.
                    for (bool variables : {false, true}) {
                        const std::string name =
                            std::string(kOps[op]) + kSuffix[lt] + kSuffix[rt] + (variables ? "v" : "");
                        SCOPED_TRACE(name + " " + TextOf(left.v) + " " + TextOf(right.v));
                        if (e.fatal) {
                            EXPECT_EQ(FatalOf(name, {left, right}), e.error);
                            continue;
                        }
                        Value r = Run(name, {left, right});
                        if (e.type == kD) {
                            ASSERT_EQ(KindOf(r), uint32_t(KIND_NUMBER));
                            // NaN never equals itself, so it needs its own check. EXPECT_EQ treats
                            // 0.0 and -0.0 as equal, so the sign of a zero result goes unchecked.
                            if (std::isnan(e.d)) EXPECT_TRUE(std::isnan(r.v.val));
                            else EXPECT_EQ(r.v.val, e.d);
                        } else if (e.type == kI) {
                            // A raw int32 comes back as a number; a value keeps its int32 kind.
                            ASSERT_EQ(KindOf(r), uint32_t(variables ? KIND_INT32 : KIND_NUMBER));
                            EXPECT_EQ(variables ? double(r.v.v32) : r.v.val, double(e.i));
                        } else {
                            ASSERT_EQ(KindOf(r), uint32_t(KIND_INT64));
                            EXPECT_EQ(r.v.v64, e.i);
                        }
                        ++checked;
                    }
                }
    }
    // The loops make 40 * 11 * 9 * 2 = 7920 runs, and fatal ones skip the counter. The bound
    // ensures that enough runs compared a real result.
    EXPECT_GT(checked, 6000);
}

}  // namespace
