#pragma once
// The constructor protocol, in one place: class name, statics as prototype, the parent's run,
// the first-run preparation of the statics and the restored prototype.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <vector>

#include "game/ksl/Frame.h"
#include "game/ksl/Names.h"

namespace ksl {

struct ConstructorRun {
    // Runs body (the member initialisers) with self inside the protocol; answers result.
    static RValue* Run(Frame& c, ConstructorDef& def, RValue* result, Value (*body)(Frame&));
};

// `new Name(args...)`: a new struct built by the constructor, through "@@NewKSLObject@@".
Value NewIndex(Frame& c, int32_t functionId, int argc, RValue** args);

// The callable handle a constructor definition leaves behind: Name(c, args...) is `new Name`.
class ConstructorHandle {
public:
    explicit ConstructorHandle(ConstructorDef& def) : m_def(def) {}
    template <class... A>
    Value operator()(Site s, const A&... a) const
    {
        return NewIndex(s.c, m_def.code.functionId(), static_cast<int>(sizeof...(A)), PointersTo(Pass(a)...).get());
    }
    ConstructorDef& def() const { return m_def; }
    // The compiled routine, for method values over the constructor.
    ScriptRoutine routine() const { return reinterpret_cast<ScriptRoutine>(m_def.code.routine); }
    // The function id, as compiled code passes a constructor to "@@NewKSLObject@@".
    int32_t functionId() const { return m_def.code.functionId(); }

private:
    ConstructorDef& m_def;
};

// The members of a struct literal, in argument order.
class StructMembers {
public:
    StructMembers(std::initializer_list<std::reference_wrapper<Var>> members);
    // Sets self's members from the frame's arguments.
    Value Fill(Frame& c) const;

private:
    std::vector<Var*> m_members;
};

}  // namespace ksl
