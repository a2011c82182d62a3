#pragma once
// Drawing tests on the null device: what each draw call sent, decoded into positions, texture
// coordinates and colours, for both vertex sizes.
#include "runner/Graphics/VertexBuilder.h"
#include "tests/Graphics/TextureFixture.h"
#include "tests/Graphics/VertexCapture.h"

#include <cstring>
#include <vector>

namespace gfxtest {

struct DrawnVertex {
    float x = 0, y = 0, u = 0, v = 0;
    uint32_t colour = 0;
};

struct DrawnCall {
    unsigned topology = 0;
    std::vector<DrawnVertex> vertices;
};

class DrawCaptureTest : public NullTextureDeviceTest {
protected:
    void SetUp() override
    {
        NullTextureDeviceTest::SetUp();
        // Grown once, so that later batches are not cut by growth.
        VertexBuilder_Alloc(4, nullptr, 36, 64);
        VertexBuilder_Flush();
        capture.Start();
    }

    std::vector<DrawnCall> Drawn()
    {
        VertexBuilder_Flush();
        std::vector<DrawnCall> out;
        for (const CapturedDraw& d : capture.Draws()) {
            DrawnCall call;
            call.topology = d.topology;
            for (size_t at = 0; at + d.stride <= d.bytes.size(); at += d.stride) {
                const uint8_t* p = d.bytes.data() + at;
                DrawnVertex v;
                if (d.stride == 16) {
                    std::memcpy(&v.x, p, 4);
                    std::memcpy(&v.y, p + 4, 4);
                    std::memcpy(&v.colour, p + 12, 4);
                } else {
                    std::memcpy(&v.u, p, 4);
                    std::memcpy(&v.v, p + 4, 4);
                    std::memcpy(&v.colour, p + 8, 4);
                    std::memcpy(&v.x, p + 12, 4);
                    std::memcpy(&v.y, p + 16, 4);
                }
                call.vertices.push_back(v);
            }
            out.push_back(call);
        }
        capture.Start();
        return out;
    }

    VertexCapture capture;
};

// The null device and its capture, set up beside another fixture (a loaded game).
struct NullDrawDevice : DrawCaptureTest {
    void TestBody() override {}
    using DrawCaptureTest::Drawn;
    using DrawCaptureTest::SetUp;
    using DrawCaptureTest::TearDown;
};

}  // namespace gfxtest
