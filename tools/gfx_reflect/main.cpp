// gfx_reflect VERTEX.glsl PIXEL.glsl VERTEX.blob PIXEL.blob
// Builds the info blobs of a GLSL shader pair with the OpenGL driver itself (headless, so no
// display is needed): the reflection tables the engine reads and the "GLSL" code container.
#include "platform/gfx/GfxReflect.h"
#include "platform/gfx/Gfx.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Binary mode keeps the bytes as they are. An empty file gives an empty text and still counts as
// read; only a file that cannot be opened answers false.
bool ReadText(const char* path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

bool WriteBytes(const char* path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

void PrintMessage(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: gfx_reflect VERTEX.glsl PIXEL.glsl VERTEX.blob PIXEL.blob\n");
        return 2;
    }
    std::string vertexSource, pixelSource;
    if (!ReadText(argv[1], &vertexSource) || !ReadText(argv[2], &pixelSource)) {
        std::fprintf(stderr, "gfx_reflect: cannot read the sources\n");
        return 1;
    }
    // Set before the device is created, so that messages raised during creation can reach stderr
    // too.
    GfxSetMessageHandler(PrintMessage);
    GfxSetBackend(GfxBackend::Headless);
    GfxDevice* device = nullptr;
    GfxResult r = GfxCreateDevice(GfxDriverType::Hardware, 0, nullptr, 0, &device, nullptr, nullptr);
    // The second driver type is tried only when the first fails, and r then holds the second
    // attempt's result, which is the one reported below.
    if (GfxFailed(r)) r = GfxCreateDevice(GfxDriverType::Warp, 0, nullptr, 0, &device, nullptr, nullptr);
    if (GfxFailed(r)) {
        std::fprintf(stderr, "gfx_reflect: no OpenGL device (0x%08x)\n", unsigned(r));
        return 1;
    }
    GfxShaderInfo vertexInfo, pixelInfo;
    std::string errors;
    r = GfxReflectProgram(device, vertexSource, pixelSource, &vertexInfo, &pixelInfo, &errors);
    // Released before the result is looked at, so that the failing path and the good one both give
    // the device back. The infos and the error text are still used after this.
    device->Release();
    if (GfxFailed(r)) {
        std::fprintf(stderr, "gfx_reflect: %s", errors.c_str());
        return 1;
    }
    // The vertex blob is written first and a failure there skips the pixel blob. If only the
    // second write fails, the new vertex blob stays on disk, so a caller must go by the exit code
    // and not by the files.
    if (!WriteBytes(argv[3], GfxShaderInfo_Write(vertexInfo)) || !WriteBytes(argv[4], GfxShaderInfo_Write(pixelInfo))) {
        std::fprintf(stderr, "gfx_reflect: cannot write the blobs\n");
        return 1;
    }
    return 0;
}
