// Variables by name: the global object, instances reached by every target form, structs, and
// listing, counting and removing members.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runner/Function/Function_Variable.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Instance_Room.h"
#include "runner/Object/Object_Main.h"
#include "runner/Object/PlainStruct.h"
#include "runner/Object/StructSetters.h"
#include "runner/Base/ErrorState.h"
#include "runner/Variable/Variable_Access.h"
#include "runner/Variable/Variable_Builtin.h"
#include "runner/Variable/Variable_Global.h"
#include "tests/Function/MiscTestUtil.h"
#include "tests/Object/ObjectTestUtil.h"
#include "tests/Object/ObjtBuilder.h"

namespace {
// Drives the variable_* built-ins by name against a small controlled world: two objects, a list
// standing in for the room, a fresh struct as the global object, and a built-in table holding x,
// id, room and fps. The four accessor routines here back that table, so a test can tell a routed
// read or write from a stored member. The fixture replaces process-wide state in SetUp and puts it
// back in TearDown. Tests create targets with Make or Struct, then go through Get, Set, Exists,
// Count, Names and Remove, which end in the same by-name Call.
bool GetX(CInstance* self, int32_t, RValue* out)
{
    *out = RValue_Real(self ? self->x : -1);
    return true;
}
bool SetX(CInstance* self, int32_t, RValue* value)
{
    if (self) self->x = static_cast<float>(RValue_ToReal(value));
    return true;
}
bool GetId(CInstance* self, int32_t, RValue* out)
{
    *out = RValue_Real(self ? self->id : -1);
    return true;
}
// Backs both room and fps. It outlives a single test, so SetUp sets it back to 0.
double s_room = 0;
bool GetRoom(CInstance*, int32_t, RValue* out)
{
    *out = RValue_Real(s_room);
    return true;
}
bool SetRoom(CInstance*, int32_t, RValue* value)
{
    s_room = RValue_ToReal(value);
    return true;
}

// Sorts the names so that tests do not depend on the order in which members are listed.
std::vector<std::string> Strings(const Value& array)
{
    std::vector<std::string> out;
    // A non-array result becomes one marker string, so a test expecting an empty list fails
    // instead of mistaking it for "no names".
    if (RValue_GetKind(&array.v) != KIND_ARRAY) return {"<not an array>"};
    for (int32_t i = 0; i < array.v.pArray->length; ++i) out.push_back(RValue_GetStringOrEmpty(&array.v.pArray->items[i]));
    std::sort(out.begin(), out.end());
    return out;
}

// Instances made here are reachable only while the fixture's room list and the id map hold them,
// and the built-in table has exactly the four names added in SetUp.
class VariableBuiltinsTest : public ObjectFixture {
protected:
    void SetUp() override
    {
        delete new CInstance(0, 0, 0, -1, false);
        ObjectFixture::SetUp();
        // The old global object and built-in count must be saved before they are overwritten
        // further down; TearDown restores from these copies.
        m_global = g_GlobalObject;
        m_instanceVariables = g_InstanceVariableCount;
        ObjectTable_Init();
        InstanceSource_InstallReal();
        // obj_a and obj_b are loaded as objects 0 and 1. Tests use these numbers both to create
        // instances and as object-index targets.
        file = builder.Build({ObjtObject("obj_a"), ObjtObject("obj_b")}, 9);
        ASSERT_TRUE(Object_Load(file.data() + builder.bodyOffset, builder.bodySize, file.data(), file.size(), 9));
        // Points at a member of the fixture, so TearDown has to clear it before the list is
        // destroyed.
        g_RunRoom = &room;

        // Starts from an empty table, because the position of an entry decides whether it belongs
        // to instances or to the global object.
        Variable_FreeBuiltins();
        Variable_AddBuiltin("x", GetX, SetX, true);
        // A null setter makes the name read-only: writing id raises an error.
        Variable_AddBuiltin("id", GetId, nullptr, false);
        // Marks the boundary between the two groups. x and id are already in the table and count
        // as instance built-ins; room and fps come after this line and are global ones. Adding an
        // instance built-in below it would change its group.
        g_InstanceVariableCount = Variable_BuiltinCount();
        Variable_AddBuiltin("room", GetRoom, SetRoom, true);
        // Shares room's getter, since the tests need fps just for its missing setter.
        Variable_AddBuiltin("fps", GetRoom, nullptr, false);
        VM_NewStruct(&globalValue.v);
        // A borrowed pointer: globalValue holds the struct for as long as the test runs.
        g_GlobalObject = globalValue.v.pObj;
        s_room = 0;
    }
    void TearDown() override
    {
        g_RunRoom = nullptr;
        // Empties what Make put in, so that ids such as 100001 can be used again by the next test.
        // The map may be null, hence the guard.
        if (g_InstanceMap) g_InstanceMap->Clear(HashDeletion::Keep);
        Variable_FreeBuiltins();
        g_InstanceVariableCount = m_instanceVariables;
        g_GlobalObject = m_global;
        ArgScratch_Reset();
        ObjectFixture::TearDown();
        ObjectTable_Free();
    }
    // Enters the instance both in the id map and in the room list, so that it can be targeted by
    // id as well as by object index. Ids must differ within a test.
    CInstance* Make(int32_t id, int32_t objectIndex)
    {
        CInstance* i = new CInstance(0, 0, id, objectIndex, true);
        g_InstanceMap->Insert(id, i);
        Room_InsertByDepth(&room, i);
        return i;
    }
    // Gives a struct with no countable members: adding 60 to a new one later yields a count of
    // exactly 60.
    static Value Struct()
    {
        Value s;
        VM_NewStruct(&s.v);
        Object_InitPlain(&s.v);
        return s;
    }

    // self and other matter for the TARGET_SELF and TARGET_OTHER cases; other targets identify
    // their instance or struct themselves, so null is enough.
    Value Call(const char* name, std::vector<Value> args, CInstance* self = nullptr, CInstance* other = nullptr)
    {
        return CallBuiltin(name, std::move(args), self, other);
    }
    // One built-in serves instances, structs and the global target alike, and the tests pass all
    // three through here.
    Value Get(const Value& target, const char* name, CInstance* self = nullptr, CInstance* other = nullptr)
    {
        return Call("variable_instance_get", {target, Value(name)}, self, other);
    }
    void Set(const Value& target, const char* name, const Value& value, CInstance* self = nullptr,
             CInstance* other = nullptr)
    {
        Call("variable_instance_set", {target, Value(name), value}, self, other);
    }
    bool Exists(const Value& target, const char* name, CInstance* self = nullptr, CInstance* other = nullptr)
    {
        return NumberOfValue(Call("variable_instance_exists", {target, Value(name)}, self, other)) != 0;
    }
    // Answers -1 when the target is not found, which keeps a missing target distinct from one
    // without members.
    double Count(const Value& target) { return NumberOfValue(Call("variable_instance_names_count", {target})); }
    std::vector<std::string> Names(const Value& target)
    {
        return Strings(Call("variable_instance_get_names", {target}));
    }
    // Uses the struct form for instances too; the tests rely on it accepting both.
    void Remove(const Value& target, const char* name)
    {
        Call("variable_struct_remove", {target, Value(name)});
    }
    Value GlobalGet(const char* name) { return Call("variable_global_get", {Value(name)}); }

    MiscGroupRegistered misc;
    ObjtBuilder builder;
    std::vector<uint8_t> file;
    RoomInstanceList room;
    Value globalValue;

private:
    QBObjectBase* m_global = nullptr;
    int32_t m_instanceVariables = 0;
};

// Names fall into three groups on the global object: ordinary ones are stored as members, instance
// built-ins are ignored, and global built-ins go to their routines.
TEST_F(VariableBuiltinsTest, GlobalVariablesAndBuiltins)
{
    Call("variable_global_set", {Value("vb_score"), Real(5)});
    EXPECT_EQ(NumberOfValue(GlobalGet("vb_score")), 5);
    EXPECT_TRUE(NumberOfValue(Call("variable_global_exists", {Value("vb_score")})));
    EXPECT_FALSE(NumberOfValue(Call("variable_global_exists", {Value("vb_never")})));
    // Reading an unknown name gives undefined here and raises no error.
    EXPECT_EQ(ValueKind(GlobalGet("vb_never")), static_cast<uint32_t>(KIND_UNDEFINED));

    // An instance built-in's name is ignored on the global object.
    const uint32_t membersBefore = g_GlobalObject->members ? g_GlobalObject->members->Used() : 0;
    Call("variable_global_set", {Value("x"), Real(9)});
    // Comparing the member count shows that the write stored nothing, which a failed read alone
    // would not prove. The members table may be null, and that counts as 0.
    EXPECT_EQ(g_GlobalObject->members ? g_GlobalObject->members->Used() : 0, membersBefore);
    EXPECT_EQ(ValueKind(GlobalGet("x")), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_FALSE(NumberOfValue(Call("variable_global_exists", {Value("x")})));

    // A global built-in goes through its setter and getter.
    Call("variable_global_set", {Value("room"), Real(4)});
    EXPECT_EQ(s_room, 4);
    // Changed behind the built-in's back: reading 6 rather than the 4 written earlier proves that
    // the getter runs and no copy was kept.
    s_room = 6;
    EXPECT_EQ(NumberOfValue(GlobalGet("room")), 6);
    EXPECT_NE(ErrorOf([&] { Call("variable_global_set", {Value("fps"), Real(1)}); })
                  .find("unable to set built in variable fps"),
              std::string::npos);
    // The instance forms with the global target behave the same.
    Set(Real(TARGET_GLOBAL), "vb_level", Real(2));
    // Written through one family of functions and read through the other, so both must reach the
    // same object.
    EXPECT_EQ(NumberOfValue(GlobalGet("vb_level")), 2);
    EXPECT_EQ(NumberOfValue(Get(Real(TARGET_GLOBAL), "room")), 6);
}

TEST_F(VariableBuiltinsTest, EveryTargetFormReachesTheInstance)
{
    CInstance* a = Make(100001, 0);
    // The sole instance of object 1, so the object-index case can reach just this one.
    CInstance* b = Make(100002, 1);
    struct Case {
        const char* label;
        Value target;
        CInstance* self;
        CInstance* other;
        CInstance* reached;
    };
    const Case cases[] = {
        {"instance value", Value(RValue_Object(a)), nullptr, nullptr, a},
        {"instance id", Real(100002), nullptr, nullptr, b},
        {"object index", Real(1), nullptr, nullptr, b},
        {"self", Real(TARGET_SELF), a, b, a},
        {"other", Real(TARGET_OTHER), a, b, b},
    };
    // Gives each case its own number, 11 to 15. The cases share two instances, so a repeated
    // number could let a value left by an earlier case pass for a successful write.
    double n = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Set(c.target, "vb_hp", Real(++n), c.self, c.other);
        // Reads through the instance itself first, proving where the value landed, before the
        // target form under test is used for reading.
        EXPECT_EQ(NumberOfValue(Get(Value(RValue_Object(c.reached)), "vb_hp")), n);
        EXPECT_EQ(NumberOfValue(Get(c.target, "vb_hp", c.self, c.other)), n);
        EXPECT_TRUE(Exists(c.target, "vb_hp", c.self, c.other));
    }
    // Instance built-ins go through their routines.
    Set(Real(100001), "x", Real(32));
    EXPECT_FLOAT_EQ(a->x, 32);
    EXPECT_EQ(NumberOfValue(Get(Real(100001), "x")), 32);
    EXPECT_EQ(NumberOfValue(Get(Real(100002), "id")), 100002);
    EXPECT_FALSE(ErrorOf([&] { Set(Real(100002), "id", Real(1)); }).empty());
}

// Object 1 is loaded but has no instance here, so it counts as missing just like an unknown id or
// TARGET_NOONE.
TEST_F(VariableBuiltinsTest, MissingTargetsChangeAndAnswerNothing)
{
    for (const Value& target : {Real(999999), Real(1), Real(TARGET_NOONE)}) {
        Set(target, "vb_lost", Real(1));
        EXPECT_EQ(ValueKind(Get(target, "vb_lost")), static_cast<uint32_t>(KIND_UNDEFINED));
        EXPECT_FALSE(Exists(target, "vb_lost"));
        EXPECT_EQ(Count(target), -1);
        EXPECT_TRUE(Names(target).empty());
        // Nothing is compared afterwards; the call simply has to accept a missing target.
        Remove(target, "vb_lost");
    }
}

TEST_F(VariableBuiltinsTest, NamesCountAndRemoveOnAnInstance)
{
    CInstance* a = Make(100001, 0);
    const Value target(RValue_Object(a));
    // An instance may list names of its own from the start, so the later counts are relative to
    // this one.
    const double before = Count(target);
    for (const char* name : {"vb_alpha", "vb_beta", "vb_gamma"}) Set(target, name, Real(1));
    EXPECT_EQ(Count(target), before + 3);
    std::vector<std::string> names = Names(target);
    for (const char* name : {"vb_alpha", "vb_beta", "vb_gamma"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

    Remove(target, "vb_beta");
    EXPECT_EQ(Count(target), before + 2);
    EXPECT_FALSE(Exists(target, "vb_beta"));
    EXPECT_EQ(ValueKind(Get(target, "vb_beta")), static_cast<uint32_t>(KIND_UNDEFINED));
    names = Names(target);
    EXPECT_EQ(std::find(names.begin(), names.end(), "vb_beta"), names.end());
    // Checks that removing the middle name did not disturb one added after it.
    EXPECT_EQ(NumberOfValue(Get(target, "vb_gamma")), 1);
    // Removing a name twice, or one that was not set, leaves the count at before + 2.
    Remove(target, "vb_beta");
    Remove(target, "vb_no_such_name_at_all");
    EXPECT_EQ(Count(target), before + 2);
}

// With an object index, the answer is yes when some live instance of that object has the variable.
// Deactivated and destroyed instances are passed over, even when addressed by id.
TEST_F(VariableBuiltinsTest, ExistsSkipsInstancesThatAreNotLive)
{
    CInstance* first = Make(100001, 0);
    CInstance* second = Make(100002, 0);
    Set(Value(RValue_Object(first)), "vb_flag", Real(1));
    first->instanceFlags |= INSTANCE_DEACTIVATED;
    // second is live at this point but has no vb_flag, and first has it but is deactivated, so
    // neither counts.
    EXPECT_FALSE(Exists(Real(0), "vb_flag"));
    Set(Value(RValue_Object(second)), "vb_flag", Real(1));
    EXPECT_TRUE(Exists(Real(0), "vb_flag"));
    second->instanceFlags |= INSTANCE_DESTROYED;
    EXPECT_FALSE(Exists(Real(0), "vb_flag"));
    EXPECT_FALSE(Exists(Real(100001), "vb_flag"));
    // Clearing the flag brings the variable back into view, so deactivation hid it and did not
    // erase it.
    first->instanceFlags &= ~INSTANCE_DEACTIVATED;
    EXPECT_TRUE(Exists(Real(0), "vb_flag"));
    EXPECT_TRUE(Exists(Real(100001), "vb_flag"));
}

// The two struct setters differ in their result: the post form returns the value from before the
// write, the pre form the value just written.
TEST_F(VariableBuiltinsTest, StructsSetPreSetPostAndPrototypes)
{
    const Value s = Struct();
    Value old = Call("variable_struct_set_post", {s, Value("vb_n"), Real(1)});
    // The first write had no old value, and that is reported as unset, not as the undefined a
    // failed read gives.
    EXPECT_EQ(RValue_GetKind(&old.v), static_cast<uint32_t>(KIND_UNSET));
    old = Call("variable_struct_set_post", {s, Value("vb_n"), Real(2)});
    EXPECT_EQ(NumberOfValue(old), 1);
    Value written = Call("variable_struct_set_pre", {s, Value("vb_n"), Value("three")});
    EXPECT_EQ(std::string(RValue_GetStringOrEmpty(&written.v)), "three");
    EXPECT_EQ(TextOfValue(Get(s, "vb_n")), "three");

    // A struct's member named like an instance built-in is an ordinary member.
    const Value point = Struct();
    Set(point, "x", Real(3));
    EXPECT_EQ(NumberOfValue(Get(point, "x")), 3);
    EXPECT_TRUE(Exists(point, "x"));
    // Asks the object directly, bypassing the built-in functions, to confirm that x really is
    // stored as a member.
    EXPECT_TRUE(Variable_ObjectHas(point.v.pObj, "x"));
    EXPECT_EQ(Names(point), std::vector<std::string>{"x"});

    // Members of the prototype are read and found; writes stay on the struct itself.
    const Value proto = Struct();
    Set(proto, "vb_shared", Real(7));
    point.v.pObj->SetPrototype(proto.v.pObj);
    EXPECT_TRUE(Exists(point, "vb_shared"));
    EXPECT_EQ(NumberOfValue(Get(point, "vb_shared")), 7);
    // Creates a member on point that hides the prototype's: proto keeps 7 while point now reads 8.
    Set(point, "vb_shared", Real(8));
    EXPECT_EQ(NumberOfValue(Get(proto, "vb_shared")), 7);
    EXPECT_EQ(NumberOfValue(Get(point, "vb_shared")), 8);
}

// Removes every third of 60 members, 20 in total, then looks up each name, since a removal that
// broke the lookup of a neighbouring entry might not show in the count.
TEST_F(VariableBuiltinsTest, RemovingKeepsEveryOtherMemberReachable)
{
    const Value s = Struct();
    std::vector<std::string> all, kept;
    for (int i = 0; i < 60; ++i) {
        all.push_back("vb_m" + std::to_string(i));
        Set(s, all.back().c_str(), Real(i));
    }
    EXPECT_EQ(Count(s), 60);
    for (int i = 0; i < 60; ++i) {
        if (i % 3 == 0) Remove(s, all[i].c_str());
        else kept.push_back(all[i]);
    }
    EXPECT_EQ(Count(s), 40);
    // Names returns text order, where vb_m10 comes before vb_m2, while kept was filled in number
    // order.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Names(s), kept);
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(all[i]);
        if (i % 3 == 0) {
            EXPECT_FALSE(Exists(s, all[i].c_str()));
        } else {
            EXPECT_EQ(NumberOfValue(Get(s, all[i].c_str())), i);
        }
    }
}
}  // namespace
