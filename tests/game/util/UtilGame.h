#pragma once
// The game library's utility scripts, loaded beside the game tests' own entries over every
// built-in the runner registers.
#include "runner/Code/MethodCall.h"
#include "runner/VM/CompiledRuntime.h"
#include "runner/Object/Instance.h"
#include "tests/ksl/KslTestUtil.h"

class UtilGame : public ksltest::KslGame {
protected:
    void SetUp() override
    {
        // The first instance makes the prototype every instance shares; it must outlive the
        // objects the fixture deletes.
        delete new CInstance(0, 0, 0, -1, false);
        KslGame::SetUp();
        ksl::SetProvider(&m_withGame);
        Load();
    }

    // target.method(args...) with the method found in target's prototype, the constructor's
    // statics.
    template <class... A>
    ksl::Value CallStatic(const ksl::Value& target, const char* method, const A&... a)
    {
        ksl::Value args[] = {ksl::Value(), ksl::Value(a)...};
        RValue* pointers[sizeof...(A) + 1];
        for (size_t i = 0; i < sizeof...(A); ++i) pointers[i] = &args[i + 1].v;
        const ksl::Value callee = ksl::Value::Copy(*target.object()->prototype->FindMemberByName(method));
        CInstance* self = reinterpret_cast<CInstance*>(target.object());
        ksl::Value result;
        VM_CallMethod(self, self, &result.v, static_cast<int>(sizeof...(A)), &callee.v, pointers);
        return result;
    }

private:
    const ksl::LibraryProvider m_withGame{{"game", KSL_LIBRARY_TEXT}};
};
