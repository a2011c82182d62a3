/*
 * Checks how arrays and arguments objects keep their indexed values in a separate struct, held in
 * the slot ELEMENTS_SLOT, while other names are ordinary members. The tests build an object, read,
 * store or delete through the JS_ functions, and compare the whole storage as text. The helpers
 * look the storage up afresh on each call, so no pointer to it is held across a store that may
 * grow it. Storage size and the "length" property are separate: padding and spare room can make
 * the storage longer.
 */
#include "runner/Object/JSElements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/Code/GCAlloc.h"
#include "runner/Object/JSObject.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "tests/Object/ObjectTestUtil.h"

namespace {
// The body can be empty because the tests use the function object for its declared length and as
// the callee, and do not call it.
void Nothing(RValue*, CInstance*, CInstance*, int, RValue*) {}

class JSElementsTest : public ObjectFixture {
protected:
    // Gives null when the object has no elements slot or when the slot holds something other than
    // an object. The caller must not keep the result past a store.
    static QBObjectBase* ElementsOf(const Value& object)
    {
        const RValue* cell = object.v.pObj->FindOwnCell(ELEMENTS_SLOT);
        return cell && RValue_GetKind(cell) == KIND_OBJECT ? cell->pObj : nullptr;
    }
    // The elements as text, "u" for undefined and "-" for unset.
    static std::string Elements(const Value& object)
    {
        const QBObjectBase* elements = ElementsOf(object);
        if (!elements) return "<none>";
        std::string out;
        // Walks the full storage and not "length", so spare room is visible too: "1,5,u,u,5,5,-"
        // is seven slots for a length of 6.
        for (uint32_t i = 0; i < elements->slotCount; ++i) {
            if (i) out += ",";
            const uint32_t kind = RValue_GetKind(&elements->slots[i]);
            out += kind == KIND_UNDEFINED ? "u" : kind == KIND_UNSET ? "-" : TextOf(elements->slots[i]);
        }
        return out;
    }
    static RValue Own(const Value& object, const char* name)
    {
        RValue out;
        // The hook is looked up per object, so arguments objects answer through their own
        // function. A property that does not exist comes back as unset, which differs from one
        // that holds undefined.
        JS_FindGetOwnHook(object.v.pObj)(object.v.pObj, &out, name);
        return out;
    }
    static bool Delete(const Value& object, const char* name)
    {
        Value answer;
        JS_DeleteProperty(object.v.pObj, &answer.v, name, false);
        return answer.v.val != 0;
    }
    // An "Array" object of the numbers, as bytecode builds them.
    static Value Array(std::vector<double> numbers)
    {
        Value array;
        JS_NewObject(&array.v);
        array.v.pObj->className = "Array";
        QBObjectBase* elements = GCObject_Alloc(uint32_t(numbers.size()), KIND_UNDEFINED, OBJECT_KIND_STRUCT, true);
        for (size_t i = 0; i < numbers.size(); ++i) elements->slots[i] = RValue_Real(numbers[i]);
        *array.v.pObj->GetSlot(ELEMENTS_SLOT) = RValue_Object(elements);
        // The slots above are filled directly, bypassing JS_StoreElement, so the length has to be
        // set by hand to match them.
        Struct_SetReal(array.v.pObj, "length", double(numbers.size()), 6);
        return array;
    }
};

TEST_F(JSElementsTest, ArgumentsHoldTheValuesLengthAndCallee)
{
    // Four declared parameters against two passed values give four elements, the last two
    // undefined. The plain object used further down has no length, so there only the two values
    // count.
    Value function(RValue_Object(JS_NewNativeFunction(Nothing, 4, false)));
    std::vector<Value> values = {Value("a"), Value(RValue_Real(2))};
    const struct {
        const char* label;
        const Value* function;
        bool noCallee;
        const char* elements;
    } rows[] = {
        {"declared length pads the elements", &function, false, "a,2,u,u"},
        {"without callee", &function, true, "a,2,u,u"},
        {"a function without length", nullptr, false, "a,2"},
    };
    Value plain;
    JS_NewObject(&plain.v);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        Value arguments;
        // The values are read as two RValues in a row from the first one's address, which works
        // only while Value holds nothing besides its v.
        JS_NewArguments(&arguments.v, r.function ? &r.function->v : &plain.v, 2, &values[0].v, r.noCallee);
        QBObjectBase* a = arguments.v.pObj;
        ASSERT_NE(a, nullptr);
        EXPECT_STREQ(a->className, "Arguments");
        EXPECT_EQ(a->getOwnProperty, &JS_ArgumentsGetOwnProperty);
        EXPECT_EQ(Elements(arguments), r.elements);
        EXPECT_EQ(ElementsOf(arguments)->slots[0].flags, MEMBER_PLAIN);
        RValue length = Own(arguments, "length");
        // The length counts the values passed, 2, and not the padded elements.
        EXPECT_EQ(length.val, 2.0);
        EXPECT_EQ(length.flags, 6u);
        RValue callee = Own(arguments, "callee");
        if (r.noCallee) {
            // Without a callee the property is missing altogether, not present with the value
            // undefined.
            EXPECT_EQ(RValue_GetKind(&callee), static_cast<uint32_t>(KIND_UNSET));
        } else {
            EXPECT_EQ(callee.pObj, (r.function ? r.function : &plain)->v.pObj);
            EXPECT_EQ(callee.flags, 6u);
        }
    }
    // The arguments object holds copies: the caller's values are untouched.
    EXPECT_STREQ(RValue_GetStringOrEmpty(&values[0].v), "a");
}

TEST_F(JSElementsTest, IndexNamesOfArgumentsAreElements)
{
    Value function(RValue_Object(JS_NewNativeFunction(Nothing, 3, false)));
    std::vector<Value> values = {Value(RValue_Real(10)), Value(RValue_Real(11))};
    Value arguments;
    JS_NewArguments(&arguments.v, &function.v, 2, &values[0].v, false);

    Value read;
    JS_GetValue(arguments.v.pObj, &read.v, "1");
    EXPECT_EQ(read.v.val, 11.0);
    // Index 2 lies past the length of 2 but within the three stored elements, so it is found and
    // reads as undefined.
    JS_GetValue(arguments.v.pObj, &read.v, "2");
    EXPECT_EQ(RValue_GetKind(&read.v), static_cast<uint32_t>(KIND_UNDEFINED)) << "padding";
    // "3" is the first index past the storage, and the others are not plain index numbers, so none
    // of them is found as a property.
    for (const char* notElement : {"3", "01x", "", "-1"}) {
        const RValue own = Own(arguments, notElement);
        EXPECT_EQ(RValue_GetKind(&own), static_cast<uint32_t>(KIND_UNSET)) << notElement;
    }

    // A store replaces the element and keeps its attributes; a name past the elements is a member.
    Value twenty(RValue_Real(20));
    JS_PutValue(arguments.v.pObj, &twenty.v, "0", true);
    JS_PutValue(arguments.v.pObj, &twenty.v, "7", true);
    EXPECT_EQ(Elements(arguments), "20,11,u");
    EXPECT_EQ(ElementsOf(arguments)->slots[0].flags, MEMBER_PLAIN);
    EXPECT_EQ(arguments.v.pObj->FindMemberByName("7")->val, 20.0);

    // Deleting an element leaves its slot in place as undefined, so later indexes do not shift.
    // Index 5 is outside the storage and the answer is false.
    EXPECT_TRUE(Delete(arguments, "1"));
    EXPECT_FALSE(Delete(arguments, "5"));
    EXPECT_EQ(Elements(arguments), "20,u,u");
}

TEST_F(JSElementsTest, ArrayStoresGrowTheElementsAndTheLength)
{
    Value array = Array({1, 2});
    Value five(RValue_Real(5));
    JS_StoreElement(array.v.pObj, "1", &five.v, true);
    EXPECT_EQ(Elements(array), "1,5");
    // Past the storage: it grows to max(1.5 x size, index + 1); the gap reads undefined and
    // storage past the new length stays unset.
    JS_StoreElement(array.v.pObj, "4", &five.v, true);
    EXPECT_EQ(Elements(array), "1,5,u,u,5");
    EXPECT_EQ(Own(array, "length").val, 5.0);
    EXPECT_EQ(ElementsOf(array)->slots[4].flags, 6u);
    // From 5 slots the new size is max(7, 6) = 7, with 7.5 rounded down. The length becomes 6, so
    // the seventh slot is spare.
    JS_StoreElement(array.v.pObj, "5", &five.v, true);
    EXPECT_EQ(Elements(array), "1,5,u,u,5,5,-");
    EXPECT_EQ(Own(array, "length").val, 6.0);
    // Other names are members.
    JS_StoreElement(array.v.pObj, "x", &five.v, true);
    EXPECT_EQ(array.v.pObj->FindMemberByName("x")->val, 5.0);

    // The length and the storage do not shrink on a delete. Index 9 is past all seven slots, so
    // nothing is deleted.
    EXPECT_TRUE(Delete(array, "0"));
    EXPECT_FALSE(Delete(array, "9"));
    EXPECT_EQ(Elements(array), "u,5,u,u,5,5,-");
}

TEST_F(JSElementsTest, ReadsByKey)
{
    Value array = Array({7, 8});
    Struct_SetReal(array.v.pObj, "size", 2, 7);
    Value plain;
    JS_NewObject(&plain.v);
    // This object has no elements, so the numeric key 1 has to be turned into the name "1" to find
    // the member.
    Struct_SetReal(plain.v.pObj, "1", 9, 7);
    const struct {
        const char* label;
        const Value* object;
        Value key;
        const char* text;
    } rows[] = {
        {"array index", &array, Value(RValue_Real(1)), "8"},
        {"array index as text", &array, Value("0"), "7"},
        {"array index at the length", &array, Value(RValue_Real(2)), "undefined"},
        {"array with undefined key", &array, Value(), "undefined"},
        {"array member", &array, Value("size"), "2"},
        {"plain object member named by a number", &plain, Value(RValue_Real(1)), "9"},
    };
    for (const auto& r : rows) {
        Value out;
        // The call returns 0 for misses as well as hits, so a missing element can only be told
        // from the undefined value in out.
        EXPECT_EQ(JS_GetByKey(r.object->v.pObj, &out.v, &r.key.v), 0) << r.label;
        EXPECT_EQ(TextOf(out.v), r.text) << r.label;
    }
}
}  // namespace
