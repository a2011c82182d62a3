// The camera table: where creation places cameras, how it grows, lookups, destruction and the
// loader's placement.
#include "tests/Camera/CameraTestUtil.h"

#include <sstream>

namespace cameratest {
namespace {

class CameraTable : public CameraGame {};

TEST_F(CameraTable, CreationFillsFromTheSearchStartAndDoublesWhenFull)
{
    CameraManager::FreeAll();
    struct Step {
        int32_t id, capacity;
    } steps[] = {{0, 1}, {1, 2}, {2, 4}, {3, 4}, {4, 8}};
    for (const Step& s : steps) {
        EXPECT_EQ(CameraManager::Create()->GetId(), s.id);
        EXPECT_EQ(CameraManager::Capacity(), s.capacity) << "after id " << s.id;
    }
    // A freed slot before the search start is not reused.
    Start(1000, 1000, {View(0, 0, 100, 100)});
    ASSERT_EQ(CameraManager::SearchStart(), 8) << "default camera, then eight per room";
    Camera_Destroy(3);
    EXPECT_EQ(Camera_FindById(3), nullptr);
    const int32_t id = CameraManager::Create()->GetId();
    EXPECT_GT(id, 8);
    EXPECT_EQ(Camera_FindById(id)->GetId(), id);
}

// Each script runs on a table of eight cameras (ids 0-7, full): "-k" destroys camera k, "+k"
// expects the next creation to take id k, "@k" places a loaded camera at slot k.
TEST_F(CameraTable, CreationTakesTheLowestFreedSlotFirst)
{
    const char* scripts[] = {
        "-5 -2 -6 +2 +5 +6 +8 +9",  // freed out of order, taken lowest first, then past the end
        "-0 +0 +8",
        "-4 +4 -1 -6 +1 +6 +8",
        "+8 -3 +3 +9",        // freed below the last one placed
        "-7 -6 +6 -2 +2 +7",  // freed below a free slot the table already knew of
        "-3 @3 +8",           // a slot filled by a load is not handed out
        "-3 @5 +3 +8",        // a load replacing a camera frees nothing
        "-1 -2 @1 +2 +8",
    };
    for (const char* script : scripts) {
        CameraManager::FreeAll();
        for (int k = 0; k < 8; ++k) ASSERT_EQ(CameraManager::Create()->GetId(), k);
        std::istringstream steps(script);
        std::string step;
        while (steps >> step) {
            const int32_t id = std::stoi(step.substr(1));
            if (step[0] == '-') {
                Camera_Destroy(id);
            } else if (step[0] == '@') {
                CameraManager::InsertAt(new CCamera(), id);
            } else {
                EXPECT_EQ(CameraManager::Create()->GetId(), id) << script << " at " << step;
            }
        }
    }
}

TEST_F(CameraTable, LookupsAndDestruction)
{
    CameraManager::FreeAll();
    CCamera* a = CameraManager::Create();
    CCamera* b = CameraManager::Create();
    EXPECT_EQ(Camera_FindById(-1), nullptr);
    EXPECT_EQ(Camera_FindById(7), nullptr);
    EXPECT_EQ(Camera_FindById(a->GetId()), a);
    EXPECT_EQ(Camera_FindById(b->GetId()), b);
    EXPECT_EQ(CameraManager::FindSlot(-1), -1);

    EXPECT_EQ(Camera_SetActive(b->GetId()), b);
    Camera_Destroy(a->GetId());
    EXPECT_EQ(Camera_GetActive(), b) << "another camera's end leaves the active one";
    Camera_Destroy(b->GetId());
    EXPECT_EQ(Camera_GetActive(), nullptr);
    EXPECT_EQ(Camera_FindById(1), nullptr);
    EXPECT_EQ(Camera_SetActive(1), nullptr);
}

TEST_F(CameraTable, InsertAtGrowsToTwiceOrPastTheSlotAndReplaces)
{
    CameraManager::FreeAll();
    for (int k = 0; k < 3; ++k) CameraManager::Create();
    ASSERT_EQ(CameraManager::Capacity(), 4);
    struct Case {
        int32_t slot, capacity;
    } cases[] = {{2, 4}, {5, 8}, {15, 16}, {40, 56}, {-1, 56}};
    for (const Case& c : cases) {
        auto* camera = new CCamera();
        camera->speedX = float(c.slot);
        CameraManager::InsertAt(camera, c.slot);
        EXPECT_EQ(CameraManager::Capacity(), c.capacity) << c.slot;
        if (c.slot >= 0) {
            EXPECT_EQ(camera->GetId(), c.slot);
            EXPECT_EQ(Camera_FindById(c.slot), camera) << "replaces what was in the slot";
        } else {
            EXPECT_EQ(camera->GetId(), 3) << "placed as creation places";
        }
    }
}

TEST_F(CameraTable, SetDefaultKeepsTheOldDefaultForAnUnknownId)
{
    Start();
    const double first = Real("camera_get_default");
    EXPECT_GE(first, 0.0) << "the load makes the default camera";
    const double made = Real("camera_create");
    Call("camera_set_default", {N(made)});
    EXPECT_EQ(Real("camera_get_default"), made);
    Call("camera_set_default", {N(999)});
    EXPECT_EQ(Real("camera_get_default"), made);
    Call("camera_destroy", {N(made)});
    EXPECT_EQ(Real("camera_get_default"), -1.0) << "a default that is gone answers -1";
}

}  // namespace
}  // namespace cameratest
