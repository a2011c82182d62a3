/*
 * Turns the "shaders" array of a JSON project into ShaderDesc entries and hands them to the shader
 * writer. Read checks an entry, then takes either GLSL sources, which the Reflector turns into
 * info blobs, or ready blobs, which are parsed just to check them, and appends the result to
 * m_shaders. Array positions are kept, so an entry's index is its shader slot. Write emits what
 * Read has gathered, so Read has to run first.
 */
#include "tools/project/ShaderProject.h"

#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxReflect.h"
#include "tools/project/JsonFields.h"

#include <fstream>
#include <iterator>

namespace project {

using namespace datawriter;

namespace {

// The key serves twice: it picks the member that holds the file name and it marks the place in the
// error text. A relative name is put under base, so "a.vert" with base "proj" opens "proj/a.vert";
// a name starting with '/' is used as it stands. An empty file gives an empty vector, not an
// error.
std::vector<uint8_t> ReadFile(const std::string& base, json_object* o, const std::string& path, const char* key)
{
    const std::string file = String(Member(o, key), Join(path, key));
    const std::string full = file.empty() || file[0] == '/' || base.empty() ? file : base + "/" + file;
    std::ifstream in(full, std::ios::binary);
    if (!in) Fail(Join(path, key), "cannot read " + full);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The headless device, made once for all the project's shaders.
class Reflector {
public:
    ~Reflector()
    {
        // The device stays null when no shader came as source, so there may be nothing to release.
        if (m_device) m_device->Release();
    }
    void Reflect(const std::string& vertex, const std::string& pixel, const std::string& path, ShaderDesc* s)
    {
        // Made on the first source shader, so a project that has just blobs, or empty slots, needs
        // no OpenGL device at all.
        if (!m_device) {
            // The backend has to be set first, because the creation call takes no backend
            // argument.
            GfxSetBackend(GfxBackend::Headless);
            GfxResult r = GfxCreateDevice(GfxDriverType::Hardware, 0, nullptr, 0, &m_device, nullptr, nullptr);
            // The second attempt overwrites r, so the check below fails only when both driver
            // types were refused.
            if (GfxFailed(r)) r = GfxCreateDevice(GfxDriverType::Warp, 0, nullptr, 0, &m_device, nullptr, nullptr);
            if (GfxFailed(r)) Fail(path, "no OpenGL device to reflect the shader on");
        }
        GfxShaderInfo vi, pi;
        std::string errors;
        if (GfxFailed(GfxReflectProgram(m_device, vertex, pixel, &vi, &pi, &errors))) Fail(path, errors);
        s->vertexBlob = GfxShaderInfo_Write(vi);
        s->pixelBlob = GfxShaderInfo_Write(pi);
    }

private:
    GfxDevice* m_device = nullptr;
};

}  // namespace

void ShaderProject::Read(json_object* root)
{
    json_object* list = Member(root, "shaders");
    if (!list) return;
    // Set even for an empty array, so "shaders": [] still makes Write call WriteShaders, with no
    // entries.
    m_any = true;
    Reflector reflector;
    const size_t n = NeedArray(list, "shaders");
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        const std::string path = At("shaders", i);
        ShaderDesc s;
        if (!o) {
            // A null entry still takes a place: in [a, null, b] the shader b stays in slot 2.
            s.present = false;
            m_shaders.push_back(s);
            continue;
        }
        NeedObject(o, path);
        OnlyKeys(o, path, {"name", "kind", "vertex", "pixel", "vertex_blob", "pixel_blob"});
        s.name = Name(o, path);
        // Empty slots carry no name, so they are left out of the comparison.
        for (const ShaderDesc& other : m_shaders)
            if (other.present && other.name == s.name) Fail(Join(path, "name"), "is used twice");
        Opt(o, path, "kind", &s.language, 0, 0x7FFFFFFF);
        // One member of a pair is enough to choose the form, so an entry with "vertex" alone is
        // told that "pixel" is missing.
        const bool sources = Member(o, "vertex") || Member(o, "pixel");
        const bool blobs = Member(o, "vertex_blob") || Member(o, "pixel_blob");
        if (sources && blobs) Fail(path, "takes GLSL sources or info blobs, not both");
        if (sources) {
            for (const char* key : {"vertex", "pixel"})
                if (!Member(o, key)) Fail(Join(path, key), "is missing");
            const std::vector<uint8_t> v = ReadFile(m_base, o, path, "vertex"), p = ReadFile(m_base, o, path, "pixel");
            s.texts[0].assign(v.begin(), v.end());
            s.texts[1].assign(p.begin(), p.end());
            reflector.Reflect(s.texts[0], s.texts[1], path, &s);
        } else if (blobs) {
            for (const char* key : {"vertex_blob", "pixel_blob"})
                if (!Member(o, key)) Fail(Join(path, key), "is missing");
            s.vertexBlob = ReadFile(m_base, o, path, "vertex_blob");
            s.pixelBlob = ReadFile(m_base, o, path, "pixel_blob");
            // The parsed info is dropped; the parse just proves that the blob is well formed, and
            // the bytes are stored as read.
            GfxShaderInfo info;
            std::string error;
            if (!GfxShaderInfo_Parse(s.vertexBlob.data(), s.vertexBlob.size(), &info, &error))
                Fail(Join(path, "vertex_blob"), "is no info blob: " + error);
            if (!GfxShaderInfo_Parse(s.pixelBlob.data(), s.pixelBlob.size(), &info, &error))
                Fail(Join(path, "pixel_blob"), "is no info blob: " + error);
        } else {
            Fail(path, "needs \"vertex\" and \"pixel\" or \"vertex_blob\" and \"pixel_blob\"");
        }
        m_shaders.push_back(std::move(s));
    }
}

void ShaderProject::Write(DataWriter& w) const
{
    if (m_any) WriteShaders(w, m_shaders);
}

}  // namespace project
