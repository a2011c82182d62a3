// A time line's moment table as scripts change it: sorted insertion of script moments, their
// replacement and removal, and the handlers these drop.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "runner/Object/Object_Class.h"
#include "runner/TimeLine/TimeLine.h"

namespace {

// (time, script id or -1 for a handler) in moment order.
std::vector<std::pair<int32_t, int32_t>> Moments(const CTimeLine& line)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t i = 0; i < line.GetCount(); ++i) {
        int32_t script = -1;
        if (!line.GetScript(i, &script)) {
            EXPECT_NE(line.GetEvent(i), nullptr) << "moment " << i;
        }
        out.emplace_back(line.GetTime(i), script);
    }
    return out;
}

using M = std::vector<std::pair<int32_t, int32_t>>;

TEST(TimeLineMoments, ScriptMomentsGoToTheirSortedPlaceAndReplaceByTime)
{
    CTimeLine line;
    line.AddScriptMoment(30, 100003);
    line.AddScriptMoment(10, 100001);
    line.AddScriptMoment(20, 100002);
    EXPECT_EQ(Moments(line), (M{{10, 100001}, {20, 100002}, {30, 100003}}));
    EXPECT_EQ(line.FindMoment(20), 1);
    EXPECT_EQ(line.FindMoment(15), -1);
    // A second script at a taken time is refused by the insertion and taken by the setter.
    line.AddScriptMoment(20, 100009);
    EXPECT_EQ(Moments(line), (M{{10, 100001}, {20, 100002}, {30, 100003}}));
    line.SetMomentScript(20, 100009);
    line.SetMomentScript(25, 100008);
    EXPECT_EQ(Moments(line), (M{{10, 100001}, {20, 100009}, {30, 100003}}));
    EXPECT_EQ(line.GetSlot(1), (intptr_t(100009) << 1) | 1);
    EXPECT_EQ(line.GetEvent(1), nullptr) << "a script moment has no handler";

    line.ClearMoment(15);
    EXPECT_EQ(Moments(line), (M{{10, 100001}, {20, 100009}, {30, 100003}}));
    line.ClearMoment(20);
    EXPECT_EQ(Moments(line), (M{{10, 100001}, {30, 100003}}));
    line.ClearMoment(10);
    line.ClearMoment(30);
    EXPECT_EQ(line.GetCount(), 0);
    line.ClearMoment(30);
    line.AddScriptMoment(5, 100004);
    EXPECT_EQ(Moments(line), (M{{5, 100004}}));
}

// Handlers belong to the time line: replaced, cleared or left at the end, each is deleted once
// (the leak checker and ASan see a fault).
TEST(TimeLineMoments, HandlersAreDeletedWhenReplacedClearedOrLeft)
{
    CTimeLine line;
    for (int32_t time : {0, 10, 20, 30}) ASSERT_TRUE(line.AppendMoment(time, new CObjectEvent{nullptr, 0}));
    line.SetMomentScript(10, 100001);
    line.ClearMoment(20);
    line.AddScriptMoment(25, 100002);
    EXPECT_EQ(Moments(line), (M{{0, -1}, {10, 100001}, {25, 100002}, {30, -1}}));
    line.Clear();
    EXPECT_EQ(line.GetCount(), 0);
    EXPECT_EQ(line.GetSlot(0), 0);
    ASSERT_TRUE(line.AppendMoment(1, new CObjectEvent{nullptr, 0}));
    line.AddScriptMoment(0, 100001);
    EXPECT_EQ(Moments(line), (M{{0, 100001}, {1, -1}}));
}

}  // namespace
