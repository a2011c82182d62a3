// The camera block of a saved game: a load restores exactly the saved cameras, and a damaged
// or forged block is refused with the table as it was.
#include <cstring>
#include <memory>

#include "runner/Object/ScriptRef.h"
#include "runner/Support/Support_Buffer.h"
#include "tests/Camera/CameraTestUtil.h"

namespace cameratest {
namespace {

// Each camera in slot order: id and the fields a load restores.
std::vector<std::vector<float>> Snapshot()
{
    // A row holds 13 plain fields, six matrices of 16 and the begin script, 110 values. Free slots
    // are skipped, but the id leads the row, so a camera restored to another slot would differ.
    std::vector<std::vector<float>> out;
    for (int32_t id = 0; id < CameraManager::Capacity(); ++id) {
        CCamera* c = Camera_FindById(id);
        if (!c) continue;
        std::vector<float> f = {float(id), c->viewX, c->viewY, c->viewWidth, c->viewHeight, c->speedX, c->speedY,
                                c->borderX, c->borderY, c->angle, float(c->target), float(c->is2D), float(c->dirty)};
        for (const float* m : {c->projection, c->view, c->viewProjection, c->invProjection, c->invView, c->invViewProjection})
            f.insert(f.end(), m, m + 16);
        // The update script is left out because a method in it comes back as -1; the load test
        // checks it separately.
        f.push_back(float(RValue_ToInt32(&c->beginScript)));
        out.push_back(f);
    }
    return out;
}

class CameraSave : public CameraGame {
protected:
    // Leaves the saved block in buffer and the matching rows in saved. The created camera has a
    // method script, which a load turns into -1, and a dirty flag, which a load keeps.
    void StartAndSave()
    {
        Start(1000, 1000, {View(0, 0, 300, 200, 0)});
        CCamera* c = Camera_FindById(int32_t(Real("camera_create_view", {N(5), N(6), N(320), N(240), N(30), N(100001),
                                                                          N(4), N(5), N(32), N(33)})));
        RValue begin = RValue_Real(12);
        c->SetBeginScript(&begin);
        auto* method = new CScriptRef(0, KIND_UNSET);
        RValue update = RValue_Object(method);
        c->SetUpdateScript(&update);
        // Moves the camera without rebuilding it, so the block holds the position (50, 60) beside
        // matrices made for (5, 6).
        Call("camera_set_view_pos", {N(c->GetId()), N(50), N(60)});
        saved = Snapshot();
        methodCamera = c->GetId();
        buffer = std::make_unique<IBuffer>(64, BUFFER_GROW, 1);
        Camera_SaveAll(buffer.get());
    }
    std::vector<std::vector<float>> saved;
    int32_t methodCamera = -1;
    std::unique_ptr<IBuffer> buffer;
};

TEST_F(CameraSave, ALoadRestoresExactlyTheSavedCameras)
{
    StartAndSave();
    // Three changes follow the save: a new camera, an altered field and a destroyed camera. A load
    // that merely overwrote or merely added cameras would be noticed.
    const int32_t later = int32_t(Real("camera_create"));
    Camera_FindById(0)->viewX = 999;
    Camera_Destroy(3);
    // Loading reads from the current position, so the buffer is rewound after the save.
    buffer->Seek(0, 0);
    ASSERT_TRUE(Camera_LoadAll(buffer.get()));
    EXPECT_EQ(Camera_FindById(later), nullptr) << "a camera made after the save is gone";
    const auto loaded = Snapshot();
    ASSERT_EQ(loaded.size(), saved.size());
    for (size_t k = 0; k < saved.size(); ++k) EXPECT_EQ(loaded[k], saved[k]) << "camera " << saved[k][0];
    CCamera* c = Camera_FindById(methodCamera);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(RValue_GetKind(&c->updateScript), uint32_t(KIND_NUMBER));
    EXPECT_EQ(c->updateScript.val, -1.0) << "a method comes back as none";
    EXPECT_TRUE(c->IsDirty());
    EXPECT_FALSE(c->roomInstance);
}

TEST_F(CameraSave, AForgedOrCutBlockIsRefusedWithTheTableUnchanged)
{
    StartAndSave();
    const int32_t size = buffer->UsedSize();
    // Taken before another camera is made, since that can grow the table.
    const int32_t count = CameraManager::Capacity();
    // Offset 0 holds the slot count and offset 8 a camera's id. Ids run from 0 to count - 1, so
    // count itself is the smallest one too large. The last case writes the plain count, which
    // leaves the missing 100 bytes as the damage.
    struct Case {
        const char* what;
        int32_t offset, value;
        int32_t cut;
    } cases[] = {
        {"a count beyond the bytes left", 0, 0x7FFFFFFF, 0},
        {"a count of one slot per four bytes more", 0, size / 4, 0},
        {"a negative count", 0, -1, 0},
        {"an id outside the count", 8, count, 0},
        {"a negative id", 8, -5, 0},
        {"a block cut short", 0, count, 100},
    };
    const int32_t later = int32_t(Real("camera_create"));
    const auto before = Snapshot();
    for (const Case& c : cases) {
        IBuffer forged(size - c.cut, BUFFER_FIXED, 1);
        std::memcpy(forged.Data(), buffer->Data(), size_t(size - c.cut));
        forged.SetUsedSize(size - c.cut);
        RValue v = RValue_Real(c.value);
        forged.Poke(c.offset, BUFFER_S32, &v);
        EXPECT_FALSE(Camera_LoadAll(&forged)) << c.what;
        // A refused load leaves the read position where it began.
        EXPECT_EQ(forged.Position(), 0) << c.what;
        EXPECT_EQ(Snapshot(), before) << c.what;
        EXPECT_NE(Camera_FindById(later), nullptr) << c.what;
    }
}

}  // namespace
}  // namespace cameratest
