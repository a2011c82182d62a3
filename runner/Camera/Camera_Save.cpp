// The camera block of a saved game: the slot count, then per slot a present flag and, for a
// present camera, its id, six matrices, rectangle, speeds, borders, angle, target, script
// indices and the 2-D and dirty flags.
#include <memory>
#include <vector>

#include "runner/Camera/Camera_Class.h"
#include "runner/Camera/Camera_Manager.h"
#include "runner/Support/Support_Buffer.h"

namespace {

constexpr int32_t kMatrixCount = 6;

void WriteS32(IBuffer* b, int32_t v)
{
    const RValue value = RValue_Real(double(v));
    b->WriteValue(BUFFER_S32, &value);
}

void WriteF32(IBuffer* b, float v)
{
    const RValue value = RValue_Real(double(v));
    b->WriteValue(BUFFER_F32, &value);
}

int32_t SavedScript(const RValue* script)
{
    if (RValue_GetKind(script) == KIND_OBJECT) return -1;
    return RValue_ToInt32(script);
}

// The saved fields in their order.
struct Fields {
    explicit Fields(CCamera* c)
        : matrices{c->projection, c->view, c->viewProjection, c->invProjection, c->invView, c->invViewProjection},
          floats{&c->viewX, &c->viewY, &c->viewWidth, &c->viewHeight, &c->speedX,
                 &c->speedY, &c->borderX, &c->borderY, &c->angle}
    {
    }
    float* matrices[kMatrixCount];
    float* floats[9];
};

class Reader {
public:
    explicit Reader(IBuffer* b) : m_buffer(b) {}
    bool S32(int32_t* out)
    {
        RValue v = RValue_Undefined();
        if (m_buffer->ReadValue(BUFFER_S32, &v) != 0) return false;
        *out = RValue_ToInt32(&v);
        return true;
    }
    bool F32(float* out)
    {
        RValue v = RValue_Undefined();
        if (m_buffer->ReadValue(BUFFER_F32, &v) != 0) return false;
        *out = float(RValue_ToReal(&v));
        return true;
    }

private:
    IBuffer* m_buffer;
};

// Reads one present camera's fields into a new camera; null when the block ends early.
CCamera* ReadCamera(Reader& r, int32_t* id)
{
    auto* c = new CCamera();
    const Fields fields(c);
    int32_t scripts[3] = {}, flags[2] = {};
    bool ok = r.S32(id);
    for (float* m : fields.matrices)
        for (int k = 0; k < 16 && ok; ++k) ok = r.F32(&m[k]);
    for (float* f : fields.floats)
        if (ok) ok = r.F32(f);
    if (ok) ok = r.S32(&c->target);
    for (int32_t& s : scripts)
        if (ok) ok = r.S32(&s);
    for (int32_t& f : flags)
        if (ok) ok = r.S32(&f);
    if (!ok) {
        delete c;
        return nullptr;
    }
    c->beginScript = RValue_Real(scripts[0]);
    c->endScript = RValue_Real(scripts[1]);
    c->updateScript = RValue_Real(scripts[2]);
    c->is2D = flags[0] != 0;
    c->dirty = flags[1] != 0;
    return c;
}

// Without apply the block is only read and checked.
bool ReadAll(IBuffer* buffer, bool apply)
{
    const int32_t start = buffer->Position();
    Reader r(buffer);
    int32_t count = 0;
    std::vector<std::unique_ptr<CCamera>> loaded;
    auto refuse = [&]() {
        buffer->Seek(0, start);
        return false;
    };
    const int32_t left = buffer->UsedSize() - start - 4;
    // Every slot takes at least its present flag; a saved game may have been edited.
    if (!r.S32(&count) || count < 0 || left < 0 || count > left / 4) return refuse();
    for (int32_t slot = 0; slot < count; ++slot) {
        int32_t present = 0;
        if (!r.S32(&present)) return refuse();
        if (present == 0) continue;
        int32_t id = -1;
        std::unique_ptr<CCamera> c(ReadCamera(r, &id));
        if (!c || id < 0 || id >= count) return refuse();
        c->id = id;
        loaded.push_back(std::move(c));
    }
    if (!apply) return true;
    for (int32_t slot = 0; slot < CameraManager::Capacity(); ++slot) Camera_Destroy(slot);
    for (auto& c : loaded) {
        const int32_t id = c->id;
        CameraManager::InsertAt(c.release(), id);
    }
    CameraManager::RefreshViewList();
    return true;
}

}  // namespace

void Camera_SaveAll(IBuffer* buffer)
{
    const int32_t count = CameraManager::Capacity();
    WriteS32(buffer, count);
    for (int32_t slot = 0; slot < count; ++slot) {
        CCamera* c = Camera_FindById(slot);
        WriteS32(buffer, c ? 1 : 0);
        if (!c) continue;
        WriteS32(buffer, c->id);
        const Fields fields(c);
        for (float* m : fields.matrices)
            for (int k = 0; k < 16; ++k) WriteF32(buffer, m[k]);
        for (float* f : fields.floats) WriteF32(buffer, *f);
        WriteS32(buffer, c->target);
        for (const RValue* s : {&c->beginScript, &c->endScript, &c->updateScript}) WriteS32(buffer, SavedScript(s));
        WriteS32(buffer, c->is2D ? 1 : 0);
        WriteS32(buffer, c->dirty ? 1 : 0);
    }
}

bool Camera_LoadAll(IBuffer* buffer) { return ReadAll(buffer, true); }
bool Camera_CheckAll(IBuffer* buffer) { return ReadAll(buffer, false); }
