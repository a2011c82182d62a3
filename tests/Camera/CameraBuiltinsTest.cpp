// The camera and view built-ins: count errors, matrix setters and their array errors, unknown
// ids, the creators' optional arguments and the view forwarding.
#include "runner/Variable/Variable_Builtin.h"
#include "runner/Variable/Variable_BuiltinTables.h"
#include "tests/Camera/CameraTestUtil.h"

namespace cameratest {
namespace {

// Every fifth entry is 1, which for 16 entries is the diagonal of a 4x4 identity matrix (0, 5, 10,
// 15), with entry 0 replaced by the given number. Other lengths yield a valid array of the wrong
// size, which is what the error cases need.
RValue Matrix(int length, float first = 1.0f)
{
    RefDynamicArrayOfRValue* a = Array_Create();
    Array_Grow(a, length);
    for (int k = 0; k < length; ++k) a->items[k] = RValue_Real(k == 0 ? first : (k % 5 == 0 ? 1.0 : 0.0));
    RValue v = RValue_Undefined();
    v.pArray = a;
    v.kind = KIND_ARRAY;
    return v;
}

class CameraBuiltins : public CameraGame {};

TEST_F(CameraBuiltins, CountErrorsNameTheFunction)
{
    Start();
    const struct {
        const char* name;
        std::vector<RValue> args;
        const char* error;
    } cases[] = {
        {"camera_set_view_pos", {N(0), N(1)}, "camera_set_view_pos() - wrong number of arguments"},
        {"camera_create", {N(1)}, "camera_create() - doesn't take any arguments"},
        {"camera_create_view", {N(0), N(0), N(10)}, "camera_create_view() - must have at least 4 arguments"},
        {"camera_destroy", {}, "camera_destroy() - wrong number of arguments"},
        {"camera_get_view_x", {N(0), N(1)}, "camera_get_view_x() - wrong number of arguments"},
        {"camera_set_view_target", {N(0)}, "camera_set_view_target() - wrong number of arguments"},
        {"camera_set_view_mat", {N(0)}, "camera_set_view_mat() - wrong number of arguments"},
    };
    // The count is checked before the arguments are looked at: camera_set_view_mat with one
    // argument complains about the number, not about the missing array. The wording depends on
    // whether a function takes a fixed number, none, or at least some number of arguments.
    for (const auto& c : cases) EXPECT_EQ(Error(c.name, c.args), c.error) << c.name;
}

TEST_F(CameraBuiltins, MatrixSettersCheckTheirArrayAndChangeNothingOnError)
{
    Start();
    const double id = Real("camera_create_view", {N(0), N(0), N(320), N(240)});
    CCamera* c = Camera_FindById(int32_t(id));
    // Moving the view marks the camera dirty, so its matrices are due for a rebuild. The error
    // cases rely on this pending state.
    Call("camera_set_view_pos", {N(id), N(10), N(10)});
    float view[16], projection[16];
    c->GetViewMat(view);
    c->GetProjMat(projection);
    const struct {
        const char* name;
        RValue matrix;
        const char* error;
    } cases[] = {
        {"camera_set_view_mat", Matrix(15), "camera_set_view_mat() - must be 16 entries in array"},
        {"camera_set_view_mat", N(3), "camera_set_view_mat() - array invalid (has it been created properly?)"},
        {"camera_set_proj_mat", Matrix(17), "camera_set_proj_mat() - must be 16 entries in array"},
        {"camera_set_proj_mat", RValue_Undefined(), "camera_set_proj_mat() - array invalid (has it been created properly?)"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(Error(k.name, {N(id), k.matrix}), k.error);
        // The flag must still be set: a refused call returns before the pending rebuild, so
        // neither the matrices nor the state of the camera changes.
        EXPECT_TRUE(c->IsDirty()) << k.error;
        EXPECT_EQ(std::vector<float>(c->view, c->view + 16), std::vector<float>(view, view + 16)) << k.error;
        EXPECT_EQ(std::vector<float>(c->projection, c->projection + 16),
                  std::vector<float>(projection, projection + 16)) << k.error;
    }
    // A pending rebuild happens first, so it cannot overwrite the new matrix later.
    Call("camera_set_view_mat", {N(id), Matrix(16, 2.0f)});
    EXPECT_FALSE(c->IsDirty());
    EXPECT_EQ(c->view[0], 2.0f);
    // Setting the view matrix also renews its inverse; scaling by 2 on the first axis gives 0.5
    // here.
    EXPECT_EQ(c->invView[0], 0.5f);
    // Apply would recompute the matrix from the view position if the camera were still dirty, and
    // the 2 would be lost.
    c->Apply();
    EXPECT_EQ(c->view[0], 2.0f);
    RValue read = Call("camera_get_view_mat", {N(id)});
    // Stops the test if the answer is no array, since the next line reads through its pointer.
    ASSERT_EQ(RValue_GetKind(&read), uint32_t(KIND_ARRAY));
    EXPECT_EQ(read.pArray->items[0].val, 2.0);
}

TEST_F(CameraBuiltins, AnUnknownCameraAnswersMinusOneAndNothingHappens)
{
    Start();
    // Getters, apply and destroy are mixed here on purpose of coverage: with an id that finds no
    // camera, each answers -1 instead of raising an error.
    for (const char* name : {"camera_get_view_x", "camera_get_view_target", "camera_get_view_mat", "camera_apply",
                             "camera_destroy", "camera_get_update_script"})
        EXPECT_EQ(Real(name, {N(77)}), -1.0) << name;
    EXPECT_EQ(Real("camera_set_view_pos", {N(-1), N(1), N(2)}), -1.0);
    EXPECT_EQ(Real("camera_get_active"), -1.0);
}

TEST_F(CameraBuiltins, CreateViewReadsTheArgumentsPresent)
{
    Start();
    // The first four arguments are required. The rest follow in the order angle, target, two
    // speeds and two borders, and one left out takes its default: 0 for the angle and borders, -1
    // for the target and speeds.
    const double plain = Real("camera_create_view", {N(1), N(2), N(30), N(40)});
    const double full = Real("camera_create_view",
                             {N(1), N(2), N(30), N(40), N(15), N(100001), N(3), N(4), N(5), N(6)});
    const struct {
        const char* getter;
        double plain, full;
    } cases[] = {
        {"camera_get_view_x", 1, 1},         {"camera_get_view_height", 40, 40}, {"camera_get_view_angle", 0, 15},
        {"camera_get_view_target", -1, 100001}, {"camera_get_view_speed_x", -1, 3}, {"camera_get_view_speed_y", -1, 4},
        {"camera_get_view_border_x", 0, 5},  {"camera_get_view_border_y", 0, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Real(c.getter, {N(plain)}), c.plain) << c.getter;
        EXPECT_EQ(Real(c.getter, {N(full)}), c.full) << c.getter;
    }
    // Creating the camera also builds its matrices, so nothing is left pending.
    EXPECT_FALSE(Camera_FindById(int32_t(plain))->IsDirty());
    // A later argument that cannot be read leaves the camera made.
    const int32_t next = CameraManager::Create()->GetId() + 1;
    RValue text;
    RValue_InitString(&text, "x");
    // The text stands where the target is expected. The camera is made from the first four
    // arguments before the optional ones are read, so the error comes too late to prevent it.
    EXPECT_NE(Error("camera_create_view", {N(0), N(0), N(10), N(10), N(0), text}), "");
    EXPECT_NE(Camera_FindById(next), nullptr);
    RValue_Free(&text);
}

TEST_F(CameraBuiltins, ViewFunctionsForwardToTheViewVariables)
{
    Start(1000, 1000, {View(0, 0, 300, 200)});
    // The variable table start-up makes.
    Variable_InitBuiltins();
    // Frees the table from a destructor, so that it also happens when the ASSERT below leaves the
    // test early.
    struct FreeTable {
        ~FreeTable() { Variable_FreeBuiltins(); }
    } freeTable;
    const double camera0 = g_CurrentRoom->views[0]->camera;
    ASSERT_GE(camera0, 0.0);
    EXPECT_EQ(Real("view_get_camera", {N(0)}), camera0);
    EXPECT_EQ(Real("view_get_camera", {N(8)}), camera0) << "outside 0-7 means view 0";
    EXPECT_EQ(Real("view_get_camera", {N(-3)}), camera0);
    // The port position 12.6 reads back as 13, so it is rounded rather than cut off, and 0.7
    // counts as visible.
    const struct {
        const char* setter;
        const char* getter;
        double written, read;
    } cases[] = {
        {"view_set_xport", "view_get_xport", 12.6, 13},   {"view_set_yport", "view_get_yport", 7, 7},
        {"view_set_wport", "view_get_wport", 320, 320},   {"view_set_hport", "view_get_hport", 240, 240},
        {"view_set_visible", "view_get_visible", 0.7, 1}, {"view_set_surface_id", "view_get_surface_id", 3, 3},
        {"view_set_camera", "view_get_camera", 5, 5},
    };
    for (const auto& c : cases) {
        // View 2 is used because index errors fall back to view 0; a setter and getter that both
        // lost the index would otherwise go unnoticed.
        Call(c.setter, {N(2), N(c.written)});
        EXPECT_EQ(Real(c.getter, {N(2)}), c.read) << c.setter;
    }
    // Reads the room's own view, which shows that the setter reached it and that the getter did
    // not merely echo a value kept elsewhere.
    EXPECT_EQ(g_CurrentRoom->views[2]->camera, 5);
}

}  // namespace
}  // namespace cameratest
