#pragma once
// What each draw call of the vertex builder sent, read from the null backend's call log and the
// ring buffers (whose bytes the null backend keeps): topology, bound texture view, stride, map
// mode and the vertex bytes.
#include "runner/Graphics/Graphics_Device.h"
#include "runner/Graphics/VertexBuilder.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace gfxtest {

struct CapturedDraw {
    unsigned topology = 0;
    unsigned count = 0;
    unsigned stride = 0;
    unsigned offset = 0;
    std::string texture;  // the view bound to stage 0, "-" for none
    std::string buffer;
    std::vector<uint8_t> bytes;
};

struct VertexCapture {
    size_t mark = 0;

    // Turns the device's call recording on: the draws are read from its log.
    void Start()
    {
        GR_D3D_Device->CallLog()->enabled = true;
        mark = GR_D3D_Device->CallLog()->lines.size();
    }

    static std::vector<uint8_t> BytesOf(const std::string& id, unsigned offset, unsigned length)
    {
        for (GPUVertexBuffer* e = VertexBuilder_RingHead(); e; e = e->next) {
            if (!e->buffer || "#" + std::to_string(e->buffer->Serial()) != id) continue;
            GfxMappedSubresource m;
            if (GR_D3D_Context->Map(e->buffer.Get(), 0, GfxMap::WriteNoOverwrite, 0, &m) < 0 || !m.data) return {};
            const uint8_t* p = static_cast<const uint8_t*>(m.data) + offset;
            std::vector<uint8_t> out(p, p + length);
            GR_D3D_Context->Unmap(e->buffer.Get(), 0);
            return out;
        }
        return {};
    }

    // The draws since Start, with the map modes in call order.
    std::vector<CapturedDraw> Draws(std::vector<std::string>* maps = nullptr)
    {
        const std::vector<std::string> lines(GR_D3D_Device->CallLog()->lines.begin() + long(mark),
                                             GR_D3D_Device->CallLog()->lines.end());
        std::vector<CapturedDraw> draws;
        CapturedDraw cur;
        cur.texture = "-";
        char a[32], b[32];
        unsigned u1, u2, u3;
        for (const std::string& line : lines) {
            if (std::sscanf(line.c_str(), "IASetVertexBuffers 0 %31s stride=%u offset=%u", a, &u1, &u2) == 3) {
                cur.buffer = a;
                cur.stride = u1;
                cur.offset = u2;
            } else if (std::sscanf(line.c_str(), "IASetPrimitiveTopology %u", &u1) == 1) {
                cur.topology = u1;
            } else if (std::sscanf(line.c_str(), "PSSetShaderResources 0 %31s", a) == 1) {
                cur.texture = a;
            } else if (maps && std::sscanf(line.c_str(), "Map %31s %u %31s", a, &u3, b) == 3) {
                maps->push_back(std::string(a) + " " + b);
            } else if (std::sscanf(line.c_str(), "Draw %u %u", &u1, &u2) == 2) {
                cur.count = u1;
                cur.bytes = BytesOf(cur.buffer, cur.offset, cur.count * cur.stride);
                draws.push_back(cur);
            }
        }
        // The reads above map the buffers again; they are not the builder's.
        GR_D3D_Device->CallLog()->lines.resize(mark + lines.size());
        return draws;
    }
};

}  // namespace gfxtest
