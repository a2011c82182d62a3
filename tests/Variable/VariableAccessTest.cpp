// Variable names, the built-in variable table and variable access on objects, instances,
// targets and the global scope, with the messages of failed reads and writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/TestSupport/SaveStream.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Object/Object_Main.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/JSProperty.h"
#include "runner/Object/Property.h"
#include "runner/Object/StructSetters.h"
#include "runner/Base/ErrorState.h"
#include "runner/Variable/Variable_Access.h"
#include "runner/Variable/Variable_Builtin.h"
#include "runner/Support/SavedRecords.h"
#include "runner/Variable/Variable_Global.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/Object/ObjectTestUtil.h"
#include "tests/Object/ObjtBuilder.h"
#include "tests/TestSupport/CaptureConsole.h"

namespace {

// Loads two objects, obj_a with index 0 and obj_b with index 1, and makes an empty instance list
// the running room. Unlike the fixture of the built-in table test, it registers no built-ins, so a
// test that adds some gets indices from 0.
class VariableTest : public ObjectFixture {
protected:
    void SetUp() override
    {
        // Makes the shared instance prototype before the object fixture starts, so that it
        // outlives the objects deleted in the teardown.
        delete new CInstance(0, 0, 0, -1, false);
        ObjectFixture::SetUp();
        m_log = g_ReleaseLog;
        g_ReleaseLog = &log;
        m_global = g_GlobalObject;
        m_head = g_GlobalScopeHead;
        ObjectTable_Init();
        InstanceSource_InstallReal();
        file = builder.Build({ObjtObject("obj_a"), ObjtObject("obj_b")}, 9);
        ASSERT_TRUE(Object_Load(file.data() + builder.bodyOffset, builder.bodySize, file.data(), file.size(), 9));
        g_RunRoom = &room;
    }
    void TearDown() override
    {
        // The list is a member of this fixture, so the global must stop pointing at it before the
        // fixture is gone. The map below is emptied with Keep, which forgets the entries without
        // deleting the instances.
        g_RunRoom = nullptr;
        if (g_InstanceMap) g_InstanceMap->Clear(HashDeletion::Keep);
        Variable_FreeBuiltins();
        g_GlobalObject = m_global;
        g_GlobalScopeHead = m_head;
        ObjectFixture::TearDown();
        ObjectTable_Free();
        g_ReleaseLog = m_log;
    }
    // Registers the instance twice because lookups take two ways: an instance id is found through
    // g_InstanceMap, while an object index or TARGET_ALL walks the room's list. Missing one of
    // them would make half of the targets fail.
    CInstance* Make(int32_t id, int32_t objectIndex)
    {
        CInstance* i = new CInstance(0, 0, id, objectIndex, true);
        g_InstanceMap->Insert(id, i);
        Room_InsertByDepth(&room, i);
        return i;
    }

    CaptureConsole log;
    ObjtBuilder builder;
    std::vector<uint8_t> file;
    RoomInstanceList room;

private:
    tagIConsole* m_log = nullptr;
    QBObjectBase* m_global = nullptr;
    QBObjectBase* m_head = nullptr;
};

// Shared by the test built-ins, whose routines ignore the instance and the array index. A value
// written through x_test can thus be read back through id_test, and a null instance is fine. It
// keeps its value between tests, so a test writes before it reads.
double s_builtinValue = 0;
bool GetTest(CInstance*, int32_t, RValue* out)
{
    *out = RValue_Real(s_builtinValue);
    return true;
}
bool SetTest(CInstance*, int32_t, RValue* value)
{
    s_builtinValue = RValue_ToReal(value);
    return true;
}

TEST_F(VariableTest, BuiltinTableHoldsFiveHundredEntries)
{
    Variable_AddBuiltin("x_test", GetTest, SetTest, true);
    Variable_AddBuiltin("id_test", GetTest, nullptr, false);
    EXPECT_EQ(Variable_FindBuiltin("x_test"), 0);
    EXPECT_EQ(Variable_FindBuiltin("id_test"), 1);
    EXPECT_EQ(Variable_FindBuiltin("nope"), -1);
    EXPECT_STREQ(Variable_BuiltinName(1), "id_test");
    EXPECT_STREQ(Variable_BuiltinName(2), "<unknown built-in variable>");
    // The number decides which table is asked: 99999 is below the user ids and counts as a
    // built-in index, while 9100000 is a user id that nobody has made. The two fallback texts
    // differ accordingly.
    EXPECT_STREQ(Variable_GetName(99999), "<unknown built-in variable>");
    EXPECT_STREQ(Variable_GetName(100000 + 9000000), "<unknown variable>");
    // Names of built-ins answer their index before any user id is made.
    EXPECT_EQ(Variable_GetSlotForName("x_test"), 0);

    RValue out = RValue_Undefined();
    // An index without an entry answers false, and so does a write to an entry without a setter.
    // The read of index 1 then returns the 7 that was written through index 0.
    EXPECT_FALSE(Variable_GetBuiltin(nullptr, 2, 0, &out));
    RValue seven = RValue_Real(7);
    EXPECT_TRUE(Variable_SetBuiltin(nullptr, 0, 0, &seven));
    EXPECT_FALSE(Variable_SetBuiltin(nullptr, 1, 0, &seven));
    EXPECT_TRUE(Variable_GetBuiltin(nullptr, 1, 0, &out));
    EXPECT_DOUBLE_EQ(RValue_ToReal(&out), 7.0);

    // Two entries exist already, so the loop adds 498 and fills the table to its 500. One more is
    // reported on stderr and dropped: the count stays and the name cannot be found.
    for (int i = 2; i < BUILTIN_VARIABLE_CAPACITY; ++i)
        Variable_AddBuiltin(("v" + std::to_string(i)).c_str(), GetTest, nullptr);
    EXPECT_EQ(Variable_BuiltinCount(), 500);
    testing::internal::CaptureStderr();
    Variable_AddBuiltin("one_too_many", GetTest, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "INTERNAL ERROR: Adding too many variables\n");
    EXPECT_EQ(Variable_BuiltinCount(), 500);
    EXPECT_EQ(Variable_FindBuiltin("one_too_many"), -1);
}

TEST_F(VariableTest, BuiltinsOnInstancesGoThroughTheirRoutines)
{
    Variable_AddBuiltin("x_test", GetTest, SetTest);
    Variable_AddBuiltin("id_test", GetTest, nullptr);
    // Declares indices 0 and 1 to be instance variables, which the access functions need to know
    // to send them to the table's routines.
    g_InstanceVariableCount = 2;
    CInstance* i = Make(100001, 0);
    Value v(RValue_Real(3));
    EXPECT_TRUE(Variable_SetOnObject(i, 0, ARRAY_NO_INDEX, &v.v));
    EXPECT_DOUBLE_EQ(s_builtinValue, 3.0);
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnObject(i, 1, ARRAY_NO_INDEX, &v.v); }),
              "unable to set built in variable id_test\n");
    Value out;
    EXPECT_TRUE(Variable_GetFromObject(i, 1, ARRAY_NO_INDEX, &out.v, false, false));
    EXPECT_DOUBLE_EQ(RValue_ToReal(&out.v), 3.0);
    // On a struct, a built-in index is an ordinary member.
    Value holder;
    QBObjectBase* s = VM_NewStruct(&holder.v);
    // Index 1 has no setter and was refused on the instance above, but on a struct the table is
    // not consulted: the write succeeds and creates an own cell under that index.
    EXPECT_TRUE(Variable_SetOnObject(s, 1, ARRAY_NO_INDEX, &v.v));
    EXPECT_NE(s->FindOwnCell(1), nullptr);
}

TEST_F(VariableTest, NameTables)
{
    const int32_t slot = Variable_AddGlobalName("g_test_score");
    EXPECT_EQ(Variable_IdForName("g_test_score"), slot);
    EXPECT_EQ(Variable_AddGlobalName("g_test_score"), slot);
    // A name seen for the first time gets a new id in the user range, and later lookups return the
    // same one. A lookup can therefore add a name, so the order of first use decides the numbers.
    const int32_t id = Variable_IdForName("test_fresh_name");
    EXPECT_GE(id, VARIABLE_FIRST_USER_ID);
    EXPECT_EQ(Variable_IdForName("test_fresh_name"), id);
    EXPECT_EQ(Variable_FindSlotForName("test_fresh_name"), id);
    EXPECT_STREQ(Variable_GetName(id), "test_fresh_name");
    EXPECT_EQ(Variable_FindIdByKind("test_fresh_name", 1), id);
    EXPECT_EQ(Variable_FindIdByKind("test_fresh_name", 3), -1);

    // Legacy names have their own consecutive numbering. Asking for legacy_a again returns its
    // first id and uses up no number.
    const int32_t legacy = Variable_IdForNameLegacy("legacy_a");
    EXPECT_EQ(Variable_IdForNameLegacy("legacy_b"), legacy + 1);
    EXPECT_EQ(Variable_IdForNameLegacy("legacy_a"), legacy);
    // The switch makes Variable_GetName read the legacy names. It is global, so it is turned off
    // again right after the check.
    g_VariableLegacyNames = true;
    EXPECT_STREQ(Variable_GetName(legacy + 1), "legacy_b");
    g_VariableLegacyNames = false;
}

TEST_F(VariableTest, ReadsByTarget)
{
    const int32_t v = Id("hp");
    CInstance* a = Make(100001, 0);
    CInstance* b = Make(100002, 0);
    Make(100003, 1);
    *a->GetMapSlot(v) = RValue_Real(1);
    *b->GetMapSlot(v) = RValue_Real(2);

    Value out;
    // hp is 1 on a, 2 on b and absent on the third instance. Reading from all of them gives b's 2,
    // and the instance without the variable does not make the read fail; reading from object 0
    // further down gives the 1 of its first instance.
    EXPECT_TRUE(Variable_GetFromId(TARGET_ALL, v, ARRAY_NO_INDEX, &out.v, false, false));
    EXPECT_DOUBLE_EQ(RValue_ToReal(&out.v), 2.0);
    EXPECT_TRUE(Variable_GetFromId(TARGET_NOONE, v, ARRAY_NO_INDEX, &out.v, false, false));
    EXPECT_EQ(RValue_GetKind(&out.v), KIND_UNDEFINED);
    EXPECT_EQ(ErrorOf([&] { Variable_GetFromId(-7, v, 4, &out.v, false, false); }),
              "Variable Get -7 (" + std::to_string(v) + ", 4)");
    EXPECT_TRUE(Variable_GetFromId(100002, v, ARRAY_NO_INDEX, &out.v, false, false));
    EXPECT_DOUBLE_EQ(RValue_ToReal(&out.v), 2.0);
    EXPECT_TRUE(Variable_GetFromId(0, v, ARRAY_NO_INDEX, &out.v, false, false));
    EXPECT_DOUBLE_EQ(RValue_ToReal(&out.v), 1.0);

    // A destroyed first instance is passed over; an object without the variable fails.
    a->instanceFlags |= INSTANCE_DESTROYED;
    EXPECT_TRUE(Variable_GetFromTarget(0, v, ARRAY_NO_INDEX, &out.v, false, false));
    EXPECT_DOUBLE_EQ(RValue_ToReal(&out.v), 2.0);
    // Object 1 has an instance, but one without hp, so the message is about the variable. The next
    // check names an instance that is destroyed, and there the message is about the missing
    // instance.
    EXPECT_EQ(ErrorOf([&] { Variable_GetFromId(1, v, ARRAY_NO_INDEX, &out.v, false, false); }),
              "Variable Get 1 (" + std::to_string(v) + ", " + std::to_string(ARRAY_NO_INDEX) + ")");
    EXPECT_EQ(ErrorOf([&] { Variable_GetFromId(100001, v, ARRAY_NO_INDEX, &out.v, false, false); }),
              "Unable to find any instance for object index '100001' name '<undefined>'");
    // Variable_GetFromTarget does not raise the error that Variable_GetFromId raised for the same
    // id; it answers false and leaves the reason in g_InstanceNotFound.
    EXPECT_FALSE(Variable_GetFromTarget(100001, v, ARRAY_NO_INDEX, &out.v, false, false));
    EXPECT_TRUE(g_InstanceNotFound);
    EXPECT_FALSE(Variable_GetFromTarget(-4, v, ARRAY_NO_INDEX, &out.v, false, false));

    // As a reference, a missing variable becomes an empty array.
    const int32_t list = Id("list");
    // The flag set to true asks for a reference. The read then writes: it creates the variable on
    // the instance as an array, so that a later element write has something to go into.
    EXPECT_TRUE(Variable_GetFromId(100002, list, ARRAY_NO_INDEX, &out.v, true, false));
    EXPECT_EQ(RValue_GetKind(b->FindOwnCell(list)), KIND_ARRAY);
}

TEST_F(VariableTest, WritesByTarget)
{
    const int32_t v = Id("hp");
    CInstance* a = Make(100001, 0);
    CInstance* b = Make(100002, 1);
    Value five(RValue_Real(5));
    // Neither instance has hp yet; the write creates it on both, whatever their object. The
    // unknown target -7 just answers false here, while reading from it raises an error.
    EXPECT_TRUE(Variable_SetOnId(TARGET_ALL, v, ARRAY_NO_INDEX, &five.v));
    EXPECT_DOUBLE_EQ(RValue_ToReal(a->FindOwnCell(v)), 5.0);
    EXPECT_DOUBLE_EQ(RValue_ToReal(b->FindOwnCell(v)), 5.0);
    EXPECT_FALSE(Variable_SetOnId(-7, v, ARRAY_NO_INDEX, &five.v));

    // An object without instances: quiet through SetOnId, reported through SetOnTarget.
    Value six(RValue_Real(6));
    const int32_t internal = Object_InternalIndex();
    EXPECT_TRUE(Variable_SetOnId(internal, v, ARRAY_NO_INDEX, &six.v));
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnTarget(internal, v, ARRAY_NO_INDEX, &six.v); }),
              "Unable to find any instance for object index '" + std::to_string(internal) + "' name '" +
                  Object_GetName(internal) + "'");
    // Index 50 is in the object range but no such object is loaded, so its name prints as (null).
    // 100099 is an instance id, and that message has no name part at all.
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnTarget(50, v, ARRAY_NO_INDEX, &six.v); }),
              "Unable to find any instance for object index '50' name '(null)'");
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnTarget(100099, v, ARRAY_NO_INDEX, &six.v); }),
              "Unable to find any instance for object index '100099'");
    EXPECT_TRUE(Variable_SetOnTarget(1, v, ARRAY_NO_INDEX, &six.v));
    EXPECT_DOUBLE_EQ(RValue_ToReal(b->FindOwnCell(v)), 6.0);
    // The target may also be a value: the number 100001 is resolved to the instance with that id,
    // so a changes and b keeps its 6.
    Value id(RValue_Real(100001));
    Variable_SetOnValue(&id.v, v, ARRAY_NO_INDEX, &six.v);
    EXPECT_DOUBLE_EQ(RValue_ToReal(a->FindOwnCell(v)), 6.0);

    EXPECT_EQ(Instance_GetFirst(0), a);
    EXPECT_EQ(Instance_GetFirst(100002), b);
    EXPECT_EQ(ErrorOf([&] { Instance_GetFirst(50); }),
              "Unable to find any instance for object index '50' name '(null)'");
}

// The recorder is called through a plain function pointer, so it leaves self and the assigned
// value in file-level variables. A call without arguments would show as -1.
QBObjectBase* s_setterSelf = nullptr;
double s_setterValue = 0;
void RecordSetter(CInstance* self, CInstance*, RValue*, int argc, RValue** args)
{
    s_setterSelf = reinterpret_cast<QBObjectBase*>(self);
    s_setterValue = argc > 0 ? RValue_ToReal(args[0]) : -1;
}

// The engine's struct setters and its by-name reads agree on a member whose name is also a
// built-in variable's (sprite_get_info's bones have "x" and "y").
TEST_F(VariableTest, AStructMemberNamedLikeABuiltinIsFoundByName)
{
    Variable_AddBuiltin("test_member_builtin", GetTest, SetTest, true);
    Value holder;
    QBObjectBase* object = VM_NewStruct(&holder.v);
    // One name is a registered built-in and the other is not. Setter and lookup must turn both
    // into the same member key; if one of them used the built-in index and the other a user id,
    // the first member would not be found.
    Struct_SetReal(object, "test_member_builtin", 4, MEMBER_PLAIN);
    Struct_SetReal(object, "test_member_plain", 5, MEMBER_PLAIN);
    for (const auto& [name, value] : {std::pair{"test_member_builtin", 4.0}, std::pair{"test_member_plain", 5.0}}) {
        const RValue* cell = object->FindMemberByName(name);
        ASSERT_NE(cell, nullptr) << name;
        EXPECT_EQ(RValue_ToReal(cell), value) << name;
    }
}

TEST_F(VariableTest, APrototypePropertySetterRunsInsteadOfAnOwnMember)
{
    const int32_t v = Id("size");
    Value protoHolder, objectHolder;
    QBObjectBase* proto = VM_NewStruct(&protoHolder.v);
    QBObjectBase* object = VM_NewStruct(&objectHolder.v);
    // The property is placed on the prototype alone. Assigning to the object must find it there,
    // call its setter with the object itself as self and create no own cell, which would hide the
    // property from later writes.
    object->SetPrototype(proto);
    *proto->GetMapSlot(v) = RValue_Object(Property_Create(nullptr, nullptr, RecordSetter));
    Value nine(RValue_Real(9));
    EXPECT_TRUE(Variable_SetOnObject(object, v, ARRAY_NO_INDEX, &nine.v));
    EXPECT_EQ(object->FindOwnCell(v), nullptr);
    EXPECT_EQ(s_setterSelf, object);
    EXPECT_DOUBLE_EQ(s_setterValue, 9.0);

    // A struct read that fails names the variable.
    Value out;
    const int32_t missing = Id("missing_member");
    // rfind with position 0 can match just at the start, so this tests the beginning of the
    // message and leaves out the description of the object behind it.
    EXPECT_EQ(ErrorOf([&] { Variable_GetFromValue(&objectHolder.v, missing, ARRAY_NO_INDEX, &out.v, false, false); })
                  .rfind("Unable to get variable missing_member from object ", 0),
              0u);
}

TEST_F(VariableTest, TargetNames)
{
    CInstance* a = Make(100001, 0);
    Value holder;
    QBObjectBase* s = VM_NewStruct(&holder.v);
    struct Case {
        const char* className;
        const char* name;
    };
    // A script constructor's prefix is cut off, so ksl_Script_Vector2 shows as Vector2; a numbered
    // anonymous struct shows as struct; other class names stay as they are.
    for (const Case& c :
         {Case{"ksl_Script_Vector2", "Vector2"}, Case{"___struct___7", "struct"}, Case{"Thing", "Thing"}}) {
        s->className = c.className;
        EXPECT_STREQ(Variable_TargetName(reinterpret_cast<CInstance*>(s), nullptr, TARGET_SELF), c.name);
    }
    EXPECT_STREQ(Variable_TargetName(a, nullptr, TARGET_SELF), "obj_a");
    EXPECT_STREQ(Variable_TargetName(nullptr, a, TARGET_OTHER), "obj_a");
    // With neither self nor other given, the id is looked up and the instance's object supplies
    // the name. The flag is cleared before the next lookup so that its true can come from nowhere
    // else.
    EXPECT_STREQ(Variable_TargetName(nullptr, nullptr, 100001), "obj_a");
    g_InstanceNotFound = false;
    EXPECT_STREQ(Variable_TargetName(nullptr, nullptr, 100050), "<unknown_object>");
    EXPECT_TRUE(g_InstanceNotFound);
}

TEST_F(VariableTest, GlobalsBySlotAndByNameShareACell)
{
    // A slot can be given out before there is a global object; reading it then answers false.
    g_GlobalObject = nullptr;
    const int32_t slot = Variable_AddGlobalName("g_test_lives");
    Value out;
    EXPECT_FALSE(Variable_GetGlobal(slot, ARRAY_NO_INDEX, &out.v, false, false));

    Value holder;
    g_GlobalObject = VM_NewStruct(&holder.v);
    Value three(RValue_Real(3));
    Variable_SetGlobal(slot, ARRAY_NO_INDEX, &three.v);
    EXPECT_EQ(Variable_GlobalCell(slot)->flags, 7u);
    EXPECT_TRUE(Variable_GetGlobal(slot, ARRAY_NO_INDEX, &out.v, false, false));
    EXPECT_DOUBLE_EQ(RValue_ToReal(&out.v), 3.0);
    // The same cell is reached by slot and, through TARGET_GLOBAL, by the id of the name. Slot
    // numbers end one below the global count, so the count itself is the first that fails.
    EXPECT_TRUE(Variable_GetFromId(TARGET_GLOBAL, Id("g_test_lives"), ARRAY_NO_INDEX, &out.v, false, false));
    EXPECT_DOUBLE_EQ(RValue_ToReal(&out.v), 3.0);
    EXPECT_FALSE(Variable_GetGlobal(Variable_GlobalCount(), ARRAY_NO_INDEX, &out.v, false, false));

    // Saved state: count, one record per slot, the flags.
    Variable_InitGlobalVarFlags();
    SaveWriter writer;
    Variable_SaveGlobals(&writer);
    // Changes the value after it was saved, so the 3 read back below can come from nowhere but the
    // saved state. Nothing may remain in the reader, which shows that loading consumes as much as
    // saving wrote.
    Value four(RValue_Real(4));
    Variable_SetGlobal(slot, ARRAY_NO_INDEX, &four.v);
    SaveReader reader(writer.Data(), writer.Size());
    EXPECT_TRUE(Variable_LoadGlobals(&reader));
    EXPECT_EQ(reader.Remaining(), 0u);
    Variable_GetGlobal(slot, ARRAY_NO_INDEX, &out.v, false, false);
    EXPECT_DOUBLE_EQ(RValue_ToReal(&out.v), 3.0);

    // Another global count.
    std::vector<uint8_t> changed(writer.Data(), writer.Data() + writer.Size());
    // The global count stands at the front of the saved state, so raising the first byte makes it
    // disagree with the running program.
    changed[0] += 1;
    SaveReader other(changed.data(), changed.size());
    EXPECT_EQ(ErrorOf([&] { Variable_LoadGlobals(&other); }), "Save game format has changed");

    // A flag count past the flag range or the bytes is refused.
    SaveWriter damaged;
    // Built to be correct up to the flag count, with the right number of globals and one record
    // for each, so the refusal can come from the count of 20000 alone.
    damaged.WriteS32(Variable_GlobalCount());
    for (int32_t s2 = 0; s2 < Variable_GlobalCount(); ++s2) {
        RValue unset = RValue_Unset();
        RValue_WriteToBuffer(&unset, &damaged);
    }
    damaged.WriteS32(20000);
    SaveReader damagedReader(damaged.Data(), damaged.Size());
    EXPECT_FALSE(Variable_LoadGlobals(&damagedReader));
}

TEST_F(VariableTest, GlobalVarFlagsAndTheScopeChain)
{
    Variable_InitGlobalVarFlags();
    // The ids lie on both sides of the edges of the flag range, plus a negative one. Ids inside it
    // read false after the reset, and ids outside it answer false as well.
    for (int32_t id : {99999, 100000, 109999, 110000, -5}) EXPECT_FALSE(Variable_IsGlobalVar(id)) << id;

    Value headHolder, outerHolder;
    QBObjectBase* head = VM_NewStruct(&headHolder.v);
    QBObjectBase* outer = VM_NewStruct(&outerHolder.v);
    head->outerScope = outer;
    g_GlobalScopeHead = head;
    const int32_t v = Id("scoped");
    Value one(RValue_Real(1));
    // The name exists in neither scope, so the write creates it on the head with flags 7.
    // outer_only below is found in the outer scope and changed there, without a new cell on the
    // head.
    Variable_SetInGlobalScope(v, ARRAY_NO_INDEX, &one.v);
    EXPECT_EQ(head->FindOwnCell(v)->flags, 7u);
    Value out;
    EXPECT_TRUE(Variable_GetInGlobalScope(v, ARRAY_NO_INDEX, &out.v));
    EXPECT_DOUBLE_EQ(RValue_ToReal(&out.v), 1.0);

    const int32_t w = Id("outer_only");
    *outer->GetMapSlot(w) = RValue_Real(2);
    Value five(RValue_Real(5));
    Variable_SetInGlobalScope(w, ARRAY_NO_INDEX, &five.v);
    EXPECT_DOUBLE_EQ(RValue_ToReal(outer->FindOwnCell(w)), 5.0);
    // Flags 0: not configurable, so the delete is refused.
    EXPECT_FALSE(Variable_DeleteInGlobalScope(w, ARRAY_NO_INDEX));
    EXPECT_TRUE(Variable_DeleteInGlobalScope(v, ARRAY_NO_INDEX));
    // A delete leaves the cell in place and marks its value as unset, so code that finds a cell
    // must still check its kind. Deleting a name that exists nowhere counts as success.
    EXPECT_EQ(RValue_GetKind(head->FindOwnCell(v)), KIND_UNSET);
    EXPECT_TRUE(Variable_DeleteInGlobalScope(Id("nowhere"), ARRAY_NO_INDEX));

    // Without another head the chain starts at the loader's global object.
    Value globalHolder;
    g_GlobalObject = VM_NewStruct(&globalHolder.v);
    g_GlobalScopeHead = nullptr;
    Value seven(RValue_Real(7));
    // The same id was deleted on the earlier head, but that chain is no longer in use, so the
    // write makes a new cell on the global object.
    Variable_SetInGlobalScope(v, ARRAY_NO_INDEX, &seven.v);
    EXPECT_DOUBLE_EQ(RValue_ToReal(g_GlobalObject->FindOwnCell(v)), 7.0);
    EXPECT_TRUE(Variable_GetInGlobalScope(v, ARRAY_NO_INDEX, &out.v));
    EXPECT_DOUBLE_EQ(RValue_ToReal(&out.v), 7.0);
}

}  // namespace
