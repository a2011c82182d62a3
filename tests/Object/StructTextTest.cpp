/*
 * Checks the text a struct gives through its "toString" method, and the set-up of the objects that
 * text depends on: plain structs, engine class prototypes, properties and flat cells. Most tests
 * build structs by hand, link them through prototypes, turn them into text with TextOf and compare
 * the whole string, spaces included. The objects are left to the fixture, which deletes them after
 * each test. Tests that swap a global, such as the object container or the shared object
 * prototype, depend on it being put back before other code uses it.
 */
#include "runner/Object/StructText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/Code/GCAlloc.h"
#include "runner/Code/RefString.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/Property.h"
#include "runner/Object/ScriptRef.h"
#include "runner/Object/StructSetters.h"
#include "runner/Run/StartUp.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/Object/ObjectTestUtil.h"

namespace {
using StructTextTest = ObjectFixture;

QBObjectBase* NewStruct() { return GCObject_Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT, false); }

// The routine is the one thing set here: boundValue is left alone, so a test that wants a bound
// method fills it in afterwards.
CScriptRef* NativeMethod(BuiltinRoutine routine)
{
    CScriptRef* method = new CScriptRef(0, KIND_UNSET);
    method->builtinRoutine = routine;
    return method;
}

// An object that prints with the struct text: its prototype holds nothing but the "toString"
// method, which the text shows as a member without text of its own.
QBObjectBase* Printable()
{
    QBObjectBase* proto = NewStruct();
    // The method sits on the prototype and still shows up in the object's text, after the object's
    // own members. Since it has no text, the line ends in "toString :  }" with two spaces, one
    // after the colon and one before the brace.
    Struct_SetObject(proto, "toString", NativeMethod(StructText_ToStringRoutine(true)), 6);
    QBObjectBase* object = NewStruct();
    object->SetPrototype(proto);
    return object;
}

TEST_F(StructTextTest, ASelfReferenceShowsTheQuotedWarning)
{
    QBObjectBase* object = Printable();
    Struct_SetObject(object, "self", object, 7);
    EXPECT_EQ(TextOf(RValue_Object(object)), "{ self : \"Warning: recursive struct found\", toString :  }");
    // The visit set must be empty once the text is done. An entry left behind would make the next
    // print of the same struct look like a recursion.
    EXPECT_EQ(VisitSet_Count(), 0);

    // A cycle through a second struct shows the warning where it closes.
    QBObjectBase* a = Printable();
    // Printing a enters b through "next", and b's "next" leads back to a, which is still being
    // printed, so the warning stands there. Each struct then adds the "toString" of its own
    // prototype, which is why that member appears twice.
    QBObjectBase* b = Printable();
    Struct_SetObject(a, "next", b, 7);
    Struct_SetObject(b, "next", a, 7);
    EXPECT_EQ(TextOf(RValue_Object(a)),
              "{ next : { next : \"Warning: recursive struct found\", toString :  }, toString :  }");
}

// Expected order is the object's own members first, then those of each prototype going up the
// chain. "toString" has no text, so its separator follows the colon and space directly: "toString
// : , inherited".
TEST_F(StructTextTest, MembersAlongThePrototypeChainAreJoinedByOneSeparator)
{
    // object -> proto (toString) -> base; each prints one member.
    QBObjectBase* object = Printable();
    QBObjectBase* base = NewStruct();
    object->prototype->SetPrototype(base);
    Struct_SetReal(object, "own", 1, 7);
    Struct_SetString(base, "inherited", "deep", 7);
    EXPECT_EQ(TextOf(RValue_Object(object)), "{ own : 1, toString : , inherited : \"deep\" }");

    // Objects without printed members add nothing, not even a separator.
    for (RValue* cell : {object->FindMemberByName("own"), base->FindMemberByName("inherited")}) {
        // The old value is released before the cell is overwritten, because the plain assignment
        // below would drop the string "deep" without giving its reference back. The member itself
        // stays in the table with an unset value, which is the case under test.
        RValue_Free(cell);
        *cell = RValue_Unset();
    }
    // The print above may have left equal marks on object and base. Changing one of them first
    // means the next print has to bring them together again. The check compares the two marks with
    // each other, so it does not ask that 77 survives.
    object->textMark = 77;
    EXPECT_EQ(TextOf(RValue_Object(object)), "{ toString :  }");
    EXPECT_EQ(base->textMark, object->textMark);
}

void UndefinedGetter(CInstance*, CInstance*, RValue* result, int, RValue**) { *result = RValue_Undefined(); }
// 42 can reach the text only if the getter was called, as the property object itself holds no such
// number.
void NumberGetter(CInstance*, CInstance*, RValue* result, int, RValue**) { *result = RValue_Real(42); }

TEST_F(StructTextTest, ValuesPrintAsValueTextAndPropertiesThroughTheirGetters)
{
    struct Case {
        const char* name;
        RValue value;
        const char* text;
    };
    QBObjectBase* inner = NewStruct();
    // Each value becomes the member's text: 2.5 is printed with two decimals as "2.50", true as
    // "1", and a stored undefined as the word itself. The property case shows the getter's answer
    // in place of the property object.
    const Case cases[] = {
        {"number", RValue_Real(2.5), "2.50"},
        {"undefined", RValue_Undefined(), "undefined"},
        {"property", RValue_Object(Property_Create(nullptr, NumberGetter, nullptr)), "42"},
        // A struct without "toString" has no text.
        {"plain", RValue_Object(inner), ""},
        {"bool", RValue_Bool(true), "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QBObjectBase* object = Printable();
        Struct_SetValue(object, c.name, &c.value, 7);
        EXPECT_EQ(TextOf(RValue_Object(object)), std::string("{ ") + c.name + " : " + c.text + ", toString :  }");
    }

    QBObjectBase* object = Printable();
    // A getter that answers undefined is an error, unlike the undefined stored directly in the
    // table above, which prints as a word. The error leaves the print half way, so the visit set
    // is checked again: it has to be emptied on this path too.
    Struct_SetObject(object, "broken", Property_Create(nullptr, UndefinedGetter, nullptr), 7);
    EXPECT_EQ(ErrorOf([&] { TextOf(RValue_Object(object)); }), "unable to add undefined to a string");
    EXPECT_EQ(VisitSet_Count(), 0);
}

TEST_F(StructTextTest, ToStringIsLookedForOnTheObjectThenItsPrototype)
{
    // own puts the method on the object and not on its prototype; bound gives the method a struct
    // of its own to run on.
    struct Case {
        const char* name;
        bool own;
        bool bound;
    };
    const Case cases[] = {{"own member", true, false}, {"prototype's", false, false}, {"bound method", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QBObjectBase* proto = NewStruct();
        QBObjectBase* object = NewStruct();
        QBObjectBase* boundTo = NewStruct();
        // "whose" tells which struct was printed: 1 for the object asked for its text, 2 for the
        // one the method is bound to.
        Struct_SetReal(boundTo, "whose", 2, 7);
        object->SetPrototype(proto);
        Struct_SetReal(object, "whose", 1, 7);
        CScriptRef* method = NativeMethod(StructText_ToStringRoutine(true));
        if (c.bound) method->boundValue = RValue_Object(boundTo);
        // An unset own member does not hide the prototype's.
        *object->GetOrAddMemberByName("toString") = RValue_Unset();
        // With own set, this fills the unset cell made just above. Otherwise that cell stays
        // unset, and the lookup has to go on to the prototype to find the method.
        Struct_SetObject(c.own ? object : proto, "toString", method, 6);
        const std::string text = TextOf(RValue_Object(object));
        EXPECT_THAT(text, testing::HasSubstr(c.bound ? "whose : 2" : "whose : 1"));
    }

    // A method without a routine that can run here, and a non-method, give no text.
    QBObjectBase* object = NewStruct();
    Struct_SetObject(object, "toString", new CScriptRef(0, KIND_UNSET), 6);
    EXPECT_EQ(TextOf(RValue_Object(object)), "");
    Struct_SetString(object, "toString", "not callable", 6);
    EXPECT_EQ(TextOf(RValue_Object(object)), "");
}

// Answers "wrong call" unless self and other are the same and there are no arguments, so a bad
// call shows up in the compared text. It also returns the result pointer, which the native getters
// here do not.
RValue* CompiledToString(CInstance* self, CInstance* other, RValue* result, int argc, RValue**)
{
    RValue_SetString(result, self == other && argc == 0 ? "compiled" : "wrong call");
    return result;
}

TEST_F(StructTextTest, CompiledToStringRoutinesAreCalledToo)
{
    QBObjectBase* object = NewStruct();
    CScriptRef* method = new CScriptRef(0, KIND_UNSET);
    method->compiledRoutine = CompiledToString;
    Struct_SetObject(object, "toString", method, 6);
    // The object is printed as an array element, so the text also shows that a struct's answer
    // goes into the array's text without quotes.
    Value array = MakeArray({RValue_Object(object)});
    EXPECT_EQ(TextOf(array.v), "[ compiled ]");
}

// The class name tells the reading object from the prototype that holds the accessor: "Thing" for
// the one, "ThingPrototype" for the other.
void AnswerGetter(CInstance* self, CInstance*, RValue* result, int, RValue**)
{
    QBObjectBase* object = reinterpret_cast<QBObjectBase*>(self);
    RValue_SetString(result, object->className);
}

TEST_F(StructTextTest, EngineClassesShareOnePrototypeMadeOnFirstUse)
{
    // Starting from an empty container makes the count of 1 below stand for the new prototype
    // alone. The fixture puts the former container back.
    g_ObjectContainer = new GCObjectContainer();
    static const QBObjectBase::EngineMethod kMethods[] = {{"ec_answer", AnswerGetter, 0}};
    QBObjectBase* holder = nullptr;
    QBObjectBase* first = new QBObjectBase(0, KIND_UNSET);
    QBObjectBase* second = new QBObjectBase(0, KIND_UNSET);
    GCObject_Enter(first);
    GCObject_Enter(second);
    // With the flags cleared, IsExtensible can be true below only because InitEngineClass set it.
    first->flags = second->flags = 0;
    QBObjectBase::InitEngineClass(first, &holder, "Thing", "ThingPrototype", kMethods, 1);
    // Kept from the first call, to show that the second one reuses the prototype in holder and
    // does not make another.
    QBObjectBase* made = holder;
    QBObjectBase::InitEngineClass(second, &holder, "Thing", "ThingPrototype", kMethods, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(holder, made);
    EXPECT_NE(g_ObjectContainer->objects.Find(made), nullptr);
    EXPECT_EQ(g_ObjectContainer->objects.Used(), 1u);
    for (QBObjectBase* o : {first, second}) {
        EXPECT_EQ(o->prototype, made);
        EXPECT_STREQ(o->className, "Thing");
        EXPECT_TRUE(o->IsExtensible());
        EXPECT_EQ(o->getOwnProperty, JS_GetOwnProperty);
    }
    EXPECT_STREQ(made->className, "ThingPrototype");
    EXPECT_EQ(made->prototype, nullptr);
    RValue* toString = made->FindMemberByName("toString");
    ASSERT_NE(toString, nullptr);
    EXPECT_EQ(toString->flags, 6u);

    // The accessor runs with the reading object as self; writing it has no setter to call.
    RValue* answer = first->GetVarRefForRead(Variable_FindSlotForName("ec_answer"));
    EXPECT_STREQ(RValue_StringText(answer), "Thing");
    Value v(RValue_Real(1));
    EXPECT_EQ(ErrorOf([&] { RValue_StoreWithAccessor(made->FindMemberByName("ec_answer"), &v.v, nullptr, ARRAY_NO_INDEX); }),
              "Unable to set property");

    Struct_SetReal(first, "ec_x", 3, 7);
    // Own members come before the prototype's, so the start of the text is fixed. The order among
    // the prototype's members is left open, and the accessor is just searched for.
    const std::string text = TextOf(RValue_Object(first));
    EXPECT_THAT(text, testing::StartsWith("{ ec_x : 3, "));
    EXPECT_THAT(text, testing::HasSubstr("ec_answer : \"Thing\""));

    // Without a holder only the object itself is set up.
    QBObjectBase* bare = new QBObjectBase(0, KIND_UNSET);
    GCObject_Enter(bare);
    QBObjectBase::InitEngineClass(bare, nullptr, "Bare", "unused", nullptr, 0);
    EXPECT_STREQ(bare->className, "Bare");
    EXPECT_EQ(bare->prototype, nullptr);
}

TEST_F(StructTextTest, PlainStructsShareTheObjectPrototypeAndPrintTheirOwnMembers)
{
    // Drops a prototype cached earlier, so the first Object_InitPlain here has to make one.
    Runner_ForgetCachedPrototypes();
    Value a, b;
    VM_NewStruct(&a.v);
    Object_InitPlain(&a.v);
    VM_NewStruct(&b.v);
    Object_InitPlain(&b.v);

    // Made on first use and shared.
    QBObjectBase* prototype = a.v.pObj->prototype;
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(b.v.pObj->prototype, prototype);
    EXPECT_EQ(prototype, g_ObjectPrototype);
    EXPECT_STREQ(prototype->className, "[[Object]]");
    EXPECT_EQ(prototype->prototype, nullptr);
    const RValue* method = prototype->FindOwnCell(Variable_FindSlotForName("toString"));
    ASSERT_NE(method, nullptr);
    ASSERT_EQ(RValue_GetKind(method), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_EQ(method->pObj->kind, OBJECT_KIND_SCRIPTREF);
    EXPECT_EQ(method->flags, MEMBER_CONFIGURABLE | MEMBER_WRITABLE);

    // The text shows the struct's own members, not the prototype's method; nested structs too.
    EXPECT_EQ(TextOf(a.v), "{  }");
    Struct_SetReal(a.v.pObj, "ps_a", 1, 7);
    Struct_SetObject(a.v.pObj, "ps_inner", b.v.pObj, 7);
    Struct_SetString(b.v.pObj, "ps_b", "two", 7);
    EXPECT_EQ(TextOf(a.v), "{ ps_a : 1, ps_inner : { ps_b : \"two\" } }");
    Runner_ForgetCachedPrototypes();
}

TEST_F(StructTextTest, PlainStructsAndProperties)
{
    Value value;
    QBObjectBase* object = VM_NewStruct(&value.v);
    ASSERT_EQ(RValue_GetKind(&value.v), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_EQ(value.v.pObj, object);
    EXPECT_EQ(object->kind, OBJECT_KIND_STRUCT);
    EXPECT_EQ(object->initKind, static_cast<uint32_t>(KIND_UNSET));
    // The slot count carries the default although no cells are allocated, so a count above zero is
    // no proof that slots can be read.
    EXPECT_EQ(object->slotCount, g_DefaultObjectSlotCount);
    EXPECT_EQ(object->slots, nullptr);
    EXPECT_GE(object->tableSlot, 0);
    EXPECT_EQ(object->flags, OBJECT_FLAG_EXTENSIBLE);

    // Stands in for the shared prototype while Object_InitPlain runs. The global is restored
    // straight after, so it does not keep the address of a local.
    QBObjectBase prototype(0, KIND_UNSET);
    QBObjectBase* saved = g_ObjectPrototype;
    g_ObjectPrototype = &prototype;
    object->flags = 0;
    Object_InitPlain(&value.v);
    g_ObjectPrototype = saved;
    EXPECT_STREQ(object->className, "Object");
    EXPECT_TRUE(object->IsExtensible());
    EXPECT_EQ(object->prototype, &prototype);
    EXPECT_EQ(object->getOwnProperty, JS_GetOwnProperty);

    // The get-own hook copies bitwise, flags included, and takes no reference.
    Struct_SetString(object, "go_text", "member", 6);
    Value out;
    JS_GetOwnProperty(object, &out.v, "go_text");
    EXPECT_STREQ(RValue_StringText(&out.v), "member");
    EXPECT_EQ(out.v.flags, 6u);
    EXPECT_EQ(out.v.pString->refCount.load(), 1);
    // The copy in out was never counted, so it is overwritten and not released: a release would
    // take the member's only reference.
    out.v = RValue_Undefined();
    Struct_SetReal(&prototype, "go_inherited", 1, 7);
    for (const char* name : {"go_inherited", "go_no_such_member_anywhere"}) {
        JS_GetOwnProperty(object, &out.v, name);
        EXPECT_EQ(RValue_GetKind(&out.v), static_cast<uint32_t>(KIND_UNSET)) << name;
    }
    // The fixture deletes object after this function has returned, when the local prototype is
    // gone, so the link is cut first.
    object->prototype = nullptr;

    // Only the address matters: it is compared with the first cell below and not used as an
    // object.
    int bound = 0;
    QBObjectBase* property = Property_Create(reinterpret_cast<QBObjectBase*>(&bound), NumberGetter, UndefinedGetter);
    EXPECT_EQ(property->kind, OBJECT_KIND_ACCESSOR);
    EXPECT_STREQ(property->className, "Property");
    EXPECT_EQ(property->prototype, nullptr);
    EXPECT_TRUE(property->IsExtensible());
    EXPECT_GE(property->tableSlot, 0);
    ASSERT_EQ(property->slotCount, 3u);
    // The cell order of a property is bound object, getter, setter.
    const void* cells[] = {&bound, reinterpret_cast<void*>(NumberGetter), reinterpret_cast<void*>(UndefinedGetter)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(RValue_GetKind(&property->slots[i]), static_cast<uint32_t>(KIND_PTR));
        EXPECT_EQ(property->slots[i].ptr, cells[i]);
        EXPECT_EQ(property->slots[i].flags, 0u);
    }
}

// Whatever the init kind, the payload and the flags of a new cell start at zero.
TEST_F(StructTextTest, FlatCellsOfNewObjectsHoldTheInitKind)
{
    for (uint32_t initKind : {static_cast<uint32_t>(KIND_UNSET), static_cast<uint32_t>(KIND_UNDEFINED),
                              static_cast<uint32_t>(KIND_NUMBER)}) {
        SCOPED_TRACE(initKind);
        QBObjectBase* object = GCObject_Alloc(4, initKind, OBJECT_KIND_ACCESSOR_PAIR, true);
        EXPECT_EQ(object->kind, OBJECT_KIND_ACCESSOR_PAIR);
        EXPECT_EQ(object->slotCapacity, 4u);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(object->slots[i].kind, initKind);
            EXPECT_EQ(object->slots[i].v64, 0);
            EXPECT_EQ(object->slots[i].flags, 0u);
        }
    }
}
}  // namespace
