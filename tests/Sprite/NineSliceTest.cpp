// "NineSlice" structs: their properties as scripts see them, and how a sprite keeps one alive
// for the collector.
#include <gtest/gtest.h>

#include <string>

#include "runner/Code/RefArray.h"
#include "runner/Object/WeakRef.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sprite/NineSlice.h"
#include "runner/Sprite/Sprite_NineSliceBuiltins.h"
#include "runner/Sprite/Sprite.h"
#include "runner/Variable/Variable_Names.h"
#include "tests/Code/GCTestUtil.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tests/TestSupport/RaisedMessage.h"

namespace {

// Checks nine-slice structs the way a script meets them: as properties read and written by name,
// as objects the collector may free, and through the sprite builtins. The helpers pass through the
// general functions for reading and storing values, so conversions, log lines and raised errors
// are all exercised. SetUp points the global log at the fixture's own and TearDown puts the old
// one back, which lets the tests compare the complete log text. A struct made here has to be
// rooted or attached to a sprite to survive a collection.
class NineSliceTest : public GCFixture {
protected:
    void SetUp() override
    {
        GCFixture::SetUp();
        // The prototype is kept outside the fixture, so it is dropped here and again in TearDown;
        // otherwise a test could work with one made under another test's collector.
        NineSlice_ForgetPrototype();
        Sprite_Init();
        Function_Clear();
        Sprite_AddNineSliceRows();
        m_release = g_ReleaseLog;
        g_ReleaseLog = &log;
    }
    void TearDown() override
    {
        // Has to happen before the fixture is destroyed, because the global points at its log
        // member.
        g_ReleaseLog = m_release;
        Function_Clear();
        Sprite_Init();
        GCFixture::TearDown();
        NineSlice_ForgetPrototype();
    }

    static RValue* Cell(CNineSliceData* n, const char* name)
    {
        return n->GetVarRefForWrite(Variable_GetSlotForName(name));
    }
    static Value Read(CNineSliceData* n, const char* name, int32_t index = ARRAY_NO_INDEX)
    {
        Value out;
        // The cast goes to QBObjectBase first, so the pointer reinterpreted as a CInstance is that
        // of the base part, as in Write.
        RValue_ReadElement(&out.v, Cell(n, name), reinterpret_cast<CInstance*>(static_cast<QBObjectBase*>(n)), index,
                           false, false);
        return out;
    }
    static void Write(CNineSliceData* n, const char* name, const RValue& value, int32_t index = ARRAY_NO_INDEX)
    {
        RValue_StoreWithAccessor(Cell(n, name), &value, reinterpret_cast<CInstance*>(static_cast<QBObjectBase*>(n)),
                                 index);
    }
    // The message a call raises, or "".
    template <class F>
    static std::string ErrorOf(F&& f)
    {
        return RaisedMessage(f);
    }
    static std::vector<double> Modes(const Value& v)
    {
        std::vector<double> out;
        // Anything but an array gives an empty list, so a comparison fails instead of following a
        // pointer that is not there.
        if (RValue_GetKind(&v.v) != KIND_ARRAY) return out;
        for (int32_t i = 0; i < v.v.pArray->length; ++i) out.push_back(v.v.pArray->items[i].val);
        return out;
    }
    static Value Array(std::vector<double> items)
    {
        Value v;
        RefDynamicArrayOfRValue* a = Array_Create();
        v.v.pArray = a;
        v.v.kind = KIND_ARRAY;
        // Counts the reference now held by v. The array is then grown before its items are
        // written, since they do not exist until it has that length.
        Array_AddRef(a);
        Array_Grow(a, int32_t(items.size()));
        for (size_t i = 0; i < items.size(); ++i) a->items[i] = RValue_Real(items[i]);
        return v;
    }

    CaptureConsole log;

private:
    tagIConsole* m_release = nullptr;
};

TEST_F(NineSliceTest, TileModesAreReadAndWrittenAsFive)
{
    CNineSliceData* n = new CNineSliceData();
    Root("n", n);
    EXPECT_STREQ("NineSlice", n->className);
    EXPECT_EQ(std::vector<double>(5, 0.0), Modes(Read(n, "tilemode")));

    Write(n, "tilemode", Array({0, 1, 7, 2, 3}).v);
    // Only the bad entry is replaced: 7 becomes 0, and its neighbours are stored as given.
    EXPECT_EQ(std::vector<double>({0, 1, 0, 2, 3}), Modes(Read(n, "tilemode")));
    EXPECT_EQ("Invalid mode (7) passed to tilemode property in nineslice, defaulting to stretch mode\n", log.text);

    Write(n, "tilemode", RValue_Real(4), 2);
    EXPECT_EQ(4.0, Read(n, "tilemode", 2).v.val);
    EXPECT_EQ("Array passed to tilemode property is too small - should have 5 elements",
              ErrorOf([&] { Write(n, "tilemode", Array({1, 1, 1, 1}).v); }));
    EXPECT_EQ("trying to access index 7 from an array with 5 elements", ErrorOf([&] { Read(n, "tilemode", 7); }));
    EXPECT_EQ("trying to access index 7 from an array with 5 elements",
              ErrorOf([&] { Write(n, "tilemode", RValue_Real(1), 7); }));
    EXPECT_EQ("trying to index a property which is not an array", ErrorOf([&] { Read(n, "left", 0); }));
    // Not an array: nothing happens.
    Write(n, "tilemode", RValue_Real(3));
    // The list still carries the 4 from the single-element write, so the short array, the bad
    // index and the plain number all changed nothing.
    EXPECT_EQ(std::vector<double>({0, 1, 4, 2, 3}), Modes(Read(n, "tilemode")));
}

TEST_F(NineSliceTest, EveryWriteButTheSwitchMakesTheStructDirty)
{
    CNineSliceData* n = new CNineSliceData();
    Root("n", n);
    EXPECT_TRUE(n->dirty);
    // A new struct starts out dirty, so the flag has to be cleared before a write can be seen to
    // set it or leave it alone.
    n->dirty = false;
    Write(n, "enabled", RValue_Real(1));
    EXPECT_TRUE(n->enabled);
    EXPECT_FALSE(n->dirty);
    EXPECT_EQ(1.0, Read(n, "enabled").v.val);
    for (const char* border : {"left", "top", "right", "bottom"}) {
        SCOPED_TRACE(border);
        n->dirty = false;
        // 6.7 tells truncation from rounding: it must read back as 6, not 7.
        Write(n, border, RValue_Real(6.7));
        EXPECT_TRUE(n->dirty);
        EXPECT_EQ(6.0, Read(n, border).v.val);
    }
}

TEST_F(NineSliceTest, ASpriteKeepsItsStructAliveUntilItDropsIt)
{
    CSprite* sprite = Sprite_Get(Sprite_CreateEmpty());
    CNineSliceData* n = new CNineSliceData();
    // The struct is not rooted and this watch is weak, so once attached, it is the sprite that
    // keeps it alive.
    CWeakRef* watch = Watch(n);
    sprite->SetNineSlice(n);
    ASSERT_NE(nullptr, sprite->proxy);
    GC_Collect(4);
    EXPECT_FALSE(Freed(watch));
    EXPECT_EQ(n, sprite->nineSlice);
    // Dropping the struct also drops the proxy that held it for the collector. After the next
    // collection n may no longer be dereferenced.
    sprite->SetNineSlice(nullptr);
    EXPECT_EQ(nullptr, sprite->proxy);
    GC_Collect(4);
    EXPECT_TRUE(Freed(watch));
}

}  // namespace

namespace {

Value CallRoutine(const char* name, std::vector<RValue> args)
{
    Value out;
    // An empty argument list is passed as a null pointer with a count of 0.
    CallBuiltinByName(name, &out.v, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : args.data());
    return out;
}

TEST_F(NineSliceTest, BuiltinsAttachShareAndDetach)
{
    const int32_t first = Sprite_CreateEmpty(), second = Sprite_CreateEmpty();
    // A sprite without data gets a default struct attached.
    Value got = CallRoutine("sprite_get_nineslice", {RValue_Real(first)});
    ASSERT_EQ(KIND_OBJECT, RValue_GetKind(&got.v));
    // The cast relies on the kind check above; n then serves to show that the sprites hold this
    // very struct.
    auto* n = static_cast<CNineSliceData*>(got.v.pObj);
    EXPECT_EQ(n, Sprite_Get(first)->nineSlice);
    EXPECT_FALSE(n->enabled);
    // Shared, not copied.
    EXPECT_EQ(-1.0, CallRoutine("sprite_set_nineslice", {RValue_Real(second), got.v}).v.val);
    EXPECT_EQ(n, Sprite_Get(second)->nineSlice);
    // -1 detaches, while the 3 passed below is neither -1 nor a struct and is refused with a log
    // line.
    CallRoutine("sprite_set_nineslice", {RValue_Real(second), RValue_Real(-1)});
    EXPECT_EQ(nullptr, Sprite_Get(second)->nineSlice);
    CallRoutine("sprite_set_nineslice", {RValue_Real(second), RValue_Real(3)});
    EXPECT_EQ(-1.0, CallRoutine("sprite_get_nineslice", {RValue_Real(99)}).v.val);
    // Comparing the whole log also proves that attaching, sharing and detaching with -1 wrote
    // nothing.
    EXPECT_EQ("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n"
              "Sprite id 99 not found\n",
              log.text);
    // A wrong argument count raises a script error, unlike the bad values above, which are only
    // logged.
    EXPECT_EQ("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument",
              ErrorOf([] { CallRoutine("sprite_get_nineslice", {}); }));
    EXPECT_EQ("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments",
              ErrorOf([] { CallRoutine("sprite_set_nineslice", {RValue_Real(0)}); }));
    Value made = CallRoutine("sprite_nineslice_create", {});
    ASSERT_EQ(KIND_OBJECT, RValue_GetKind(&made.v));
    EXPECT_EQ(OBJECT_KIND_NINESLICE, made.v.pObj->kind);
}

}  // namespace
