#pragma once
// The vertex-format, vertex-buffer and shader built-ins called by name over the null device,
// with the release log captured; formats, buffers and shaders are dropped afterwards.
#include "runner/Buffer/Buffer_Table.h"
#include "runner/Function/Function_Buffer.h"
#include "runner/Function/Function_Shader.h"
#include "runner/Function/Function_VertexBuffer.h"
#include "runner/Function/Function_VertexFormat.h"
#include "runner/Graphics/Shader.h"
#include "runner/Graphics/VertexBuffer.h"
#include "runner/Graphics/VertexFormat.h"
#include "runner/Platform/Console.h"
#include "tests/Function/BuiltinTestUtil.h"
#include "tests/Graphics/GraphicsDeviceFixture.h"
#include "tests/Graphics/VertexCapture.h"
#include "tests/TestSupport/CaptureConsole.h"

#include <string>
#include <vector>

class VertexFixture : public BuiltinFixture {
protected:
    void SetUp() override
    {
        BuiltinFixture::SetUp();
        InitBufferFunctions();
        VertexBuffer_Register();
        Shader_Register();
        InitVertexFormatFunctions();
        gfxtest::InstallDevice(GfxBackend::Null);
        VertexBuilder_CreateDeviceObjects();
        m_log = g_ReleaseLog;
        g_ReleaseLog = &log;
    }
    void TearDown() override
    {
        VertexBuffer_SetReleaseMode(false);
        Shader_FreeAll();
        VertexBuffer_DeleteAll();
        VertexFormat_FreeAll();
        // Game buffers the buffer rows made would hold their indices into the next suite.
        Buffer_FreeAll();
        VertexBuilder_ReleaseDeviceObjects();
        g_ReleaseLog = m_log;
        gfxtest::ResetGraphicsState();
        BuiltinFixture::TearDown();
    }

    // A finished format from the adders named ("position", "colour", ...; "custom:t:u").
    int Format(const std::vector<std::string>& adders)
    {
        Call("vertex_format_begin");
        for (const std::string& a : adders) {
            if (a.rfind("custom:", 0) == 0)
                Call("vertex_format_add_custom", {N(a[7] - '0'), N(std::stoi(a.substr(9)))});
            else
                Call(("vertex_format_add_" + a).c_str());
        }
        return int(Real("vertex_format_end"));
    }

    int Buffer() { return int(Real("vertex_create_buffer")); }

    CaptureConsole log;

private:
    tagIConsole* m_log = nullptr;
};
