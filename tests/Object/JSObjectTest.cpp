/*
 * Checks the script object helpers: the fields of a new object and of a native function, which
 * values count as callable, how the instance test follows prototypes, and what an error object
 * holds. Objects are made through the JS_ calls and then read back through their fields, slots and
 * property lookups. The first two tests replace a global prototype with a struct of their own and
 * put the old one back at the end, because later tests share that global.
 */
#include "runner/Object/JSObject.h"

#include <gtest/gtest.h>

#include <vector>

#include "runner/Object/JSProperty.h"
#include "runner/Object/PlainStruct.h"
#include "tests/Object/ObjectTestUtil.h"

namespace {
using JSObject = ObjectFixture;

void Answer42(RValue* result, CInstance*, CInstance*, int, RValue*) { *result = RValue_Real(42); }

TEST_F(JSObject, NewObjectIsAPlainExtensibleStruct)
{
    // With a struct made here in the global, the later check on o->prototype shows that
    // JS_NewObject reads the global at the time of the call.
    QBObjectBase* prototype = g_ObjectPrototype;
    Value proto;
    g_ObjectPrototype = VM_NewStruct(&proto.v);
    Value made;
    JS_NewObject(&made.v);
    ASSERT_EQ(RValue_GetKind(&made.v), KIND_OBJECT);
    QBObjectBase* o = made.v.pObj;
    EXPECT_STREQ(o->className, "Object");
    EXPECT_EQ(o->kind, OBJECT_KIND_STRUCT);
    EXPECT_TRUE(o->IsExtensible());
    EXPECT_EQ(o->prototype, g_ObjectPrototype);
    EXPECT_EQ(o->getOwnProperty, &JS_GetOwnProperty);
    EXPECT_EQ(o->defineOwnProperty, &JS_DefineOwnProperty);
    EXPECT_EQ(o->deleteProperty, &JS_DeleteProperty);
    g_ObjectPrototype = prototype;
}

TEST_F(JSObject, NativeFunctionCarriesRoutineLengthAndConstructor)
{
    QBObjectBase* saved = g_FunctionPrototype;
    Value proto;
    g_FunctionPrototype = VM_NewStruct(&proto.v);
    // The flag decides whether the function gets a construct hook: false leaves it null, true
    // gives one that builds a plain "Object". The other fields must be the same both ways.
    for (bool constructable : {false, true}) {
        SCOPED_TRACE(constructable);
        CScriptRef* f = JS_NewNativeFunction(Answer42, 3, constructable);
        EXPECT_STREQ(f->className, "Function");
        EXPECT_EQ(f->kind, OBJECT_KIND_SCRIPTREF);
        EXPECT_EQ(f->prototype, g_FunctionPrototype);
        EXPECT_TRUE(f->IsExtensible());
        EXPECT_EQ(f->builtinRoutine, &Answer42);
        EXPECT_EQ(f->hasInstance, &JS_HasInstance);
        RValue length = RValue_Unset();
        JS_GetOwnProperty(f, &length, "length");
        EXPECT_EQ(length.val, 3.0);
        EXPECT_EQ(length.flags, 6u);
        if (constructable) {
            ASSERT_NE(f->construct, nullptr);
            Value built;
            f->construct(&built.v, reinterpret_cast<CInstance*>(f), nullptr, 0, nullptr);
            EXPECT_STREQ(built.v.pObj->className, "Object");
        } else {
            EXPECT_EQ(f->construct, nullptr);
        }
        Value fn(RValue_Object(f));
        EXPECT_TRUE(JS_IsCallable(&fn.v));
    }
    g_FunctionPrototype = saved;
}

TEST_F(JSObject, OnlyMethodObjectsAreCallable)
{
    Value plain;
    JS_NewObject(&plain.v);
    Value text("f");
    for (const Value* v : {&plain, &text}) EXPECT_FALSE(JS_IsCallable(&v->v));
    // An object kind with a null pointer must answer false without the pointer being followed.
    RValue empty = RValue_Object(nullptr);
    EXPECT_FALSE(JS_IsCallable(&empty));
}

TEST_F(JSObject, HasInstanceWalksThePrototypeChain)
{
    CScriptRef* f = JS_NewNativeFunction(Answer42, 0, true);
    Value prototype, parent, child, stranger;
    JS_NewObject(&prototype.v);
    JS_NewObject(&parent.v);
    JS_NewObject(&child.v);
    JS_NewObject(&stranger.v);
    parent.v.pObj->SetPrototype(prototype.v.pObj);
    child.v.pObj->SetPrototype(parent.v.pObj);
    stranger.v.pObj->prototype = nullptr;

    Value number(RValue_Real(1));
    EXPECT_EQ(JS_HasInstance(f, &child.v), 2) << "no prototype member yet";
    // A value that is no object answers 0 even while the prototype member is missing, so its kind
    // is decided before that lookup.
    EXPECT_EQ(JS_HasInstance(f, &number.v), 0);
    *f->GetSlot(0) = prototype.v;
    // Slot 0 holds the function's prototype. The walk starts at the value's prototype, not at the
    // value: child reaches it in two steps, parent in one.
    EXPECT_EQ(JS_HasInstance(f, &child.v), 1);
    EXPECT_EQ(JS_HasInstance(f, &parent.v), 1);
    EXPECT_EQ(JS_HasInstance(f, &prototype.v), 0) << "an object is no instance of its own prototype";
    EXPECT_EQ(JS_HasInstance(f, &stranger.v), 0);
    // A chain that loops ends the walk.
    stranger.v.pObj->SetPrototype(stranger.v.pObj);
    EXPECT_EQ(JS_HasInstance(f, &stranger.v), 0);
}
TEST_F(JSObject, ErrorsCarryTheirNameMessageAndABackLinkInSlotZero)
{
    Value prototype;
    JS_NewObject(&prototype.v);
    const struct {
        const char* label;
        std::vector<Value> args;
        const char* message;
    } rows[] = {
        {"no argument", {}, ""},
        {"text", {Value("not found")}, "not found"},
        {"number", {Value(RValue_Real(12))}, "12"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        std::vector<Value> args = r.args;
        Value error;
        JS_MakeError("TypeError", prototype.v.pObj, &error.v, int(args.size()), args.empty() ? nullptr : &args[0].v);
        QBObjectBase* e = error.v.pObj;
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->className, "Error");
        EXPECT_EQ(e->prototype, prototype.v.pObj);
        // The argument becomes text: the number 12 reads back as "12", and no argument gives an
        // empty message.
        EXPECT_EQ(TextOf(*e->FindMemberByName("message")), r.message);
        EXPECT_EQ(TextOf(*e->FindMemberByName("name")), "TypeError");
        EXPECT_EQ(TextOf(*e->FindMemberByName("callstack")), "");
        const RValue* holder = e->FindOwnCell(0);
        ASSERT_TRUE(holder && RValue_GetKind(holder) == KIND_OBJECT && holder->pObj);
        EXPECT_STREQ(holder->pObj->className, "Object");
        // The holder in slot 0 points back at the error, so the two form a cycle.
        RValue constructor;
        JS_GetOwnProperty(holder->pObj, &constructor, "constructor");
        EXPECT_EQ(constructor.pObj, e);
        EXPECT_EQ(constructor.flags, 6u);
    }
}
}  // namespace
