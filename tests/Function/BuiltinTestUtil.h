/*
 * Builds argument values and calls registered built-ins by name, so a test goes through the
 * registry's own lookup. Short helpers wrap numbers, strings, arrays and objects in owned values;
 * the fixture's call methods pass them on, and two of them check the kind of the result before
 * handing back a plain number or string. The fixture saves the global epsilon, function prototype
 * and array owner before it registers the group, and puts them back after the test. A derived
 * fixture must run this SetUp before it calls a built-in, as the registry is cleared and filled
 * there.
 */
#pragma once
// Calling the "Math.." group's built-ins by name in tests: the group is registered afresh for
// each test, arguments are owned values, and the objects a test makes are deleted afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runner/Code/RefString.h"
#include "runner/Code/ValueCompare.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Math.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/JSObject.h"
#include "tests/Object/ObjectTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"

inline Value N(double x) { return Value(RValue_Real(x)); }
inline Value S(const char* text) { return Value(text); }
inline Value B(bool b) { return Value(RValue_Bool(b)); }
inline Value U() { return Value(RValue_Undefined()); }
inline Value Obj(QBObjectBase* o) { return Value(RValue_Object(o)); }

// An array value of numbers, or of any values.
inline Value Numbers(std::initializer_list<double> xs)
{
    Value out;
    RefDynamicArrayOfRValue* a = Array_Create();
    Array_Grow(a, static_cast<int32_t>(xs.size()));
    int i = 0;
    for (double x : xs) a->items[i++] = RValue_Real(x);
    out.v.pArray = a;
    out.v.kind = KIND_ARRAY;
    return out;
}
inline Value Values(std::initializer_list<Value> items)
{
    Value out;
    RefDynamicArrayOfRValue* a = Array_Create();
    Array_Grow(a, static_cast<int32_t>(items.size()));
    int i = 0;
    // Copied, because the values in the initializer list are destroyed when the caller's
    // expression ends.
    for (const Value& item : items) RValue_CopyConstruct(&a->items[i++], &item.v);
    out.v.pArray = a;
    out.v.kind = KIND_ARRAY;
    return out;
}

inline uint32_t KindOf(const Value& v) { return RValue_GetKind(&v.v); }
inline std::string Text(const Value& v) { return RValue_GetStringOrEmpty(&v.v); }

// The elements of an array value as text, "1,x,2"; "-" for something that is no array.
inline std::string Elements(const Value& v)
{
    // An empty array gives an empty text, so "-" stays reserved for a value that is no array or
    // has no storage.
    if (RValue_GetKind(&v.v) != KIND_ARRAY || !v.v.pArray) return "-";
    std::string out;
    for (int32_t i = 0; i < v.v.pArray->length; ++i) {
        if (i) out += ",";
        out += TextOf(v.v.pArray->items[i]);
    }
    return out;
}

class BuiltinFixture : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        m_epsilon = Math_Epsilon;
        m_prototype = g_FunctionPrototype;
        m_owner = g_CurrentArrayOwner;
        Function_Clear();
        InitMathFunctions();
        g_IndexError = {0, 0, 0, 0, -1};
    }
    void TearDown() override
    {
        Function_Clear();
        ArgScratch_Reset();
        g_CurrentBuiltinName = nullptr;
        Math_Epsilon = m_epsilon;
        g_FunctionPrototype = m_prototype;
        g_CurrentArrayOwner = m_owner;
        g_SavedArray = nullptr;
        ObjectFixture::TearDown();
    }

    static int32_t IndexOf(const char* name) { return BuiltinIndexByName(name); }
    // An unknown name gives a negative index, which must not reach the entry table; the caller
    // gets null instead.
    static BuiltinRoutine RoutineOf(const char* name)
    {
        const int32_t index = BuiltinIndexByName(name);
        return index < 0 ? nullptr : Function_Entries()[index].routine;
    }

    // Calls the built-in as the runtime does: the result arrives undefined, the name is current.
    Value Call(const char* name, std::vector<Value> args = {}, CInstance* self = nullptr)
    {
        Value result;
        // An empty vector has no first element to take the address of, so a call without arguments
        // passes null. self is passed as the second instance too.
        CallBuiltinByName(name, &result.v, self, self, static_cast<int>(args.size()), args.empty() ? nullptr : &args[0].v);
        return result;
    }

    double Real(const char* name, std::vector<Value> args = {})
    {
        Value r = Call(name, std::move(args));
        // Booleans are accepted because they too are read from val. Another kind is recorded as a
        // failure, but the test goes on with whatever val holds.
        EXPECT_TRUE(KindOf(r) == KIND_NUMBER || KindOf(r) == KIND_BOOL)
            << name << " answered " << RValue_KindName(&r.v);
        return r.v.val;
    }

    std::string Str(const char* name, std::vector<Value> args = {})
    {
        Value r = Call(name, std::move(args));
        EXPECT_EQ(KindOf(r), static_cast<uint32_t>(KIND_STRING)) << name;
        return Text(r);
    }

    std::string Error(const char* name, std::vector<Value> args = {})
    {
        return ErrorOf([&] { Call(name, args); });
    }

private:
    double m_epsilon = 0;
    QBObjectBase* m_prototype = nullptr;
    int64_t m_owner = 0;
};
