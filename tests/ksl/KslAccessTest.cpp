// Member and element access where the direct paths hand over to the ordinary ones: arrays at
// copy-on-write, at growth and when immutable; members on the prototype, never set, or
// properties; compound assignments on numbers and on other kinds.
#include <cstdio>
#include <string>

#include "game/ksl/ArrayOf.h"
#include "runner/Object/Property.h"
#include "tests/ksl/KslTestUtil.h"

using ksl::Value;

KSL_VAR(access_list)
KSL_VAR(access_x)

KSL_SCRIPT(access_call_x) { return ksl::callMember(c, c.arg(0), v::access_x, c.arg(1)); }
KSL_SCRIPT(access_own) { return "own " + Value(c.arg(0)).str(); }
KSL_SCRIPT(access_inherited) { return "inherited " + Value(c.arg(0)).str(); }
// Replaces itself in the member it was called through, then answers.
KSL_SCRIPT(access_replacing)
{
    c.self()[v::access_x] = 7;
    return "replaced " + Value(c.arg(0)).str();
}

namespace {
using ksltest::ErrorOf;

// The running array owner of these tests, and another one.
constexpr int64_t kMe = 0x1000;
constexpr int64_t kOther = 0x2000;

int s_setterCalls = 0;
double s_setterValue = 0;
void RecordSetter(CInstance*, CInstance*, RValue*, int, RValue** args)
{
    ++s_setterCalls;
    s_setterValue = RValue_ToReal(args[0]);
}
void AnswerGetter(CInstance*, CInstance*, RValue* result, int, RValue**) { *result = RValue_Real(42); }
void AnswerInherited(CInstance*, CInstance*, RValue* result, int, RValue**)
{
    VM_MakeMethod(result, ksl_Script_access_inherited, nullptr);
}

RValue MethodOf(ScriptRoutine routine)
{
    RValue method = RValue_Undefined();
    VM_MakeMethod(&method, routine, nullptr);
    return method;
}

// [1, 2, 3] under the owner, with storage for `room` more elements that hold leftovers (-1), as
// storage past the length may.
Value Numbers(int64_t owner, int room)
{
    RefDynamicArrayOfRValue* a = Array_Create();
    Array_Grow(a, 3 + room);
    a->length = 3;
    for (int i = 0; i < 3 + room; ++i) a->items[i] = RValue_Real(i < 3 ? i + 1 : -1);
    a->owner = owner;
    RValue v = RValue_Undefined();
    v.kind = KIND_ARRAY;
    v.pArray = a;
    return Value::Adopt(v);
}

std::string AddressOf(const void* object)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", object);
    return text;
}

class KslAccess : public ksltest::KslGame {
protected:
    void SetUp() override
    {
        KslGame::SetUp();
        g_CurrentArrayOwner = kMe;
        s_setterCalls = 0;
    }
};

enum class Op { Assign, Add };

// Each case runs on an array held in a local value and on one held in a struct member.
TEST_F(KslAccess, ElementWritesFollowCopyOnWriteAndGrowth)
{
    const struct {
        const char* what;
        int64_t owner;
        bool shared;  // a second value holds the array too
        int room;
        bool immutable;
        Op op;
        int index;
        Value value;
        const char* written;
        const char* error;
        bool samePlace;  // the holder still holds the array it had
        int64_t ownerAfter;
    } cases[] = {
        {"own array", kMe, false, 0, false, Op::Assign, 1, 9, "[ 1,9,3 ]", "", true, kMe},
        {"own array held twice: both see it", kMe, true, 0, false, Op::Assign, 1, 9, "[ 1,9,3 ]", "", true, kMe},
        {"another owner's array held twice: copied", kOther, true, 0, false, Op::Assign, 1, 9, "[ 1,9,3 ]", "", false,
         kMe},
        {"another owner's array held once", kOther, false, 0, false, Op::Assign, 1, 9, "[ 1,9,3 ]", "", true, kOther},
        {"no owner, held twice: copied", 0, true, 0, false, Op::Assign, 1, 9, "[ 1,9,3 ]", "", false, kMe},
        {"no owner, held once: takes the running one", 0, false, 0, false, Op::Assign, 1, 9, "[ 1,9,3 ]", "", true,
         kMe},
        {"next element with room", kMe, false, 1, false, Op::Assign, 3, 9, "[ 1,2,3,9 ]", "", true, kMe},
        {"next element without room", kMe, false, 0, false, Op::Assign, 3, 9, "[ 1,2,3,9 ]", "", true, kMe},
        {"past the next element: zeros between", kMe, false, 4, false, Op::Assign, 5, 9, "[ 1,2,3,0,0,9 ]", "", true,
         kMe},
        {"negative index: nothing written", kMe, false, 0, false, Op::Assign, -1, 9, "[ 1,2,3 ]", "", true, kMe},
        {"immutable", kMe, false, 0, true, Op::Assign, 1, 9, "[ 1,2,3 ]", "Unable to write to immutable array", true,
         kMe},
        {"a string", kMe, false, 0, false, Op::Assign, 1, "s", "[ 1,\"s\",3 ]", "", true, kMe},
        {"+= own number", kMe, false, 0, false, Op::Add, 1, 5, "[ 1,7,3 ]", "", true, kMe},
        {"+= another owner's array held twice: copied", kOther, true, 0, false, Op::Add, 1, 5, "[ 1,7,3 ]", "", false,
         kMe},
        {"+= no owner, held once: the owner stays unset", 0, false, 0, false, Op::Add, 1, 5, "[ 1,7,3 ]", "", true, 0},
        {"+= past the end grows", kMe, false, 1, false, Op::Add, 4, 5, "[ 1,2,3,0,5 ]", "", true, kMe},
        {"+= an int64", kMe, false, 0, false, Op::Add, 1, Value::Int64(5), "[ 1,7,3 ]", "", true, kMe},
        {"+= immutable", kMe, false, 0, true, Op::Add, 1, 5, "[ 1,2,3 ]", "Unable to write to immutable array", true,
         kMe},
    };
    QBObjectBase* holder = NewStruct();
    const ksl::ObjectRef members(holder);
    // A number is written as a Value and as the number itself (a = 9), which takes its own way in.
    for (int form = 0; form < 4; ++form) {
        const bool inMember = (form & 1) != 0, literal = (form & 2) != 0;
        for (const auto& k : cases) {
            if (literal && (k.op != Op::Assign || k.value.kind() != KIND_NUMBER)) continue;
            SCOPED_TRACE(std::string(k.what) + (inMember ? ", in a member" : ", in a local") +
                         (literal ? ", a number" : ""));
            Value list = Numbers(k.owner, k.room);
            RefDynamicArrayOfRValue* before = list.v.pArray;
            if (k.immutable) before->arrayFlags |= ARRAY_FLAG_IMMUTABLE;
            Value other;
            if (k.shared) other = list;
            RValue* cell = &list.v;
            if (inMember) {
                cell = holder->GetVarRefForWrite(v::access_list.id());
                RValue_Free(cell);
                *cell = list.Release();
            }
            before->owner = k.owner;  // taking a second holder gave it the running owner
            EXPECT_EQ(ErrorOf([&] {
                          if (literal && inMember) members[v::access_list][k.index] = k.value.real();
                          if (literal && !inMember) list[k.index] = k.value.real();
                          if (literal) return;
                          if (inMember && k.op == Op::Assign) members[v::access_list][k.index] = k.value;
                          if (inMember && k.op == Op::Add) members[v::access_list][k.index] += k.value;
                          if (!inMember && k.op == Op::Assign) list[k.index] = k.value;
                          if (!inMember && k.op == Op::Add) list[k.index] += k.value;
                      }),
                      k.error);
            EXPECT_EQ(cell->pArray == before, k.samePlace);
            EXPECT_EQ(cell->pArray->owner, k.ownerAfter);
            EXPECT_EQ(Value::Copy(*cell).str(), k.written);
            if (k.shared) {
                EXPECT_EQ(other.str(), k.samePlace ? k.written : "[ 1,2,3 ]");
            }
        }
    }
}

TEST_F(KslAccess, ElementReadsAndPropertyElements)
{
    QBObjectBase* holder = NewStruct();
    Value list = Numbers(0, 0);
    list[2] = Value::Object(Property_Create(holder, AnswerGetter, RecordSetter));
    // A read in bounds gives an array without owner the running one, as the checked read does.
    list.v.pArray->owner = 0;
    EXPECT_EQ(list[0].real(), 1.0);
    EXPECT_EQ(list.v.pArray->owner, kMe);
    EXPECT_EQ(ErrorOf([&] { Value read = list[3]; }), "index out of bounds request 3 maximum size is 3");
    EXPECT_EQ(ErrorOf([&] { Value read = list[-1]; }), "index out of bounds request -1 maximum size is 3");

    // A property element takes writes through its setter and stays in place.
    list[2] = 7;
    EXPECT_EQ(s_setterCalls, 1);
    EXPECT_EQ(s_setterValue, 7.0);
    EXPECT_TRUE(RValue_IsProperty(&list.v.pArray->items[2]));
}

// A list made at once takes its values over: references move in (none added, none released),
// the values are left undefined, and the list is the running owner's.
TEST_F(KslAccess, ArrayOfTakesItsValuesOver)
{
    Value inner = Numbers(0, 0);
    RefDynamicArrayOfRValue* innerArray = inner.v.pArray;
    Value text = "s";
    RefCountedString* record = text.v.pString;
    const int32_t innerCount = innerArray->refCount, textCount = record->refCount;
    Value values[] = {1, Value::Int64(5), text, inner, Value()};
    text = Value();
    inner = Value();
    const Value list = ksl::ArrayOf(values, 5);
    EXPECT_EQ(list.str(), "[ 1,5,\"s\",[ 1,2,3 ],undefined ]");
    EXPECT_EQ(list.v.pArray->owner, kMe);
    EXPECT_EQ(list.v.pArray->items[3].pArray, innerArray);
    EXPECT_EQ(innerArray->refCount, innerCount);
    EXPECT_EQ(int32_t(record->refCount), textCount);
    for (const Value& taken : values) EXPECT_TRUE(taken.isUndefined());
    EXPECT_EQ(ksl::ArrayOf(nullptr, 0).str(), "[  ]");
}

TEST_F(KslAccess, ArrayOfInt64HoldsEachNumberAsAnInteger)
{
    const int64_t numbers[] = {0, -1, int64_t(1) << 40};
    const Value list = ksl::ArrayOfInt64(numbers, 3);
    ASSERT_EQ(list.v.pArray->length, 3);
    EXPECT_EQ(list.v.pArray->owner, kMe);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(RValue_GetKind(&list.v.pArray->items[k]), KIND_INT64) << k;
        EXPECT_EQ(list.v.pArray->items[k].v64, numbers[k]) << k;
    }
    EXPECT_EQ(ksl::ArrayOfInt64(nullptr, 0).str(), "[  ]");
}

// The states a member can be in, each read, written and added to through the layer.
TEST_F(KslAccess, MembersReadWriteAndAdd)
{
    using SetUpFn = void (*)(QBObjectBase* object, QBObjectBase* prototype, int32_t id);
    const struct {
        const char* what;
        SetUpFn setUp;
        const char* read;      // the value read; null: the read raises the unset error
        const char* added;     // the member after += 1; null: += raises addError
        const char* addError;  // null: the unset error
        bool setterRuns;       // a write of 5 goes to a setter instead of the member
    } cases[] = {
        {"own number", [](QBObjectBase* o, QBObjectBase*, int32_t id) { *o->GetVarRefForWrite(id) = RValue_Real(2); },
         "2", "3", nullptr, false},
        {"own int32", [](QBObjectBase* o, QBObjectBase*, int32_t id) { *o->GetVarRefForWrite(id) = RValue_Int32(2); },
         "2", "3", nullptr, false},
        {"own string",
         [](QBObjectBase* o, QBObjectBase*, int32_t id) { RValue_InitString(o->GetVarRefForWrite(id), "ab"); }, "ab",
         nullptr, "unable to add a number to string", false},
        {"own cell never set", [](QBObjectBase* o, QBObjectBase*, int32_t id) { o->GetVarRefForRead(id); }, nullptr,
         nullptr, nullptr, false},
        {"no member", [](QBObjectBase*, QBObjectBase*, int32_t) {}, nullptr, nullptr, nullptr, false},
        {"only on the prototype",
         [](QBObjectBase*, QBObjectBase* p, int32_t id) { *p->GetVarRefForWrite(id) = RValue_Real(2); }, "2", "3",
         nullptr, false},
        {"a property",
         [](QBObjectBase* o, QBObjectBase*, int32_t id) {
             *o->GetVarRefForWrite(id) = RValue_Object(Property_Create(nullptr, AnswerGetter, RecordSetter));
         },
         "42", nullptr, nullptr, true},
    };
    const int32_t id = v::access_x.id();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh object, with its prototype, for each operation.
        auto make = [&] {
            QBObjectBase* object = NewStruct();
            object->SetPrototype(NewStruct());
            k.setUp(object, object->prototype, id);
            return object;
        };
        auto unsetError = [](QBObjectBase* object) {
            return "Unable to get variable access_x from object " + AddressOf(object) + "\n";
        };

        QBObjectBase* object = make();
        std::string read;
        EXPECT_EQ(ErrorOf([&] { read = static_cast<Value>(ksl::ObjectRef{object}[v::access_x]).str(); }),
                  k.read ? "" : unsetError(object));
        if (k.read) {
            EXPECT_EQ(read, k.read);
        }

        object = make();
        s_setterCalls = 0;
        ksl::ObjectRef{object}[v::access_x] = 5;
        EXPECT_EQ(s_setterCalls, k.setterRuns ? 1 : 0);
        if (!k.setterRuns) {
            EXPECT_EQ(Value::Copy(*object->FindOwnCell(id)).str(), "5");
        }
        if (const RValue* inherited = object->prototype->FindOwnCell(id)) {
            EXPECT_EQ(RValue_ToReal(inherited), 2.0) << "the prototype is not written";
        }

        if (k.setterRuns) continue;
        object = make();
        const std::string error = ErrorOf([&] { ksl::ObjectRef{object}[v::access_x] += 1; });
        EXPECT_EQ(error, k.added ? "" : k.addError ? k.addError : unsetError(object));
        if (k.added) {
            EXPECT_EQ(Value::Copy(*object->FindOwnCell(id)).str(), k.added);
        }
    }
}

// A plain value written over a member that holds a string, an array or a struct replaces it
// and drops the member's reference to what it held, whether written as a value or a number.
TEST_F(KslAccess, PlainWritesReplaceCountedAndObjectMembers)
{
    enum class Held { Array, String, Struct };
    const int32_t id = v::access_x.id();
    for (const bool literal : {false, true}) {
        for (const Held held : {Held::Array, Held::String, Held::Struct}) {
            SCOPED_TRACE(std::to_string(int(held)) + (literal ? ", a number" : ", a value"));
            QBObjectBase* object = NewStruct();
            const Value kept = held == Held::Array    ? Numbers(kMe, 0)
                               : held == Held::String ? Value("ab")
                                                      : Value::Object(NewStruct());
            auto references = [&]() -> int32_t {
                if (held == Held::Array) return kept.v.pArray->refCount;
                if (held == Held::String) return kept.v.pString->refCount.load();
                return 0;
            };
            const int32_t alone = references();
            ksl::MemberRef member = ksl::ObjectRef{object}[v::access_x];
            member = kept;
            ASSERT_EQ(references(), held == Held::Struct ? 0 : alone + 1);
            if (literal)
                member = 5;
            else
                member = Value(5);
            EXPECT_EQ(Value::Copy(*object->FindOwnCell(id)).str(), "5");
            EXPECT_EQ(references(), alone);
        }
    }
}

// A method call finds its method as a read of the member would, in every state the member can
// be in, and runs it with the object as self.
TEST_F(KslAccess, MethodCallsFindTheMethodAsAReadWould)
{
    using SetUpFn = void (*)(QBObjectBase* object, QBObjectBase* prototype, int32_t id);
    const struct {
        const char* what;
        SetUpFn setUp;
        const char* answer;  // null: the call raises the unset error
        const char* after;   // the object's own member after the call ("method": a callable); null: unchecked
    } cases[] = {
        {"own method",
         [](QBObjectBase* o, QBObjectBase*, int32_t id) { *o->GetVarRefForWrite(id) = MethodOf(ksl_Script_access_own); },
         "own 3", "method"},
        {"only on the prototype",
         [](QBObjectBase*, QBObjectBase* p, int32_t id) {
             *p->GetVarRefForWrite(id) = MethodOf(ksl_Script_access_inherited);
         },
         "inherited 3", nullptr},
        {"own one before the prototype's",
         [](QBObjectBase* o, QBObjectBase* p, int32_t id) {
             *p->GetVarRefForWrite(id) = MethodOf(ksl_Script_access_inherited);
             *o->GetVarRefForWrite(id) = MethodOf(ksl_Script_access_own);
         },
         "own 3", "method"},
        {"a property answering a method",
         [](QBObjectBase* o, QBObjectBase*, int32_t id) {
             *o->GetVarRefForWrite(id) = RValue_Object(Property_Create(nullptr, AnswerInherited, RecordSetter));
         },
         "inherited 3", nullptr},
        {"replaced by its own call",
         [](QBObjectBase* o, QBObjectBase*, int32_t id) {
             *o->GetVarRefForWrite(id) = MethodOf(ksl_Script_access_replacing);
         },
         "replaced 3", "7"},
        {"own cell never set", [](QBObjectBase* o, QBObjectBase*, int32_t id) { o->GetVarRefForRead(id); }, nullptr,
         nullptr},
        {"no member", [](QBObjectBase*, QBObjectBase*, int32_t) {}, nullptr, nullptr},
    };
    const int32_t id = v::access_x.id();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        QBObjectBase* object = NewStruct();
        object->SetPrototype(NewStruct());
        k.setUp(object, object->prototype, id);
        CInstance* caller = reinterpret_cast<CInstance*>(NewStruct());
        std::string answer;
        const std::string error = ErrorOf(
            [&] { answer = Run(ksl_Script_access_call_x, caller, Value::Object(object), 3).str(); });
        if (!k.answer) {
            EXPECT_EQ(error, "Unable to get variable access_x from object " + AddressOf(object) + "\n");
            continue;
        }
        EXPECT_EQ(error, "");
        EXPECT_EQ(answer, k.answer);
        const RValue* own = object->FindOwnCell(id);
        if (k.after && std::string(k.after) == "method") {
            EXPECT_TRUE(own && JS_IsCallable(own));
        } else if (k.after) {
            EXPECT_EQ(own ? Value::Copy(*own).str() : "none", k.after);
        }
    }
}
}  // namespace
