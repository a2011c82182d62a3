/*
 * Checks how named properties of script objects are defined, read, written and deleted, and how
 * attribute bits, prototypes and accessor pairs steer the outcome. A test builds objects whose
 * holders are fixture members, seeds them with the Struct setters, calls the JS_ function under
 * test and reads the result back with Get or straight from the member cell. Absence shows as
 * KIND_UNSET, refusal as a return code, an unchanged value or an error text caught by ErrorOf. The
 * native Getter and Setter pair is watched through two statics, which a test must reset before the
 * call it wants to observe.
 */
#include <gtest/gtest.h>

#include "runner/Object/JSObject.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "tests/Object/ObjectTestUtil.h"

namespace {
double s_setValue = 0;
QBObjectBase* s_setSelf = nullptr;

void Getter(RValue* result, CInstance*, CInstance*, int, RValue*) { *result = RValue_Real(7); }
void Setter(RValue*, CInstance* self, CInstance*, int argc, RValue* args)
{
    // The -1 marks a call without arguments, so it cannot be mistaken for the 0 that the tests
    // reset to.
    s_setValue = argc > 0 ? args[0].val : -1;
    s_setSelf = reinterpret_cast<QBObjectBase*>(self);
}

// Configurable but not writable: a put is refused, yet a new definition may still change the
// value.
constexpr uint32_t kReadOnly = MEMBER_CONFIGURABLE;
constexpr uint32_t kFixed = 0;

class JSPropertyTest : public ObjectFixture {
protected:
    QBObjectBase* NewObject(Value& holder)
    {
        QBObjectBase* o = VM_NewStruct(&holder.v);
        Object_InitPlain(&holder.v);
        return o;
    }
    // A name found neither on the object nor along its prototypes comes back as KIND_UNSET, which
    // the tests use as the sign for absent.
    static RValue Get(QBObjectBase* object, const char* name)
    {
        RValue out;
        JS_GetProperty(object, &out, name);
        return out;
    }
    Value AccessorPair(bool withSetter)
    {
        Value getter(RValue_Object(JS_NewNativeFunction(Getter, 0, false)));
        Value setter = withSetter ? Value(RValue_Object(JS_NewNativeFunction(Setter, 1, false))) : Value();
        return Value(RValue_Object(Accessor_Create(&getter.v, &setter.v)));
    }
    Value holder, protoHolder;
};

TEST_F(JSPropertyTest, DefineRespectsAttributes)
{
    QBObjectBase* o = NewObject(holder);
    Struct_SetReal(o, "fixed", 1, kFixed);
    Struct_SetReal(o, "readonly", 1, kReadOnly);
    const struct {
        const char* name;
        double value;
        uint32_t attributes;
        bool throwOnFail;
        // 1 means the definition was accepted, 0 that it was refused, and 2 that it was refused
        // while throwOnFail was set.
        int answer;
        double after;
    } cases[] = {
        {"fresh", 5, MEMBER_PLAIN, false, 1, 5},
        {"fixed", 1, kFixed, false, 1, 1},   // unchanged definition
        {"fixed", 2, kFixed, false, 0, 1},   // other value, neither configurable nor writable
        {"fixed", 2, kFixed, true, 2, 1},
        {"fixed", 1, MEMBER_WRITABLE, true, 2, 1},
        {"readonly", 3, kReadOnly, false, 1, 3},  // configurable: may change
    };
    // The cases share one object and run in order, so "fixed" has to keep its 1 through four
    // definitions in a row.
    for (const auto& c : cases) {
        RValue value = RValue_Real(c.value);
        // The wanted attributes travel in the flags of the value itself, so they must be set
        // before the call.
        value.flags = c.attributes;
        EXPECT_EQ(JS_DefineOwnProperty(o, c.name, &value, c.throwOnFail), c.answer) << c.name << " " << c.value;
        EXPECT_EQ(Get(o, c.name).val, c.after) << c.name;
    }
    EXPECT_EQ(Get(o, "fresh").flags, MEMBER_PLAIN);

    // Cleared only after the table, because "fresh" could not have been added to an object that is
    // no longer extensible.
    o->flags &= ~OBJECT_FLAG_EXTENSIBLE;
    RValue value = RValue_Real(1);
    value.flags = MEMBER_PLAIN;
    EXPECT_EQ(JS_DefineOwnProperty(o, "another", &value, false), 0);
    EXPECT_EQ(JS_DefineOwnProperty(o, "another", &value, true), 2);
    EXPECT_EQ(Get(o, "another").kind, static_cast<uint32_t>(KIND_UNSET));
}

TEST_F(JSPropertyTest, DeleteRespectsConfigurable)
{
    QBObjectBase* o = NewObject(holder);
    Struct_SetReal(o, "loose", 1, MEMBER_PLAIN);
    Struct_SetReal(o, "fixed", 1, MEMBER_WRITABLE);
    Value out;
    JS_DeleteProperty(o, &out.v, "loose", false);
    EXPECT_EQ(out.v.val, 1.0);
    EXPECT_EQ(Get(o, "loose").kind, static_cast<uint32_t>(KIND_UNSET));
    // Deleting a name the object does not have counts as success and answers 1.
    JS_DeleteProperty(o, &out.v, "never_made_member", false);
    EXPECT_EQ(out.v.val, 1.0);
    // Being writable does not help here: without MEMBER_CONFIGURABLE the delete answers 0 and the
    // value stays.
    JS_DeleteProperty(o, &out.v, "fixed", false);
    EXPECT_EQ(out.v.val, 0.0);
    EXPECT_EQ(Get(o, "fixed").val, 1.0);
    EXPECT_EQ(ErrorOf([&] { JS_DeleteProperty(o, &out.v, "fixed", true); }),
              "Trying to delete a non-configurable variable in a strict mode script.");
}

TEST_F(JSPropertyTest, PutValue)
{
    QBObjectBase* prototype = NewObject(protoHolder);
    QBObjectBase* o = NewObject(holder);
    o->SetPrototype(prototype);
    Struct_SetReal(prototype, "inheritedFixed", 1, kReadOnly);
    Struct_SetReal(prototype, "inheritedOpen", 1, MEMBER_PLAIN);
    Struct_SetReal(o, "own", 1, MEMBER_PLAIN);
    Struct_SetReal(o, "ownFixed", 1, kReadOnly);

    const struct {
        const char* name;
        bool stored;
    } cases[] = {
        {"own", true}, {"ownFixed", false}, {"inheritedOpen", true}, {"inheritedFixed", false}, {"brand_new", true},
    };
    for (const auto& c : cases) {
        RValue nine = RValue_Real(9);
        JS_PutValue(o, &nine, c.name, false);
        const RValue* own = o->FindMemberByName(c.name);
        // The value must be compared too, since a cell alone proves nothing: "ownFixed" has one,
        // still holding 1. "inheritedFixed" is refused because of the prototype's attributes,
        // although the object has no such member itself.
        EXPECT_EQ(own && own->kind == KIND_NUMBER && own->val == 9, c.stored) << c.name;
    }
    // Writes never reach the prototype.
    EXPECT_EQ(Get(prototype, "inheritedOpen").val, 1.0);
    EXPECT_EQ(o->FindMemberByName("brand_new")->flags, MEMBER_PLAIN);
    EXPECT_EQ(o->FindMemberByName("own")->flags, MEMBER_PLAIN);

    RValue nine = RValue_Real(9);
    EXPECT_EQ(ErrorOf([&] { JS_PutValue(o, &nine, "ownFixed", true); }), "NoMessage");
    o->flags &= ~OBJECT_FLAG_EXTENSIBLE;
    JS_PutValue(o, &nine, "unseen_member", false);
    EXPECT_EQ(Get(o, "unseen_member").kind, static_cast<uint32_t>(KIND_UNSET));
}

TEST_F(JSPropertyTest, AccessorPairsRunTheirFunctions)
{
    QBObjectBase* prototype = NewObject(protoHolder);
    QBObjectBase* o = NewObject(holder);
    o->SetPrototype(prototype);
    Value pair = AccessorPair(true);
    Struct_SetValue(prototype, "size", &pair.v, MEMBER_PLAIN);

    Value out;
    JS_GetValue(o, &out.v, "size");
    EXPECT_EQ(out.v.val, 7.0);

    s_setValue = 0;
    s_setSelf = nullptr;
    RValue twelve = RValue_Real(12);
    JS_PutValue(o, &twelve, "size", false);
    EXPECT_EQ(s_setValue, 12.0);
    // The setter runs on the object that was written to, not on the prototype where the pair was
    // found.
    EXPECT_EQ(s_setSelf, o);
    const RValue* own = o->FindOwnCell(Variable_FindSlotForName("size"));
    EXPECT_TRUE(!own || own->kind == KIND_UNSET) << "the setter ran instead of a store";

    // An own pair without setter refuses the store.
    Value readOnlyPair = AccessorPair(false);
    Struct_SetValue(o, "width", &readOnlyPair.v, MEMBER_PLAIN);
    s_setValue = 0;
    // With no setter in the pair the strict put fails, and s_setValue staying 0 shows that no
    // setter ran.
    EXPECT_EQ(ErrorOf([&] { JS_PutValue(o, &twelve, "width", true); }), "NoMessage");
    EXPECT_EQ(s_setValue, 0.0);
}

TEST_F(JSPropertyTest, GetPropertyWalksTheChainThroughHooks)
{
    QBObjectBase* prototype = NewObject(protoHolder);
    QBObjectBase* o = NewObject(holder);
    o->SetPrototype(prototype);
    Struct_SetReal(prototype, "deep", 4, MEMBER_PLAIN);
    EXPECT_EQ(Get(o, "deep").val, 4.0);
    EXPECT_EQ(Get(o, "nowhere_member").kind, static_cast<uint32_t>(KIND_UNSET));
    // A loop of prototypes ends the walk instead of hanging it.
    prototype->SetPrototype(o);
    EXPECT_EQ(Get(o, "nowhere_member").kind, static_cast<uint32_t>(KIND_UNSET));
    // The loop is cut by writing the field directly, so nothing that runs after this test meets
    // it.
    prototype->prototype = nullptr;
}
}  // namespace
