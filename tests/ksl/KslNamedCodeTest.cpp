// Code under explicit code names: a static method (KSL_METHOD_NAMED) and a callback the
// constructor binds to each new struct (KSL_BOUND_FUNCTION). Stack traces show the given names.
#include "runner/VM/CompiledRuntime.h"
#include "tests/ksl/KslTestUtil.h"

using ksl::Value;

KSL_VAR(where)
KSL_VAR(tick)
KSL_VAR(serial)

KSL_BOUND_FUNCTION(KslTicker, tick, "ksl_Script_anon_KslTicker_bound_tick_given")
{
    return ksl::concat(c.codeName(), (" " + Value(c.self()[v::serial]).str()).c_str());
}

KSL_CONSTRUCTOR(KslTicker)
{
    c.self()[v::serial] = c.arg(0);
    c.self()[v::tick] = c.method(ksl_Script_anon_KslTicker_tick, c.self().get());
    return {};
}

KSL_METHOD_NAMED(KslTicker, where, "ksl_Script_anon_KslTicker_static_where_given") { return c.codeName(); }

KSL_SCRIPT(ksltest_new_ticker) { return KslTicker(c, c.arg(0)); }
KSL_SCRIPT(ksltest_call_tick) { return ksl::call(c, Value(ksl::at(c.arg(0), v::tick))); }
KSL_SCRIPT(ksltest_call_where) { return ksl::callMember(c, c.arg(0), v::where); }

namespace {

using KslNamedCode = ksltest::KslGame;

TEST_F(KslNamedCode, MethodsAndBoundCallbacksRunUnderTheirGivenNames)
{
    auto* self = reinterpret_cast<CInstance*>(NewStruct());
    Value one = Run(ksl_Script_ksltest_new_ticker, self, 1);
    Value two = Run(ksl_Script_ksltest_new_ticker, self, 2);
    EXPECT_STREQ(Run(ksl_Script_ksltest_call_where, self, one).text(), "ksl_Script_anon_KslTicker_static_where_given");
    // Each struct's callback is its own method value, bound to it whoever calls it.
    EXPECT_STREQ(Run(ksl_Script_ksltest_call_tick, self, one).text(), "ksl_Script_anon_KslTicker_bound_tick_given 1");
    EXPECT_STREQ(Run(ksl_Script_ksltest_call_tick, self, two).text(), "ksl_Script_anon_KslTicker_bound_tick_given 2");
    EXPECT_NE(one.object()->FindMemberByName("tick")->pObj, two.object()->FindMemberByName("tick")->pObj);
    EXPECT_NE(VM_GetStatics(KslTicker.functionId())->FindMemberByName("where"), nullptr) << "the method is a static";
}

}  // namespace
