#pragma once
// Calling the "Misc.." group's built-ins by name, as the runtime calls a built-in: the result
// arrives undefined and the built-in's name is current while it runs.
#include <string>
#include <vector>

#include "runner/Function/Function_Misc.h"
#include "runner/Function/Function_Registry.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"

// The group registered, every conditional row included, for the holder's lifetime; a fixture
// member, so the table is made before SetUp and gone after TearDown.
struct MiscGroupRegistered {
    MiscGroupRegistered()
    {
        Function_Clear();
        Function_SetRegistrationFormat(true, true);
        InitMiscFunctions();
    }
    ~MiscGroupRegistered() { Function_Clear(); }
    MiscGroupRegistered(const MiscGroupRegistered&) = delete;
    MiscGroupRegistered& operator=(const MiscGroupRegistered&) = delete;
};

inline Value CallBuiltin(const char* name, std::vector<Value> args = {}, CInstance* self = nullptr,
                         CInstance* other = nullptr)
{
    Value result;
    CallBuiltinByName(name, &result.v, self, other, static_cast<int>(args.size()), args.empty() ? nullptr : &args[0].v);
    return result;
}

inline double NumberOfValue(const Value& v)
{
    switch (RValue_GetKind(&v.v)) {
    case KIND_INT32: return v.v.v32;
    case KIND_INT64: return static_cast<double>(v.v.v64);
    case KIND_NUMBER:
    case KIND_BOOL: return v.v.val;
    default: return -999999;
    }
}

inline Value Real(double x) { return Value(RValue_Real(x)); }
inline uint32_t ValueKind(const Value& v) { return RValue_GetKind(&v.v); }
inline std::string TextOfValue(const Value& v) { return RValue_GetStringOrEmpty(&v.v); }
