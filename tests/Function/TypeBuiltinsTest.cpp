/*
 * Checks the built-ins that test, name and convert a value's kind, and those that make, inspect
 * and call method values and weak references. Tables of rows go through helpers that call a
 * built-in by name and hand back its answer or its error text. The scripts behind the method
 * values are plain C++ functions listed in kCompiled; they record the self they were given in a
 * global, which the call test reads back. LoadScripts has to run before a script id such as 100000
 * is used, and the fixtures' TearDown puts back the global object, the compiled table and the
 * instance map.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "runner/Code/Code_Main.h"
#include "runner/Code/MethodCall.h"
#include "runner/Code/Statics.h"
#include "runner/Function/Function_Array.h"
#include "runner/Script/Script_Method.h"
#include "runner/Object/Instance.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/WeakRef.h"
#include "runner/Base/ErrorState.h"
#include "runner/Support/DS_Common.h"
#include "tests/Function/BuiltinTestUtil.h"
#include "tests/Script/ScriptTables.h"

namespace {
// Written by Twice and NativeSum, so a test can tell which object a call ran on. It must be reset
// before each call, or the self of an earlier one would still be there.
CInstance* g_SeenSelf = nullptr;
int g_SeenArgc = -1;

// A compiled script routine: twice its first argument, 42 without one.
RValue* Twice(CInstance* self, CInstance*, RValue* result, int argc, RValue** args)
{
    g_SeenSelf = self;
    g_SeenArgc = argc;
    *result = RValue_Real(argc > 0 ? 2 * args[0]->val : 42);
    return result;
}

// Leaves the result as it was. The tests need only its entry in kCompiled, so that a constructor
// script exists from which a method can be made.
RValue* Constructor(CInstance*, CInstance*, RValue* result, int, RValue**) { return result; }

// A native routine gets its arguments as an array of RValues, where a compiled script routine gets
// an array of pointers to them. The sum takes val without looking at the kind, so pass it numbers
// only.
void NativeSum(RValue* result, CInstance* self, CInstance*, int argc, RValue* args)
{
    g_SeenSelf = self;
    double sum = 0;
    for (int i = 0; i < argc; ++i) sum += args[i].val;
    *result = RValue_Real(sum);
}

// The names repeat those in LoadScripts, which is how each script finds its routine. The routines
// are stored under a neutral pointer type and must be cast back to the script signature before
// they are called. A new entry also needs the count in LoadScripts raised.
const CodeTableEntry kCompiled[] = {
    {"ksl_Script_twice", reinterpret_cast<void (*)()>(Twice), nullptr},
    {"ksl_Script_Vector2", reinterpret_cast<void (*)()>(Constructor), nullptr},
};

class TypeBuiltins : public BuiltinFixture {
protected:
    void SetUp() override
    {
        BuiltinFixture::SetUp();
        // Kept so that a test may put an object of its own in g_GlobalObject, as the instanceof
        // test does. TearDown restores it before the base fixture goes down.
        m_global = g_GlobalObject;
        g_SeenSelf = nullptr;
        g_SeenArgc = -1;
    }
    void TearDown() override
    {
        g_GlobalObject = m_global;
        // Withdraws kCompiled, so that a later test does not find these routines under their
        // script names.
        Code_SetCompiled(nullptr, 0);
        BuiltinFixture::TearDown();
    }

    // The class name is kept as a pointer, so pass a literal or a text that outlives the struct.
    // Null leaves the struct nameless, which instanceof answers with "<unknown>".
    static QBObjectBase* NewStruct(const char* className = nullptr)
    {
        RValue v = RValue_Undefined();
        QBObjectBase* o = VM_NewStruct(&v);
        o->className = className;
        return o;
    }

    // Two compiled scripts: "twice" (id 100000) and the constructor "Vector2" (id 100001).
    static void LoadScripts(std::unique_ptr<LoadedScripts>& scripts)
    {
        Code_SetCompiled(kCompiled, 2);
        // The constructor bit in the second entry is what later shows up as
        // OBJECT_FLAG_CONSTRUCTOR on a method made from script 100001. The caller's pointer owns
        // the tables, so it must stay alive for as long as script ids are used.
        scripts.reset(
            new LoadedScripts({{"ksl_Script_twice", 0}, {"ksl_Script_Vector2", 1u | SCRIPT_CONSTRUCTOR_BIT}}));
        Script_Prepare();
    }

private:
    QBObjectBase* m_global = nullptr;
};

// is_real wants the exact kind word of a number, while is_numeric looks past marker bits and also
// takes the integer kinds and bool. That is why the list-marked number fails the first and passes
// the second.
TEST_F(TypeBuiltins, KindTestsReadTheWholeKindWordOrItsLowBits)
{
    Value marked = N(3);
    marked.v.kind |= DS_MARK_LIST;  // a number naming a nested list inside a map
    // An instance has the same value kind as a struct, so its row of zeros shows that is_struct
    // must also look at the kind stored in the object.
    QBObjectBase* instance = NewStruct();
    instance->kind = OBJECT_KIND_INSTANCE;
    // Only the kind word is changed. No vector data is behind it, which is enough for tests that
    // read the kind alone.
    Value vec3 = U(), vec4 = U();
    vec3.v.kind = KIND_VEC3;
    vec4.v.kind = KIND_VEC4;
    const char* fns[] = {"is_real",  "is_numeric", "is_string", "is_array",  "is_ptr",  "is_undefined", "is_int32",
                         "is_int64", "is_bool",    "is_struct", "is_method", "is_vec3", "is_vec4"};
    const struct {
        const char* label;
        Value v;
        // The digits follow the order of fns: "0100001000000" has ones at positions 1 and 6,
        // is_numeric and is_int32. A method has two ones because it is a struct as well. Adding a
        // built-in to fns means adding a digit to each row, or the loop reads past the end of the
        // text.
        const char* answers;  // one digit per built-in above
    } rows[] = {
        {"number", N(1), "1100000000000"},
        {"list-marked number", marked, "0100000000000"},
        {"string", S("1"), "0010000000000"},
        {"array", Numbers({1}), "0001000000000"},
        {"ptr", Value(RValue_Ptr(nullptr)), "0000100000000"},
        {"undefined", U(), "0000010000000"},
        {"int32", Value(RValue_Int32(1)), "0100001000000"},
        {"int64", Value(RValue_Int64(1)), "0100000100000"},
        {"bool", B(true), "0100000010000"},
        {"struct", Obj(NewStruct()), "0000000001000"},
        {"instance", Obj(instance), "0000000000000"},
        {"method", Obj(JS_NewNativeFunction(NativeSum, 0, false)), "0000000001100"},
        {"weak reference", Obj(new CWeakRef()), "0000000001000"},
        {"vec3", vec3, "0000000000010"},
        {"vec4", vec4, "0000000000001"},
    };
    for (const auto& r : rows) {
        for (size_t i = 0; i < std::size(fns); ++i) {
            SCOPED_TRACE(std::string(r.label) + " " + fns[i]);
            EXPECT_EQ(Real(fns[i], {r.v}), r.answers[i] == '1' ? 1.0 : 0.0);
        }
    }
}

TEST_F(TypeBuiltins, MatricesAreSixteenNumbers)
{
    std::vector<Value> numbers;
    // Every third entry, 0, 3, 6 and so on, is an int32 and the others are doubles, so is_matrix
    // has to accept a mix of number kinds.
    for (int i = 0; i < 16; ++i) numbers.push_back(i % 3 ? N(i) : Value(RValue_Int32(i)));
    // Needs Numbers({}) to give an array that already has storage, because the items are pushed
    // straight into pArray.
    auto arrayOf = [](const std::vector<Value>& items) {
        Value out = Numbers({});
        for (const Value& item : items) Array_Push(out.v.pArray, &item.v);
        return out;
    };
    EXPECT_EQ(Real("is_matrix", {arrayOf(numbers)}), 1.0);
    // Copied while all entries are still numbers, so that the length is the only thing wrong with
    // it.
    std::vector<Value> fifteen(numbers.begin(), numbers.end() - 1);
    EXPECT_EQ(Real("is_matrix", {arrayOf(fifteen)}), 0.0);
    // The text reads as a number, yet the array is refused: the kind of an entry counts, not what
    // it could be converted to.
    numbers[5] = S("5");
    EXPECT_EQ(Real("is_matrix", {arrayOf(numbers)}), 0.0);
    Value vec44 = U();
    vec44.v.kind = KIND_VEC44;
    EXPECT_EQ(Real("is_matrix", {vec44}), 1.0);
    EXPECT_EQ(Real("is_matrix", {N(16)}), 0.0);
}

// Texts are converted first. "1e999" is too large for a double and becomes infinity, hence the 1,
// while "abc" cannot be converted and has to answer 0, although real raises an error for the same
// text.
TEST_F(TypeBuiltins, NanAndInfinityTestsRaiseNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* fn;
        Value v;
        double answer;
    } rows[] = {
        {"is_nan", N(nan), 1},          {"is_nan", N(1), 0},         {"is_nan", S("abc"), 0},
        {"is_nan", Numbers({}), 0},     {"is_infinity", N(-inf), 1}, {"is_infinity", N(nan), 0},
        {"is_infinity", S("1e999"), 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fn);
        std::string error = "none";
        // No row expects -1, so it shows up if the call ends without an answer.
        double answer = -1;
        error = ErrorOf([&] { answer = Real(r.fn, {r.v}); });
        EXPECT_EQ(error, "");
        EXPECT_EQ(answer, r.answer);
        // A failed conversion inside the built-in must leave no trace: a suppression count left
        // above zero or an error flag left set would affect the calls that follow.
        EXPECT_EQ(g_SuppressErrors, 0);
        EXPECT_FALSE(g_ErrorOccurred);
    }
}

// Each value gets a single name, unlike the is_ tests, where a method counts as a struct too. Null
// and undefined are different kinds with different names, and an unset value has no name and
// raises an error.
TEST_F(TypeBuiltins, TypeofNamesTheKind)
{
    Value null = U();
    null.v.kind = KIND_NULL;
    const struct {
        Value v;
        const char* name;
    } rows[] = {
        {N(1), "number"},
        {S("s"), "string"},
        {Numbers({}), "array"},
        {Value(RValue_Ptr(nullptr)), "ptr"},
        {U(), "undefined"},
        {Obj(NewStruct()), "struct"},
        {Obj(JS_NewNativeFunction(NativeSum, 0, false)), "method"},
        {Value(RValue_Int32(1)), "int32"},
        {Value(RValue_Int64(1)), "int64"},
        {B(false), "bool"},
        {null, "null"},
    };
    for (const auto& r : rows) EXPECT_EQ(Str("typeof", {r.v}), r.name);
    EXPECT_EQ(Error("typeof", {Value(RValue_Unset())}), "typeof : argument is unset");
}

// The answer is derived from the object's class name: the prefix ksl_Script_ is dropped, and what
// begins with ___struct___ after that is reported as "struct". Values that are not objects answer
// undefined, even a text that spells a class name.
TEST_F(TypeBuiltins, InstanceofNamesTheClass)
{
    QBObjectBase* global = NewStruct();
    // This struct has no class name, like the one in the "nameless" row. Only being the object
    // g_GlobalObject points to makes it answer "global" instead of "<unknown>".
    g_GlobalObject = global;
    QBObjectBase* instance = NewStruct();
    instance->kind = OBJECT_KIND_INSTANCE;
    const struct {
        const char* label;
        Value v;
        const char* name;  // null: undefined
    } rows[] = {
        {"constructed", Obj(NewStruct("ksl_Script_Vector2")), "Vector2"},
        {"struct literal", Obj(NewStruct("___struct___12")), "struct"},
        {"prefixed struct literal", Obj(NewStruct("ksl_Script____struct___3")), "struct"},
        {"plain object", Obj(NewStruct("Object")), "Object"},
        {"global", Obj(global), "global"},
        {"nameless", Obj(NewStruct()), "<unknown>"},
        {"instance", Obj(instance), "instance"},
        {"method", Obj(JS_NewNativeFunction(NativeSum, 0, false)), "function"},
        {"weak reference", Obj(new CWeakRef()), "weakref"},
        {"number", N(1), nullptr},
        {"string", S("Vector2"), nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        Value answer = Call("instanceof", {r.v});
        if (r.name) {
            EXPECT_EQ(Text(answer), r.name);
        } else {
            EXPECT_EQ(KindOf(answer), static_cast<uint32_t>(KIND_UNDEFINED));
        }
    }
    EXPECT_EQ(Error("instanceof", {N(1), N(2)}), "too many arguments to instanceof");
}

TEST_F(TypeBuiltins, ConversionsGiveTheirKinds)
{
    Value r = Call("real", {S("12.5")});
    EXPECT_EQ(KindOf(r), static_cast<uint32_t>(KIND_NUMBER));
    EXPECT_EQ(r.v.val, 12.5);
    EXPECT_EQ(Real("real", {Value(RValue_Int32(-3))}), -3.0);
    Value nan = U();
    // Sets the kind to number first; the next line then overwrites the payload bits, which val and
    // v64 share. The result is compared as an integer because a NaN does not equal itself, and the
    // bits 0x123 show that real hands the value through untouched.
    nan.v = RValue_Real(0);
    nan.v.v64 = 0x7FF8000000000123ull;
    EXPECT_EQ(Call("real", {nan}).v.v64, 0x7FF8000000000123ull);
    EXPECT_EQ(Error("real", {S("abc")}), "unable to convert string \"abc\" to number");

    r = Call("bool", {S("true")});
    EXPECT_EQ(KindOf(r), static_cast<uint32_t>(KIND_BOOL));
    EXPECT_EQ(r.v.val, 1.0);
    // A number need not be zero to be false: 0.3 gives false.
    EXPECT_EQ(Call("bool", {N(0.3)}).v.val, 0.0);
    r = Call("int64", {N(3.7)});
    EXPECT_EQ(KindOf(r), static_cast<uint32_t>(KIND_INT64));
    // The fraction is cut off, not rounded, or 3.7 would give 4.
    EXPECT_EQ(r.v.v64, 3);
    r = Call("ptr", {N(16)});
    EXPECT_EQ(KindOf(r), static_cast<uint32_t>(KIND_PTR));
    // The number becomes the address itself. It is only compared and must not be followed.
    EXPECT_EQ(r.v.ptr, reinterpret_cast<void*>(16));
    EXPECT_EQ(Str("string", {N(5)}), "5");
    Value list = Values({N(1), S("a")});
    // The expected text comes from TextOf, so this row checks that both ways of turning a list
    // into text agree, not what the text looks like.
    EXPECT_EQ(Str("string", {list}), TextOf(list.v));
    EXPECT_EQ(KindOf(Call("qbAsm", {S("push.i 1")})), static_cast<uint32_t>(KIND_UNDEFINED));
}

TEST_F(TypeBuiltins, MethodsOverScriptsAndBuiltins)
{
    std::unique_ptr<LoadedScripts> scripts;
    LoadScripts(scripts);
    // Script_Get counts from 0 while the built-ins take ids from 100000 on, so this is the script
    // with id 100000.
    CScript* twice = Script_Get(0);

    Value unbound = Call("method", {U(), N(100000)});
    ASSERT_TRUE(JS_IsCallable(&unbound.v));
    auto* m = static_cast<CScriptRef*>(unbound.v.pObj);
    EXPECT_STREQ(m->className, "method");
    EXPECT_EQ(m->compiledRoutine, &Twice);
    // A method over a compiled script holds the C++ routine itself and leaves script null, so code
    // that reads script must be ready for that.
    EXPECT_EQ(m->script, nullptr);
    EXPECT_EQ(m->prototype, g_FunctionPrototype);
    EXPECT_STREQ(m->prototype->className, "[[Method]]");
    EXPECT_EQ(m->statics, twice->statics);
    EXPECT_STREQ(m->statics->className, "ksl_Script_twice");
    EXPECT_EQ(Real("method_get_index", {unbound}), 100000.0);
    EXPECT_EQ(KindOf(Call("method_get_self", {unbound})), static_cast<uint32_t>(KIND_UNDEFINED));
    // A second method over the same script shares its statics.
    Value again = Call("method", {N(-16), N(100000)});
    // The target -16 binds nothing, as the undefined self below shows. A number such as 12345 is
    // looked up as an instance id instead and raises an error when there is no such instance.
    EXPECT_EQ(static_cast<CScriptRef*>(again.v.pObj)->statics, m->statics);
    EXPECT_EQ(KindOf(Call("method_get_self", {again})), static_cast<uint32_t>(KIND_UNDEFINED));

    QBObjectBase* target = NewStruct();
    // The function may itself be a method. The new one gets its own target and keeps the script,
    // so its index is still 100000, and the method it was made from stays unbound.
    Value bound = Call("method", {Obj(target), unbound});
    Value self = Call("method_get_self", {bound});
    EXPECT_EQ(KindOf(self), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_EQ(self.v.pObj, target);
    EXPECT_EQ(Real("method_get_index", {bound}), 100000.0);

    Value constructor = Call("method", {U(), N(100001)});
    EXPECT_NE(constructor.v.pObj->flags & OBJECT_FLAG_CONSTRUCTOR, 0u);
    EXPECT_EQ(unbound.v.pObj->flags & OBJECT_FLAG_CONSTRUCTOR, 0u);

    // Built-in ids give native function objects; a routine shared by two names answers the later.
    Value abs = Call("method", {U(), N(IndexOf("abs"))});
    ASSERT_TRUE(JS_IsCallable(&abs.v));
    EXPECT_EQ(static_cast<CScriptRef*>(abs.v.pObj)->builtinRoutine, RoutineOf("abs"));
    EXPECT_EQ(Real("method_get_index", {abs}), IndexOf("abs"));
    Value length = Call("method", {U(), N(IndexOf("array_length"))});
    EXPECT_EQ(Real("method_get_index", {length}), IndexOf("array_length_1d"));

    // A function that cannot be resolved quietly gives undefined, whereas a target that cannot be
    // found raises an error.
    const struct {
        const char* label;
        Value function;
    } nothing[] = {
        {"-1", N(-1)},
        {"flagged id past the built-ins", N((1 << 24) + 200000)},
        {"no such script", N(100009)},
        {"a struct", Obj(NewStruct())},
        {"a native function has no script", abs},
    };
    for (const auto& r : nothing) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(KindOf(Call("method", {U(), r.function})), static_cast<uint32_t>(KIND_UNDEFINED));
    }
    EXPECT_EQ(Error("method", {N(12345), N(100000)}), "Unable to find instance for id 12345");
    EXPECT_EQ(KindOf(Call("method_get_index", {N(3)})), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(Method_GetFunctionIndex(&unbound.v), 100000);
    // A function object with no function in it answers -1, whereas a value that is no method at
    // all, such as the number 3 above, answers undefined.
    Value empty = Obj(new CScriptRef(0, KIND_UNSET));
    EXPECT_EQ(Real("method_get_index", {empty}), -1.0);

    // The shared prototype's toString names the function.
    ASSERT_NE(g_FunctionPrototype, nullptr);
    const RValue* member = g_FunctionPrototype->FindMemberByName("toString");
    ASSERT_TRUE(member && RValue_GetKind(member) == KIND_OBJECT);
    const BuiltinRoutine toString = static_cast<CScriptRef*>(member->pObj)->builtinRoutine;
    Value text;
    // The function to be named goes in as self, and the cast is there only to fit the parameter
    // type. The script's name appears without its ksl_Script_ prefix, and an object without a
    // function gives the bare word.
    toString(&text.v, reinterpret_cast<CInstance*>(m), nullptr, 0, nullptr);
    EXPECT_EQ(Text(text), "function twice");
    toString(&text.v, reinterpret_cast<CInstance*>(abs.v.pObj), nullptr, 0, nullptr);
    EXPECT_EQ(Text(text), "function abs");
    toString(&text.v, reinterpret_cast<CInstance*>(empty.v.pObj), nullptr, 0, nullptr);
    EXPECT_EQ(Text(text), "function");
}

// Targets other than undefined and objects name instances, found as with blocks find them.
class TypeBuiltinsWithInstances : public TypeBuiltins {
protected:
    // The shared instance prototype must outlive the objects the fixture deletes.
    struct InstancePrimer {
        // primer is a member, so this runs while the fixture is being constructed, before SetUp.
        // Creating one instance and throwing it away brings the shared prototype into being ahead
        // of the tests' own objects.
        InstancePrimer() { delete new CInstance(0, 0, 0, -1, false); }
    } primer;

    void TearDown() override
    {
        // Keep drops the entries without deleting the instances. The map is global, so it has to
        // be emptied before the next test adds the same ids.
        g_InstanceMap->Clear(HashDeletion::Keep);
        TypeBuiltins::TearDown();
    }
    // Inserting the instance under its own id is what lets method find it by number; without the
    // entry the lookup would fail with the error that id 100004 gets.
    static CInstance* MakeInstance(int32_t id)
    {
        CInstance* instance = new CInstance(0, 0, id, -1, false);
        g_InstanceMap->Insert(id, instance);
        return instance;
    }
};

// The id 100001 names both an instance and a script here. The position of the argument decides:
// the first is the target, the second the function.
TEST_F(TypeBuiltinsWithInstances, MethodTargetsNameInstancesAndGetSelfAnswersTheirIds)
{
    std::unique_ptr<LoadedScripts> scripts;
    LoadScripts(scripts);
    CInstance* self = MakeInstance(100001);
    CInstance* other = MakeInstance(100002);
    CInstance* third = MakeInstance(100003);
    QBObjectBase* target = NewStruct();
    const struct {
        const char* label;
        Value target;
        // The object the method must hold. An instance is held as an object however it was named,
        // but method_get_self answers its id as a number, while a struct comes back as itself.
        QBObjectBase* bound;
        Value self;  // what method_get_self answers
    } rows[] = {
        {"instance id", N(100003), reinterpret_cast<QBObjectBase*>(third), N(100003)},
        {"self", N(-1), reinterpret_cast<QBObjectBase*>(self), N(100001)},
        {"other", N(-2), reinterpret_cast<QBObjectBase*>(other), N(100002)},
        {"instance value", Obj(reinterpret_cast<QBObjectBase*>(third)), reinterpret_cast<QBObjectBase*>(third),
         N(100003)},
        {"struct value", Obj(target), target, Obj(target)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        Value method;
        RValue args[2] = {r.target.v, RValue_Real(100000)};
        // Called directly, not through Call, because the targets -1 and -2 stand for the self and
        // other passed in here.
        CallBuiltinByName("method", &method.v, self, other, 2, args);
        ASSERT_TRUE(JS_IsCallable(&method.v));
        const RValue& bound = static_cast<CScriptRef*>(method.v.pObj)->boundValue;
        EXPECT_EQ(RValue_GetKind(&bound), static_cast<uint32_t>(KIND_OBJECT));
        EXPECT_EQ(bound.pObj, r.bound);
        Value answer = Call("method_get_self", {method});
        EXPECT_EQ(KindOf(answer), KindOf(r.self));
        // Compares the raw payload, which serves for a number as well as for an object pointer.
        EXPECT_EQ(answer.v.v64, r.self.v.v64);
    }
    EXPECT_EQ(Error("method", {N(100004), N(100000)}), "Unable to find instance for id 100004");
}

// Instances are deleted without the collector at the game's end (and the collector frees the
// weak references after that): a weak reference must not keep the deleted instance's address.
TEST_F(TypeBuiltinsWithInstances, AWeakReferenceLosesAnInstanceDeletedOutsideTheCollector)
{
    CInstance* instance = MakeInstance(100001);
    const Value weak = Call("weak_ref_create", {Obj(instance)});
    // Taken out of the map before the delete, or the map would go on holding the address of a
    // freed instance.
    g_InstanceMap->Remove(100001);
    delete instance;
    ASSERT_EQ(static_cast<CWeakRef*>(weak.v.pObj)->target, nullptr);
    EXPECT_EQ(Call("weak_ref_alive", {weak}).v.val, 0.0);
}

// A callee may be a script id, a built-in index or a function object. An unbound one runs with the
// caller's self, while a bound one replaces it with its target.
TEST_F(TypeBuiltins, CallingMethodValues)
{
    std::unique_ptr<LoadedScripts> scripts;
    LoadScripts(scripts);
    QBObjectBase* caller = NewStruct();
    QBObjectBase* target = NewStruct();
    CInstance* callerSelf = reinterpret_cast<CInstance*>(caller);
    Value three = N(-3);
    // The single argument is -3, so the answer tells which routine ran: Twice gives -6, abs gives
    // 3 and NativeSum gives -3 back.
    RValue* args[1] = {&three.v};

    const struct {
        const char* label;
        Value callee;
        CInstance* self;  // null: the routine does not report it
        double answer;
    } rows[] = {
        {"script id", N(100000), callerSelf, -6},
        {"unbound method", Call("method", {U(), N(100000)}), callerSelf, -6},
        {"bound method", Call("method", {Obj(target), N(100000)}), reinterpret_cast<CInstance*>(target), -6},
        {"built-in index", N(IndexOf("abs")), nullptr, 3},
        {"native function", Obj(JS_NewNativeFunction(NativeSum, 1, false)), callerSelf, -3},
        {"bound native function", Call("method", {Obj(target), N(IndexOf("abs"))}), nullptr, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // Cleared for each row, so that a self recorded by the row before cannot pass for this
        // one's.
        g_SeenSelf = nullptr;
        // Starts as a text, so that the kind check proves the call wrote a number.
        Value out = S("old");
        VM_CallMethod(callerSelf, callerSelf, &out.v, 1, &r.callee.v, args);
        EXPECT_EQ(KindOf(out), static_cast<uint32_t>(KIND_NUMBER));
        EXPECT_EQ(out.v.val, r.answer);
        if (r.self) {
            EXPECT_EQ(g_SeenSelf, r.self);
        }
    }
    // A method bound to a struct runs with that struct as self whoever calls it.
    auto* native = JS_NewNativeFunction(NativeSum, 1, false);
    // The target is set by hand on the object, without the method built-in, so this checks that
    // the call itself honours boundValue.
    native->boundValue = RValue_Object(target);
    Value boundNative = Obj(native);
    Value out;
    VM_CallMethod(callerSelf, callerSelf, &out.v, 1, &boundNative.v, args);
    EXPECT_EQ(g_SeenSelf, reinterpret_cast<CInstance*>(target));

    // 99999 lies just below the first script id, and -2, which names other as a target, names no
    // function. Numbers are quoted in the error text, while a value that is neither number nor
    // method gets a text of its own.
    const Value invalid = N(99999), negative = N(-2), text = S("x");
    EXPECT_EQ(ErrorOf([&] { VM_CallMethod(callerSelf, callerSelf, &out.v, 1, &invalid.v, args); }),
              "attempting to call invalid function with script index 99999");
    EXPECT_EQ(ErrorOf([&] { VM_CallMethod(callerSelf, callerSelf, &out.v, 1, &negative.v, args); }),
              "attempting to call invalid function with script index -2");
    EXPECT_EQ(ErrorOf([&] { VM_CallMethod(callerSelf, callerSelf, &out.v, 1, &text.v, args); }),
              "argument is not a method, unable to call");
}

TEST_F(TypeBuiltins, WeakReferences)
{
    QBObjectBase* living = NewStruct();
    QBObjectBase* gone = NewStruct();
    Value w1 = Call("weak_ref_create", {Obj(living)});
    Value w2 = Call("weak_ref_create", {Obj(gone)});
    ASSERT_EQ(KindOf(w1), static_cast<uint32_t>(KIND_OBJECT));
    ASSERT_EQ(w1.v.pObj->kind, OBJECT_KIND_WEAKREF);
    EXPECT_EQ(static_cast<CWeakRef*>(w1.v.pObj)->target, living);
    // The struct keeps a list of the weak references to it, which is how ClearWeakRefs can reach
    // them when the struct goes away. This is an ASSERT because the next line reads the first
    // entry.
    ASSERT_EQ(living->weakRefCount, 1u);
    EXPECT_EQ(living->weakRefs[0], w1.v.pObj);
    // What the collector does before it frees the struct.
    gone->ClearWeakRefs();

    Value alive = Call("weak_ref_alive", {w1});
    EXPECT_EQ(KindOf(alive), static_cast<uint32_t>(KIND_BOOL));
    EXPECT_EQ(alive.v.val, 1.0);
    EXPECT_EQ(Call("weak_ref_alive", {w2}).v.val, 0.0);
    // Undefined, not false: false is kept for a weak reference whose target is gone. The next line
    // shows that an ordinary struct is turned away in the same way.
    EXPECT_EQ(KindOf(Call("weak_ref_alive", {N(1)})), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(KindOf(Call("weak_ref_alive", {Obj(living)})), static_cast<uint32_t>(KIND_UNDEFINED));

    const Value both = Values({w1, w2});
    const struct {
        const char* label;
        // The array may be followed by a start and a count. In both only the first target lives,
        // so starting at 1 leaves the dead one and gives false. Start -1 with count 2 covers
        // positions -1 and 0, which leaves just the living one. A range that holds nothing answers
        // undefined.
        std::vector<Value> args;
        int answer;  // 1 true, 0 false, -1 undefined
    } rows[] = {
        {"one of two lives", {both}, 1},
        {"none lives", {Values({w2})}, 0},
        {"a number among them", {Values({w1, N(1)})}, -1},
        {"from the second", {both, N(1)}, 0},
        {"the first only", {both, N(0), N(1)}, 1},
        {"a negative start shortens the count", {both, N(-1), N(2)}, 1},
        {"a start past the end", {both, N(2)}, -1},
        {"an empty range", {both, N(0), N(0)}, -1},
        {"an empty array", {Numbers({})}, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        Value answer = Call("weak_ref_any_alive", r.args);
        if (r.answer < 0) {
            EXPECT_EQ(KindOf(answer), static_cast<uint32_t>(KIND_UNDEFINED));
        } else {
            EXPECT_EQ(KindOf(answer), static_cast<uint32_t>(KIND_BOOL));
            EXPECT_EQ(answer.v.val, r.answer);
        }
    }

    // The kind says array but no storage is behind it. That raises an error, whereas a real array
    // of length 0 only answers undefined.
    Value storageless = U();
    storageless.v.kind = KIND_ARRAY;
    const struct {
        const char* fn;
        std::vector<Value> args;
        const char* message;
    } errors[] = {
        {"weak_ref_create", {N(1)}, "invalid argument passed to weak_ref_create"},
        {"weak_ref_create", {Obj(living), Obj(living)}, "incorrect number of arguments to weak_ref_create"},
        {"weak_ref_alive", {}, "incorrect number of arguments to weak_ref_alive"},
        {"weak_ref_any_alive", {}, "incorrect number of arguments to weak_ref_any_alive"},
        {"weak_ref_any_alive", {both, N(0), N(1), N(2)}, "incorrect number of arguments to weak_ref_any_alive"},
        {"weak_ref_any_alive", {N(1)}, "first argument to weak_ref_any_alive is not an array"},
        {"weak_ref_any_alive", {storageless}, "array passed to weak_ref_any_alive is invalid"},
    };
    for (const auto& e : errors) {
        SCOPED_TRACE(e.message);
        EXPECT_EQ(Error(e.fn, e.args), e.message);
    }
}
}  // namespace
