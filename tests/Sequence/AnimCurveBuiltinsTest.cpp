// The animcurve_* built-ins over the curve table: curve arguments as objects and ids, channels by
// index and name, evaluation, and the errors of each.
#include <cstring>
#include <string>
#include <vector>

#include "runner/Platform/MemoryManager.h"
#include "runner/Run/StartUp.h"
#include "runner/Sequence/AnimCurve.h"
#include "tests/ksl/KslTestUtil.h"

using ksl::Value;

namespace {

// Fixture for calling the animcurve_* built-ins by name. Curves made in a test live in the global
// curve table, so tests rely on it being empty at their start: the first curve then gets id 0 and
// the second id 1.
class AnimCurveBuiltins : public ksltest::KslGame {
protected:
    void SetUp() override
    {
        // The shared prototypes must outlast the fixture's deletions: forgotten if another
        // test's left them dangling, then made before the fixture notes the object table.
        Runner_ForgetCachedPrototypes();
        delete new CAnimCurve();
        delete new CAnimCurveChannel();
        delete new CCurvePoint();
        KslGame::SetUp();
    }
    void TearDown() override
    {
        // Curves left in the global table would shift the ids the next test expects, so they go
        // before the base fixture tears down.
        AnimCurve_FreeAll();
        KslGame::TearDown();
    }

    static Value Call(const char* name, std::vector<Value> args) { return ksltest::CallBuiltin(name, std::move(args)); }
    // Gives the error text of a call, or an empty string when it raises none. The call really
    // runs, so Error("animcurve_destroy", ...) on a valid id also destroys the curve.
    static std::string Error(const char* name, std::vector<Value> args)
    {
        return ksltest::BuiltinError(name, std::move(args));
    }
    static Value Obj(QBObjectBase* object) { return Value::Object(object); }

    // A curve with channels of the given names ("" unnamed, null a null slot); channel "x" of
    // the first name runs linearly from (0, 0) to (1, 10).
    static CAnimCurve* CurveWith(std::vector<const char*> names)
    {
        // Creating through the table gives the curve an id, which is what lets tests pass it
        // either as an object or as a number.
        CAnimCurve* curve = AnimCurve_Create();
        curve->channelCount = int32_t(names.size());
        curve->channels = static_cast<CAnimCurveChannel**>(MEM_ALLOC(names.size() * sizeof(CAnimCurveChannel*)));
        for (size_t i = 0; i < names.size(); ++i) {
            if (!names[i]) {
                // The null slot still counts as a channel, so later channels keep the index their
                // name has in the list.
                curve->channels[i] = nullptr;
                continue;
            }
            auto* channel = new CAnimCurveChannel();
            if (*names[i]) {
                // One byte more than the length, since the copy below takes the terminating zero
                // with it.
                channel->name = static_cast<char*>(MEM_ALLOC(std::strlen(names[i]) + 1));
                std::memcpy(channel->name, names[i], std::strlen(names[i]) + 1);
            }
            // The count has to be set first: it makes room for the point pointers that the loop
            // fills in.
            AnimCurveChannel_SetPointCount(channel, 2);
            for (int p = 0; p < 2; ++p) {
                channel->points[p] = new CCurvePoint();
                // Point 0 becomes (0, 0) and point 1 becomes (1, 10), so a key k between them
                // evaluates to 10 * k.
                channel->points[p]->posx = float(p);
                channel->points[p]->value = float(10 * p);
            }
            curve->channels[i] = channel;
        }
        return curve;
    }
};

TEST_F(AnimCurveBuiltins, ChannelsByIndexAndNameAndTheirValues)
{
    // Index 0 is unnamed, 1 and 3 share the name "x", and 2 is a null slot. The look-up by name
    // has to pass over the unnamed and null channels without tripping on them.
    CAnimCurve* curve = CurveWith({"", "x", nullptr, "x"});
    const double id = curve->id;
    EXPECT_EQ(Call("animcurve_get", {id}).v.pObj, curve);
    EXPECT_EQ(Call("animcurve_get", {Obj(curve)}).v.pObj, curve);
    Value x = Call("animcurve_get_channel", {id, "x"});
    EXPECT_EQ(x.v.pObj, curve->channels[1]) << "a shared name gives the first";
    // The second "x" can only be reached by its index, as the name stops at channel 1.
    EXPECT_EQ(Call("animcurve_get_channel", {Obj(curve), 3}).v.pObj, curve->channels[3]);
    // A name that matches nothing answers -1 without an error, unlike an index out of range, which
    // is an error in the table below.
    EXPECT_EQ(Call("animcurve_get_channel", {id, "y"}).real(), -1.0);
    EXPECT_EQ(Call("animcurve_get_channel_index", {id, "x"}).real(), 1.0);
    EXPECT_EQ(Call("animcurve_get_channel_index", {id, "y"}).real(), -1.0);
    // A quarter of the way from 0 to 10 gives 2.5.
    EXPECT_DOUBLE_EQ(Call("animcurve_channel_evaluate", {x, 0.25}).real(), 2.5);

    // One failing call and the whole message it must raise.
    struct Case {
        const char* name;
        std::vector<Value> args;
        const char* error;
    };
    // The curve is the only one in the table, so id + 1 names none. With four channels, index 4 is
    // the first past the end, while index 2 is in range but holds null, which has its own message.
    // The evaluate messages spell the function animcurvechannel_evaluate, not as the built-in is
    // called, and are compared as they stand.
    const Case cases[] = {
        {"animcurve_get", {}, "animcurve_get() - requires a curve ID"},
        {"animcurve_get", {id + 1}, "animcurve_get() - specified curve not valid"},
        {"animcurve_get_channel", {id}, "animcurve_get_channel() - wrong number of arguments"},
        {"animcurve_get_channel", {id, 4}, "animcurve_get_channel() - specified channel index out of range"},
        {"animcurve_get_channel", {id, -1}, "animcurve_get_channel() - specified channel index out of range"},
        {"animcurve_get_channel", {id, 2}, "animcurve_get_channel() - specified channel is invalid"},
        {"animcurve_get_channel", {x, 0},
         "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)"},
        {"animcurve_get_channel_index", {id}, "animcurve_get_channel_index() - wrong number of arguments"},
        {"animcurve_get_channel_index", {id + 1, "x"}, "animcurve_get_channel_index() - specified curve not valid"},
        {"animcurve_get_channel_index", {id, 1}, "animcurve_get_channel_index() - channel name must be a string"},
        {"animcurve_channel_evaluate", {x}, "animcurvechannel_evaluate() - wrong number of arguments"},
        {"animcurve_channel_evaluate", {Obj(curve), 0.5},
         "animcurvechannel_evaluate() - first parameter is not valid animation curve channel"},
        {"animcurve_destroy", {}, "animcurve_destroy() - requires a curve ID or object"},
        {"animcurve_destroy", {id + 1}, "animcurve_destroy() - specified curve not valid"},
        {"animcurve_exists", {}, "animcurve_exists() - requires an animcurve ID or struct"},
    };
    for (const Case& c : cases) EXPECT_EQ(Error(c.name, c.args), c.error) << c.name;
}

TEST_F(AnimCurveBuiltins, DestroyedAndLoadedCurves)
{
    // Takes slot 0 and keeps it for the whole test, which is why the next curve is expected to get
    // id 1.
    CAnimCurve* loaded = CurveWith({"x"});
    // This mark alone makes the curve count as one from the data file, which animcurve_destroy
    // refuses to delete.
    loaded->fromDataFile = 1;
    EXPECT_EQ(Error("animcurve_destroy", {double(loaded->id)}), "animcurve_destroy() - can't delete a curve created in the IDE");
    // The refusal must leave the curve in the table, not just report the error.
    EXPECT_EQ(AnimCurve_Get(loaded->id), loaded);

    Value made = Call("animcurve_create", {});
    ASSERT_EQ(RValue_GetKind(&made.v), KIND_OBJECT);
    auto* curve = static_cast<CAnimCurve*>(made.v.pObj);
    const double id = curve->id;
    EXPECT_EQ(id, 1.0);
    EXPECT_EQ(Call("animcurve_exists", {made}).real(), 1.0);
    EXPECT_EQ(Call("animcurve_exists", {id}).real(), 1.0);
    // The id of a destroyed curve is silent for the channel look-up and an error for the get.
    EXPECT_EQ(Error("animcurve_destroy", {id}), "");
    // The destroy ran inside the Error call above, so the id no longer names a curve.
    EXPECT_EQ(Call("animcurve_exists", {id}).real(), 0.0);
    // The look-up is made twice because one helper shows that no error is raised and the other
    // that the answer is -1.
    EXPECT_EQ(Error("animcurve_get_channel", {id, 0}), "");
    EXPECT_EQ(Call("animcurve_get_channel", {id, 0}).real(), -1.0);
    EXPECT_EQ(Error("animcurve_get", {id}), "animcurve_get() - specified curve not valid");

    std::vector<double> ids;
    // Slot 0 is still held by the loaded curve, so the first new curve reuses the freed slot 1 and
    // the next two take 2 and 3.
    for (int i = 0; i < 3; ++i) ids.push_back(static_cast<CAnimCurve*>(Call("animcurve_create", {}).v.pObj)->id);
    EXPECT_EQ(ids, (std::vector<double>{1, 2, 3})) << "the freed slot is taken first";
}

TEST_F(AnimCurveBuiltins, NewChannelsAndPointsAreLooseObjects)
{
    Value channel = Call("animcurve_channel_new", {});
    Value point = Call("animcurve_point_new", {});
    ASSERT_EQ(RValue_GetKind(&channel.v), KIND_OBJECT);
    EXPECT_EQ(channel.v.pObj->kind, OBJECT_KIND_ANIMCURVE_CHANNEL);
    EXPECT_EQ(point.v.pObj->kind, OBJECT_KIND_CURVE_POINT);
    // The new channel has been given no points, and evaluating it gives 0 instead of an error.
    EXPECT_DOUBLE_EQ(Call("animcurve_channel_evaluate", {channel, 0.5}).real(), 0.0);
}

}  // namespace
