#pragma once
// Calling the data-structure built-ins by name in tests: the group is registered afresh for each
// test, the tables are emptied afterwards and console output is captured in log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Data_Structures.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Support/DS_Direct.h"
#include "tests/Support/DS_TestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"

inline Value DsN(double x) { return Value(RValue_Real(x)); }
inline Value DsS(const char* text) { return Value(text); }

class DsBuiltinFixture : public DsFixture {
protected:
    void SetUp() override
    {
        DsFixture::SetUp();
        Function_Clear();
        Ds_RegisterBuiltins();
    }
    void TearDown() override
    {
        DsGrid_SelectAccessors(true);
        Function_Clear();
        ArgScratch_Reset();
        g_CurrentBuiltinName = nullptr;
        DsFixture::TearDown();
    }

    static int32_t IndexOf(const char* name) { return BuiltinIndexByName(name); }

    // Calls the built-in as the runtime does: the result arrives undefined, the name is current.
    Value Call(const char* name, std::vector<Value> args = {})
    {
        Value result;
        CallBuiltinByName(name, &result.v, nullptr, nullptr, static_cast<int>(args.size()), args.empty() ? nullptr : &args[0].v);
        return result;
    }

    // The number the built-in answers; -999 for anything that is no number or bool.
    double Real(const char* name, std::vector<Value> args = {})
    {
        Value r = Call(name, std::move(args));
        uint32_t k = RValue_GetKind(&r.v);
        EXPECT_TRUE(k == KIND_NUMBER || k == KIND_BOOL) << name << " answered " << RValue_KindName(&r.v);
        return k == KIND_NUMBER || k == KIND_BOOL ? r.v.val : -999;
    }

    std::string Error(const char* name, std::vector<Value> args = {})
    {
        return ErrorOf([&] { Call(name, args); });
    }

    double Create(const char* name, std::vector<Value> args = {}) { return Real(name, std::move(args)); }
};

inline bool IsUndefined(const Value& v) { return v.v.kind == KIND_UNDEFINED; }
inline std::string Str(const Value& v) { return TextOf(&v.v); }
