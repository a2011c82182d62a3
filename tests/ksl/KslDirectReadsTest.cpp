// variable_struct_get (its name a value or text) and weak_ref_alive from game code answer a
// struct's own member and a weak reference without the built-in's call; every other target, name
// and value still gets the built-in's own answer, and a routine stood in behind the row or a
// pending stop is handled as the built-in's call handles it.
#include <csignal>
#include <functional>
#include <string>

#include "runner/VM/VM_Stop.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/Property.h"
#include "runner/Object/WeakRef.h"
#include "tests/ksl/KslTestUtil.h"

using ksl::Value;

KSL_VAR(direct_x)

KSL_SCRIPT(ksltest_struct_get) { return ksl::variable_struct_get(c, c.arg(0), c.arg(1)); }
// The same with the name as game code's own text.
KSL_SCRIPT(ksltest_struct_get_text)
{
    // This local has to outlive the call below, because text points into the string it holds.
    const Value name = c.arg(1);
    const char* text = name.text();
    return ksl::variable_struct_get(c, c.arg(0), text);
}
KSL_SCRIPT(ksltest_weak_alive) { return ksl::weak_ref_alive(c, c.arg(0)); }

namespace {

// Ignores the object it is asked about and answers 42, so a read that gives 42 proves the getter
// ran and the property object itself was not handed back.
void AnswerGetter(CInstance*, CInstance*, RValue* result, int, RValue**) { *result = RValue_Real(42); }
// Answers -7, which none of the real reads in these tests gives, so a result of -7 can only come
// from this routine.
void Standing(RValue* result, CInstance*, CInstance*, int, RValue*) { *result = RValue_Real(-7); }

// The answer as text, with its kind: a bool and the number 1 read alike otherwise.
std::string Shown(const Value& value) { return value.str() + "/" + std::to_string(value.kind()); }

// Wraps the scripts above so that a test reads like a call of the built-in. They run with a null
// self, as none of them uses it.
class KslDirectReads : public ksltest::KslGame {
protected:
    Value StructGet(const Value& target, const Value& name)
    {
        return Run(ksl_Script_ksltest_struct_get, nullptr, target, name);
    }
    Value StructGetText(const Value& target, const char* name)
    {
        return Run(ksl_Script_ksltest_struct_get_text, nullptr, target, Value(name));
    }
    Value Alive(const Value& ref) { return Run(ksl_Script_ksltest_weak_alive, nullptr, ref); }
    void TearDown() override
    {
        // Takes any stop still pending, so that a test that fails between requesting a stop and
        // seeing it thrown does not pass it on to the next one.
        VM_TakeStop();
        ksltest::KslGame::TearDown();
    }
};

// Each case gets a fresh struct, and its answer is checked three ways: against the expected text,
// against the built-in called directly, and against the same read with the name as text.
TEST_F(KslDirectReads, EachMemberStateGetsTheBuiltInsAnswer)
{
    using SetUpFn = void (*)(QBObjectBase* object, QBObjectBase* prototype, int32_t id);
    // The lambdas in setUp capture nothing, which lets them convert to plain function pointers.
    // That is why the object, its prototype and the member id arrive as parameters.
    const struct {
        const char* what;
        SetUpFn setUp;
        const char* name;
        const char* read;
    } cases[] = {
        {"own number", [](QBObjectBase* o, QBObjectBase*, int32_t id) { *o->GetVarRefForWrite(id) = RValue_Real(2); },
         "direct_x", "2"},
        {"own string",
         [](QBObjectBase* o, QBObjectBase*, int32_t id) { RValue_InitString(o->GetVarRefForWrite(id), "ab"); },
         "direct_x", "ab"},
        {"own array",
         [](QBObjectBase* o, QBObjectBase*, int32_t id) {
             // Builds a one-element array by hand. It has to grow before items[0] is written, and
             // the cell needs both the pointer and the kind to read as an array.
             RefDynamicArrayOfRValue* a = Array_Create();
             Array_Grow(a, 1);
             a->items[0] = RValue_Real(3);
             RValue* cell = o->GetVarRefForWrite(id);
             cell->pArray = a;
             cell->kind = KIND_ARRAY;
         },
         "direct_x", "[ 3 ]"},
        {"own cell never set", [](QBObjectBase* o, QBObjectBase*, int32_t id) { o->GetVarRefForRead(id); },
         "direct_x", "undefined"},
        {"no member", [](QBObjectBase*, QBObjectBase*, int32_t) {}, "direct_x", "undefined"},
        {"only on the prototype",
         [](QBObjectBase*, QBObjectBase* p, int32_t id) { *p->GetVarRefForWrite(id) = RValue_Real(2); }, "direct_x",
         "2"},
        {"own cell never set, the prototype's set",
         [](QBObjectBase* o, QBObjectBase* p, int32_t id) {
             // Asking for the cell for reading creates it without a value. That unset own cell
             // hides the prototype's 2, so the answer is undefined; the case before, with no own
             // cell, does reach the prototype.
             o->GetVarRefForRead(id);
             *p->GetVarRefForWrite(id) = RValue_Real(2);
         },
         "direct_x", "undefined"},
        {"a property",
         [](QBObjectBase* o, QBObjectBase*, int32_t id) {
             *o->GetVarRefForWrite(id) = RValue_Object(Property_Create(nullptr, AnswerGetter, nullptr));
         },
         "direct_x", "42"},
        {"a name no member was ever given",
         [](QBObjectBase* o, QBObjectBase*, int32_t id) { *o->GetVarRefForWrite(id) = RValue_Real(2); },
         "direct_nobody_has_this", "undefined"},
        {"the empty name",
         [](QBObjectBase* o, QBObjectBase*, int32_t id) { *o->GetVarRefForWrite(id) = RValue_Real(2); }, "",
         "undefined"},
    };
    const int32_t id = v::direct_x.id();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        QBObjectBase* object = NewStruct();
        // A prototype of its own keeps what one case writes there out of the others. It must be in
        // place before setUp runs, which is handed object->prototype.
        object->SetPrototype(NewStruct());
        k.setUp(object, object->prototype, id);
        const Value target = Value::Object(object);
        const Value read = StructGet(target, k.name);
        EXPECT_EQ(read.str(), k.read);
        // Comparing the kind as well catches an answer that prints the same but has another type.
        EXPECT_EQ(Shown(read), Shown(ksltest::CallBuiltin("variable_struct_get", {target, k.name})));
        EXPECT_EQ(Shown(StructGetText(target, k.name)), Shown(read)) << "the name as text";
    }
}

// A read that fails (read null) raises the built-in's own error.
TEST_F(KslDirectReads, OtherTargetsAndNamesGetTheBuiltInsAnswer)
{
    // The struct holds 2 and the global object 9 under the same name, so the answer tells which of
    // the two was read.
    QBObjectBase* object = NewStruct();
    *object->GetVarRefForWrite(v::direct_x.id()) = RValue_Real(2);
    *global->GetVarRefForWrite(v::direct_x.id()) = RValue_Real(9);
    const struct {
        const char* what;
        Value target;
        Value name;
        const char* read;
    } cases[] = {
        {"the global object", Value::Object(global), "direct_x", "9"},
        {"a number as the name", Value::Object(object), Value(5), "undefined"},
        {"undefined as the name", Value::Object(object), Value(), nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Value read;
        // The error text is empty when the read succeeds. It is compared with the built-in's own
        // before the value is looked at, so both outcomes go through the same check.
        const std::string error = ksltest::ErrorOf([&] { read = StructGet(k.target, k.name); });
        EXPECT_EQ(error, ksltest::BuiltinError("variable_struct_get", {k.target, k.name}));
        EXPECT_EQ(error.empty(), k.read != nullptr) << error;
        // After an error there is no value to compare, and calling the built-in for one would only
        // raise the error again.
        if (!k.read) continue;
        EXPECT_EQ(read.str(), k.read);
        EXPECT_EQ(Shown(read), Shown(ksltest::CallBuiltin("variable_struct_get", {k.target, k.name})));
        // Only a string name can be handed over as text; the number 5 has no such form here.
        if (k.name.isString()) {
            EXPECT_EQ(Shown(StructGetText(k.target, k.name.text())), Shown(read)) << "the name as text";
        }
    }
}

TEST_F(KslDirectReads, AReadStringKeepsItsReferencesBalanced)
{
    QBObjectBase* object = NewStruct();
    RValue_InitString(object->GetVarRefForWrite(v::direct_x.id()), "kept");
    // A raw pointer, so holding it adds nothing to the count checked below.
    const RefCountedString* kept = object->FindOwnCell(v::direct_x.id())->pString;
    {
        const Value first = StructGet(Value::Object(object), "direct_x");
        const Value second = StructGet(Value::Object(object), "direct_x");
        EXPECT_EQ(first.v.pString, kept);
        // One reference from the struct's own cell and one each from first and second make 3. Both
        // results share the member's string instead of copying it. When the block ends they let go
        // and the count is back to 1; a higher count would be a leak, a lower one a release too
        // many.
        EXPECT_EQ(kept->refCount.load(), 3);
    }
    EXPECT_EQ(kept->refCount.load(), 1);
}

TEST_F(KslDirectReads, WeakReferencesLiveOrDeadAndOtherValues)
{
    QBObjectBase* target = NewStruct();
    const Value live = ksltest::CallBuiltin("weak_ref_create", {Value::Object(target)});
    const Value dead = ksltest::CallBuiltin("weak_ref_create", {Value::Object(NewStruct())});
    ASSERT_TRUE(dead.isObject());
    // Clearing the target by hand gives a dead reference without having to run a collection.
    static_cast<CWeakRef*>(dead.object())->SetTarget(nullptr);
    const struct {
        const char* what;
        Value ref;
        const char* alive;
    } cases[] = {
        {"target alive", live, "1"},
        {"target gone", dead, "0"},
        {"a struct", Value::Object(target), "undefined"},
        {"a number", Value(3), "undefined"},
    };
    // A value that is no weak reference answers undefined, not false, so a caller can tell it from
    // a reference whose target is gone.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const Value alive = Alive(k.ref);
        EXPECT_EQ(alive.str(), k.alive);
        EXPECT_EQ(Shown(alive), Shown(ksltest::CallBuiltin("weak_ref_alive", {k.ref})));
    }
}

TEST_F(KslDirectReads, ARoutineStoodInBehindTheRowOrAPendingStopIsHonoured)
{
    QBObjectBase* object = NewStruct();
    *object->GetVarRefForWrite(v::direct_x.id()) = RValue_Real(2);
    const Value ref = ksltest::CallBuiltin("weak_ref_create", {Value::Object(object)});
    // The calls capture the locals object and ref, so they need std::function where a plain
    // function pointer would not do.
    const struct {
        const char* builtin;
        std::function<Value()> call;
    } cases[] = {
        {"variable_struct_get", [&] { return StructGet(Value::Object(object), "direct_x"); }},
        {"variable_struct_get", [&] { return StructGetText(Value::Object(object), "direct_x"); }},
        {"weak_ref_alive", [&] { return Alive(ref); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.builtin);
        {
            // The replacement lasts until the end of this block. A direct read that skipped the
            // check for it would answer the member's 2, or that the reference is alive, instead of
            // -7.
            ScopedBuiltinReplace stand(k.builtin, Standing);
            EXPECT_EQ(k.call().real(), -7.0);
        }
        EXPECT_NE(k.call().real(), -7.0) << "the row's own routine is back";
        VM_RequestStop(SIGTERM);
        EXPECT_THROW(k.call(), VMStopRequest);
        EXPECT_EQ(g_VMPendingStop, 0) << "the stop was taken";
    }
}

}  // namespace
