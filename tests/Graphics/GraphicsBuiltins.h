#pragma once
// The graphics group's built-ins called by name, as the runtime calls them: the group is
// registered afresh for a test and the objects the test made are deleted afterwards.
#include <algorithm>
#include <string>
#include <vector>

#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Graphics.h"
#include "runner/Function/Function_Registry.h"
#include "tests/Object/ObjectTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"

namespace gfxtest {

inline Value Num(double x) { return Value(RValue_Real(x)); }

// The member names of a struct value, sorted; empty for anything else.
inline std::vector<std::string> MemberNames(const Value& v)
{
    std::vector<std::string> out;
    if (RValue_GetKind(&v.v) != KIND_OBJECT || !v.v.pObj || !v.v.pObj->members) return out;
    for (auto& element : *v.v.pObj->members) out.push_back(Variable_GetName(element.key));
    std::sort(out.begin(), out.end());
    return out;
}

// A member of a struct value (undefined when missing), as a copy.
inline Value Member(const Value& v, const char* name)
{
    if (RValue_GetKind(&v.v) != KIND_OBJECT || !v.v.pObj) return Value();
    const RValue* cell = v.v.pObj->FindMemberByName(name);
    Value out;
    if (cell) RValue_CopyConstruct(&out.v, cell);
    return out;
}

inline double Real(const Value& v) { return RValue_ToReal(&v.v); }
inline uint32_t Kind(const Value& v) { return RValue_GetKind(&v.v); }
inline std::string Str(const Value& v) { return RValue_GetStringOrEmpty(&v.v); }

// The numbers of an array value; empty for anything else.
inline std::vector<double> NumbersOf(const Value& v)
{
    std::vector<double> out;
    if (RValue_GetKind(&v.v) != KIND_ARRAY || !v.v.pArray) return out;
    for (int32_t i = 0; i < v.v.pArray->length; ++i) out.push_back(RValue_ToReal(&v.v.pArray->items[i]));
    return out;
}

class GraphicsBuiltinCalls {
public:
    void Register()
    {
        m_objects.SetUp();
        Function_Clear();
        InitGraphicFunctions();
    }
    void Unregister()
    {
        Function_Clear();
        ArgScratch_Reset();
        g_CurrentBuiltinName = nullptr;
        m_objects.TearDown();
    }

    static Value Call(const char* name, std::vector<Value> args = {}, CInstance* self = nullptr)
    {
        Value result;
        CallBuiltinByName(name, &result.v, self, self, int(args.size()), args.empty() ? nullptr : &args[0].v);
        return result;
    }
    static std::string Raised(const char* name, std::vector<Value> args = {}, CInstance* self = nullptr)
    {
        return ErrorOf([&] { Call(name, std::move(args), self); });
    }

private:
    struct Objects : ObjectFixture {
        void TestBody() override {}
        using ObjectFixture::SetUp;
        using ObjectFixture::TearDown;
    } m_objects;
};

}  // namespace gfxtest
