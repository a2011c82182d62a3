/*
 * Turns the pipeline state held in m_state into OpenGL calls, as late as possible. OnDraw runs a
 * commit step for the groups of state flagged in m_dirty, and the steps compare what is wanted
 * with m_shadow, the record of what GL was last told, so unchanged values cost no GL call. Clears,
 * copies and resolves act at once; where they disturb state that draws rely on, they go through
 * the same shadowed setters and set dirty bits, so the next draw puts it back. A GL call that
 * bypasses m_shadow for a value it records would leave later comparisons wrong.
 */
#include "platform/gfx/gl/GlDevice.h"

#include <cmath>
#include <cstring>

namespace {

// GL_POINTS is 0, the same value as GL_NONE, so "no topology" is answered through `known`.
GLenum GlTopology(GfxTopology topology, bool& known)
{
    known = true;
    switch (topology) {
    case GfxTopology::PointList: return GL_POINTS;
    case GfxTopology::LineList: return GL_LINES;
    case GfxTopology::LineStrip: return GL_LINE_STRIP;
    case GfxTopology::TriangleList: return GL_TRIANGLES;
    case GfxTopology::TriangleStrip: return GL_TRIANGLE_STRIP;
    case GfxTopology::Undefined: break;
    }
    // Undefined and values outside the enumeration both arrive here, and OnDraw then drops the
    // draw.
    known = false;
    return GL_NONE;
}

// The arguments of a vertex attribute pointer call. normalized maps bytes 0..255 to 0..1; integer
// selects glVertexAttribIPointer, so the shader receives whole numbers (255 stays 255) instead of
// floats.
struct GlVertexFormat {
    GLint size;
    GLenum type;
    bool normalized;
    bool integer;
};

GlVertexFormat VertexFormatOf(GfxFormat format)
{
    switch (format) {
    case GfxFormat::R32_Float: return {1, GL_FLOAT, false, false};
    case GfxFormat::RG32_Float: return {2, GL_FLOAT, false, false};
    case GfxFormat::RGB32_Float: return {3, GL_FLOAT, false, false};
    case GfxFormat::RGBA32_Float: return {4, GL_FLOAT, false, false};
    case GfxFormat::RGBA8_UNorm: return {4, GL_UNSIGNED_BYTE, true, false};
    case GfxFormat::RGBA8_UInt: return {4, GL_UNSIGNED_BYTE, false, true};
    default: return {4, GL_FLOAT, false, false};
    }
}

void Toggle(GLenum cap, bool on)
{
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

}  // namespace

// Draw and read bindings are shadowed apart, because GL_FRAMEBUFFER would set both at once. Code
// that binds a framebuffer without these two helpers has to keep the shadow in step itself.
void GlContext::BindDrawFramebuffer(GLuint framebuffer)
{
    if (m_shadow.drawFramebuffer == framebuffer) return;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    m_shadow.drawFramebuffer = framebuffer;
}

void GlContext::BindReadFramebuffer(GLuint framebuffer)
{
    if (m_shadow.readFramebuffer == framebuffer) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    m_shadow.readFramebuffer = framebuffer;
}

// Has to be told of each deleted framebuffer: GL may hand the same name out again, and a stale
// shadow entry would make the bind helpers skip a bind that is needed. The dirty bit makes the
// next draw look its framebuffer up afresh.
void GlContext::ForgetFramebuffer(GLuint framebuffer)
{
    // Deleting a bound framebuffer binds 0 in its place.
    if (m_shadow.drawFramebuffer == framebuffer) m_shadow.drawFramebuffer = 0;
    if (m_shadow.readFramebuffer == framebuffer) m_shadow.readFramebuffer = 0;
    m_dirty |= GFX_DIRTY_RENDER_TARGETS;
}

void GlContext::ForgetProgram(GLuint program)
{
    // No program has the name ~0u, so the next CommitProgram is certain to call glUseProgram, even
    // if GL gives a new program the deleted one's name.
    if (m_shadow.program == program) m_shadow.program = ~0u;
    // Zero makes OnDraw ask for a program again before it draws.
    if (m_program == program) m_program = 0;
    m_dirty |= GFX_DIRTY_SHADERS;
}

// Shared by CommitRasterizer, which applies the state's own setting, and by clears and resolves,
// which turn the test off. Those callers flag GFX_DIRTY_RASTERIZER so the setting comes back with
// the next draw.
void GlContext::SetScissorTest(bool on)
{
    if (m_shadow.scissorTest == on) return;
    Toggle(GL_SCISSOR_TEST, on);
    m_shadow.scissorTest = on;
}

void GlContext::ActiveUnit(GLuint unit)
{
    if (m_shadow.activeUnit == unit) return;
    glActiveTexture(GL_TEXTURE0 + unit);
    m_shadow.activeUnit = unit;
}

// Uploads and copies bind their texture on a unit of their own, so the textures CommitResources
// recorded for the shader units stay bound. The binding itself is not shadowed, hence the
// unconditional glBindTexture.
void GlContext::BindScratchTexture(GLenum target, GLuint name)
{
    ActiveUnit(kGlScratchUnit);
    glBindTexture(target, name);
}

void GlContext::SetColorMask(const bool mask[4])
{
    if (std::equal(mask, mask + 4, m_shadow.colorMask)) return;
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    std::copy(mask, mask + 4, m_shadow.colorMask);
}

void GlContext::SetDepthMask(bool on)
{
    if (m_shadow.depthMask == on) return;
    glDepthMask(on);
    m_shadow.depthMask = on;
}

// Sets the mask for front and back faces together, as the description has a single
// stencilWriteMask for both.
void GlContext::SetStencilWriteMask(GLuint mask)
{
    if (m_shadow.stencilWriteMask == mask) return;
    glStencilMask(mask);
    m_shadow.stencilWriteMask = mask;
}

// Binds the framebuffer that matches the current colour and depth views. Empty slots below the
// count are passed on as null, so target 1 keeps its index when target 0 is unset; a depth view
// alone is enough to draw.
bool GlContext::CommitFramebuffer()
{
    GlRenderTargetView* views[kGfxMaxRenderTargets];
    const uint32_t count = m_state.renderTargetCount;
    bool any = bool(m_state.depthStencilView);
    for (uint32_t i = 0; i < count; ++i) {
        views[i] = static_cast<GlRenderTargetView*>(m_state.renderTargets[i].Get());
        any = any || views[i];
    }
    // With nothing to draw into, the old binding stays and OnDraw drops the draw on the false
    // result.
    if (!any) return false;
    BindDrawFramebuffer(m_gl->Framebuffer(views, count, static_cast<GlDepthStencilView*>(m_state.depthStencilView.Get())));
    return true;
}

// GL takes whole pixels here, so position and size are each rounded to the nearest integer, halves
// away from zero: x 0.5 with width 99.5 becomes 1 and 100. With no viewport set, GL keeps the last
// one.
void GlContext::CommitViewport()
{
    if (m_state.viewportCount == 0) return;
    const GfxViewport& v = m_state.viewport;
    const GLint box[4] = {GLint(std::lround(v.topLeftX)), GLint(std::lround(v.topLeftY)),
                          GLint(std::lround(v.width)), GLint(std::lround(v.height))};
    if (!std::equal(box, box + 4, m_shadow.viewport)) {
        glViewport(box[0], box[1], box[2], box[3]);
        std::copy(box, box + 4, m_shadow.viewport);
    }
    // The depth range is separate GL state, so it is compared and sent apart from the rectangle.
    if (m_shadow.depthRange[0] != v.minDepth || m_shadow.depthRange[1] != v.maxDepth) {
        glDepthRange(v.minDepth, v.maxDepth);
        m_shadow.depthRange[0] = v.minDepth;
        m_shadow.depthRange[1] = v.maxDepth;
    }
}

// Keeps the rectangle current even while the scissor test is off; whether it applies is decided by
// CommitRasterizer.
void GlContext::CommitScissor()
{
    const GfxRect& r = m_state.scissor;
    // GL wants a size instead of right and bottom edges, and rejects a negative one. Left 10 and
    // right 110 give width 100; left 10 and right 4 give 0, which lets no pixel through.
    const GLint box[4] = {r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top)};
    if (std::equal(box, box + 4, m_shadow.scissor)) return;
    glScissor(box[0], box[1], box[2], box[3]);
    std::copy(box, box + 4, m_shadow.scissor);
}

void GlContext::CommitBlend()
{
    // Stands in when no blend state is bound: blending off, all four channels written.
    static const GfxBlendDesc kDefault;
    const GfxBlendDesc& d = m_state.blendState ? static_cast<GlBlendState*>(m_state.blendState.Get())->Desc() : kDefault;
    const GfxRenderTargetBlendDesc& t = d.renderTarget;
    if (m_shadow.blend != t.blendEnable) {
        Toggle(GL_BLEND, t.blendEnable);
        m_shadow.blend = t.blendEnable;
    }
    // Factors and the constant colour have no effect while blending is off, so they are not sent.
    // The shadow still holds what GL really has, and the comparison is made when blending is next
    // enabled.
    if (t.blendEnable) {
        const GLenum funcs[4] = {GlBlend(t.srcBlend), GlBlend(t.destBlend), GlBlend(t.srcBlendAlpha),
                                 GlBlend(t.destBlendAlpha)};
        if (!std::equal(funcs, funcs + 4, m_shadow.blendFunc)) {
            glBlendFuncSeparate(funcs[0], funcs[1], funcs[2], funcs[3]);
            std::copy(funcs, funcs + 4, m_shadow.blendFunc);
        }
        if (!std::equal(m_state.blendFactor, m_state.blendFactor + 4, m_shadow.blendColor)) {
            glBlendColor(m_state.blendFactor[0], m_state.blendFactor[1], m_state.blendFactor[2],
                         m_state.blendFactor[3]);
            std::copy(m_state.blendFactor, m_state.blendFactor + 4, m_shadow.blendColor);
        }
    }
    // The write mask counts with blending off too, so it is applied outside the block above.
    const uint8_t m = t.renderTargetWriteMask;
    const bool mask[4] = {bool(m & GFX_COLOR_WRITE_RED), bool(m & GFX_COLOR_WRITE_GREEN),
                          bool(m & GFX_COLOR_WRITE_BLUE), bool(m & GFX_COLOR_WRITE_ALPHA)};
    SetColorMask(mask);
    if (m_shadow.alphaToCoverage != d.alphaToCoverageEnable) {
        Toggle(GL_SAMPLE_ALPHA_TO_COVERAGE, d.alphaToCoverageEnable);
        m_shadow.alphaToCoverage = d.alphaToCoverageEnable;
    }
    if (m_shadow.sampleMask != m_state.sampleMask) {
        // A mask of all ones excludes no sample, so the test is simply switched off for it.
        Toggle(GL_SAMPLE_MASK, m_state.sampleMask != 0xFFFFFFFFu);
        glSampleMaski(0, m_state.sampleMask);
        m_shadow.sampleMask = m_state.sampleMask;
    }
}

void GlContext::CommitDepthStencil()
{
    static const GfxDepthStencilDesc kDefault;
    const GfxDepthStencilDesc& d =
        m_state.depthStencilState ? static_cast<GlDepthStencilState*>(m_state.depthStencilState.Get())->Desc()
                                  : kDefault;
    if (m_shadow.depthTest != d.depthEnable) {
        Toggle(GL_DEPTH_TEST, d.depthEnable);
        m_shadow.depthTest = d.depthEnable;
    }
    // A disabled depth test writes nothing in both APIs, so mask and function can wait.
    if (d.depthEnable) {
        const GLenum func = GlComparison(d.depthFunc);
        if (m_shadow.depthFunc != func) {
            glDepthFunc(func);
            m_shadow.depthFunc = func;
        }
        SetDepthMask(d.depthWriteMask == GfxDepthWriteMask::All);
    }
    if (m_shadow.stencilTest != d.stencilEnable) {
        Toggle(GL_STENCIL_TEST, d.stencilEnable);
        m_shadow.stencilTest = d.stencilEnable;
    }
    if (!d.stencilEnable) return;
    // The stencil buffer has 8 bits, so only the low byte of the reference is used: 0x1FF acts as
    // 0xFF.
    const GLint ref = GLint(m_state.stencilRef & 0xFF);
    const GLuint readMask = d.stencilReadMask;
    // glStencilFuncSeparate sets function, reference and read mask together, so a new reference or
    // mask has to be sent for both faces even if their functions are unchanged. The shadow values
    // are updated only after the loop, and this flag is worked out before it, so the back face is
    // not missed.
    const bool refChanged = m_shadow.stencilRef != ref || m_shadow.stencilReadMask != readMask;
    const GfxDepthStencilOpDesc* faces[2] = {&d.frontFace, &d.backFace};
    const GLenum glFaces[2] = {GL_FRONT, GL_BACK};
    for (int f = 0; f < 2; ++f) {
        const GLenum func = GlComparison(faces[f]->stencilFunc);
        if (refChanged || m_shadow.stencilFunc[f] != func) {
            glStencilFuncSeparate(glFaces[f], func, ref, readMask);
            m_shadow.stencilFunc[f] = func;
        }
        const GLenum ops[3] = {GlStencilOp(faces[f]->stencilFailOp), GlStencilOp(faces[f]->stencilDepthFailOp),
                               GlStencilOp(faces[f]->stencilPassOp)};
        if (!std::equal(ops, ops + 3, m_shadow.stencilOp[f])) {
            glStencilOpSeparate(glFaces[f], ops[0], ops[1], ops[2]);
            std::copy(ops, ops + 3, m_shadow.stencilOp[f]);
        }
    }
    m_shadow.stencilRef = ref;
    m_shadow.stencilReadMask = readMask;
    SetStencilWriteMask(d.stencilWriteMask);
}

void GlContext::CommitRasterizer()
{
    static const GfxRasterizerDesc kDefault;
    const GfxRasterizerDesc& d =
        m_state.rasterizerState ? static_cast<GlRasterizerState*>(m_state.rasterizerState.Get())->Desc() : kDefault;
    const GLenum polygonMode = d.fillMode == GfxFill::Wireframe ? GL_LINE : GL_FILL;
    if (m_shadow.polygonMode != polygonMode) {
        glPolygonMode(GL_FRONT_AND_BACK, polygonMode);
        m_shadow.polygonMode = polygonMode;
    }
    const bool cull = d.cullMode != GfxCull::None;
    if (m_shadow.cullFace != cull) {
        Toggle(GL_CULL_FACE, cull);
        m_shadow.cullFace = cull;
    }
    // The culled side does not matter while culling is off, so the last mode is left in GL and in
    // the shadow.
    if (cull) {
        const GLenum mode = d.cullMode == GfxCull::Front ? GL_FRONT : GL_BACK;
        if (m_shadow.cullMode != mode) {
            glCullFace(mode);
            m_shadow.cullMode = mode;
        }
    }
    // Upper-left clip origin keeps the winding seen on screen, so the senses carry over.
    const GLenum front = d.frontCounterClockwise ? GL_CCW : GL_CW;
    if (m_shadow.frontFace != front) {
        glFrontFace(front);
        m_shadow.frontFace = front;
    }
    // The senses are opposite: clamping depth in GL is what turns clipping at the near and far
    // planes off.
    if (m_shadow.depthClamp != !d.depthClipEnable) {
        Toggle(GL_DEPTH_CLAMP, !d.depthClipEnable);
        m_shadow.depthClamp = !d.depthClipEnable;
    }
    // The offset is enabled if either term is non-zero. The values below are sent only while it is
    // enabled, the slope term as GL's factor and the constant bias as its units.
    const bool offset = d.depthBias != 0 || d.slopeScaledDepthBias != 0;
    if (m_shadow.polygonOffset != offset) {
        Toggle(GL_POLYGON_OFFSET_FILL, offset);
        m_shadow.polygonOffset = offset;
    }
    if (offset && (m_shadow.polygonOffsetValues[0] != d.slopeScaledDepthBias ||
                   m_shadow.polygonOffsetValues[1] != float(d.depthBias))) {
        glPolygonOffset(d.slopeScaledDepthBias, float(d.depthBias));
        m_shadow.polygonOffsetValues[0] = d.slopeScaledDepthBias;
        m_shadow.polygonOffsetValues[1] = float(d.depthBias);
    }
    // Also undoes the SetScissorTest(false) of a clear or resolve made since the last draw.
    SetScissorTest(d.scissorEnable);
}

GLuint GlContext::CommitProgram()
{
    auto* vs = static_cast<GlVertexShader*>(m_state.vertexShader.Get());
    if (!vs) return 0;
    // The pixel shader may be null here; the pair is handed to the device object, which answers
    // with the program for it.
    m_program = m_gl->Program(vs, static_cast<GlPixelShader*>(m_state.pixelShader.Get()));
    // A zero answer leaves the program in use alone; OnDraw sees m_program as zero and drops the
    // draw.
    if (m_program && m_shadow.program != m_program) {
        glUseProgram(m_program);
        m_shadow.program = m_program;
    }
    return m_program;
}

// GL has one row of uniform buffer bindings for all stages, so the vertex stage takes the bindings
// from 0 and the pixel stage those from kGfxPixelConstantBinding: pixel slot 2 is binding
// kGfxPixelConstantBinding + 2.
void GlContext::CommitConstants()
{
    for (uint32_t stage = 0; stage < 2; ++stage) {
        const GfxRef<GfxBuffer>* buffers = stage == 0 ? m_state.vsConstantBuffers : m_state.psConstantBuffers;
        for (uint32_t slot = 0; slot < kGfxMaxConstantBuffers; ++slot) {
            auto* b = static_cast<GlBuffer*>(buffers[slot].Get());
            const uint32_t binding = stage * kGfxPixelConstantBinding + slot;
            // Serials are compared instead of GL names, because GL can reuse the name of a deleted
            // buffer and a new buffer would then pass for the old one. 0 stands for an empty slot.
            // Textures and samplers below work alike.
            const uint32_t serial = b ? b->Serial() : 0;
            if (m_shadow.uniformBuffer[binding] == serial) continue;
            glBindBufferBase(GL_UNIFORM_BUFFER, binding, b ? b->name : 0);
            m_shadow.uniformBuffer[binding] = serial;
        }
    }
}

void GlContext::CommitResources()
{
    for (uint32_t unit = 0; unit < kGfxMaxShaderResources; ++unit) {
        auto* view = static_cast<GlShaderResourceView*>(m_state.psResources[unit].Get());
        GlTexture2D* t = view ? view->GlTexture() : nullptr;
        const uint32_t serial = t ? t->Serial() : 0;
        if (m_shadow.unitTexture[unit] == serial) continue;
        ActiveUnit(unit);
        if (t) {
            glBindTexture(t->target, t->name);
            m_shadow.unitTarget[unit] = t->target;
        } else {
            // Each unit has a separate binding point per target, so the unbind must name the
            // target that was last used there; 2D serves when none was recorded.
            glBindTexture(m_shadow.unitTarget[unit] ? m_shadow.unitTarget[unit] : GL_TEXTURE_2D, 0);
        }
        m_shadow.unitTexture[unit] = serial;
    }
}

void GlContext::CommitSamplers()
{
    for (uint32_t unit = 0; unit < kGfxMaxSamplers; ++unit) {
        auto* s = static_cast<GlSamplerState*>(m_state.psSamplers[unit].Get());
        const uint32_t serial = s ? s->Serial() : 0;
        if (m_shadow.unitSampler[unit] == serial) continue;
        glBindSampler(unit, s ? s->name : 0);
        m_shadow.unitSampler[unit] = serial;
    }
}

// Returns the vertex the draw starts from: when every buffer's offset is the same whole number
// of vertices, attribute pointers stay put and the offset moves the first vertex instead.
GLint GlContext::CommitVertexInput()
{
    auto* layout = static_cast<GlInputLayout*>(m_state.inputLayout.Get());
    auto* vs = static_cast<GlVertexShader*>(m_state.vertexShader.Get());
    const std::vector<GfxInputAttribute>* attributes =
        layout ? layout->AttributesFor(vs ? vs->signature : nullptr) : nullptr;
    // False only when a layout is bound but has no match for this vertex shader's inputs. OnDraw
    // then drops the draw. A draw with no layout counts as complete and runs with all attribute
    // arrays disabled.
    m_inputComplete = !layout || attributes;
    uint32_t used = 0;
    GLint base = 0;
    if (attributes && !attributes->empty()) {
        // The first attribute's buffer sets the candidate start vertex, and all others must agree.
        // Offset 320 with stride 32 and offset 160 with stride 16 are both vertex 10, so base is
        // 10; were the second offset 176, vertex 11, base would be 0 and the offsets would go into
        // the pointers.
        const GfxVertexBufferBinding& first = m_state.vertexBuffers[(*attributes)[0].inputSlot];
        bool whole = first.stride > 0 && first.offset % first.stride == 0;
        const uint32_t vertex = whole ? first.offset / first.stride : 0;
        for (const GfxInputAttribute& a : *attributes) {
            const GfxVertexBufferBinding& b = m_state.vertexBuffers[a.inputSlot];
            whole = whole && b.stride > 0 && b.offset % b.stride == 0 && b.offset / b.stride == vertex;
        }
        base = whole ? GLint(vertex) : 0;
        for (const GfxInputAttribute& a : *attributes) {
            const GfxVertexBufferBinding& b = m_state.vertexBuffers[a.inputSlot];
            auto* buffer = static_cast<GlBuffer*>(b.buffer.Get());
            // An attribute without a buffer is left out of the used mask, so the loop at the end
            // disables its array.
            if (!buffer) continue;
            used |= 1u << a.location;
            const GlVertexFormat f = VertexFormatOf(a.format);
            GlShadow::Attribute want;
            want.enabled = true;
            want.buffer = buffer->Serial();
            want.size = f.size;
            want.type = f.type;
            want.normalized = f.normalized;
            want.integer = f.integer;
            want.stride = GLsizei(b.stride);
            // Takes out the part of the offset that base already covers. With offset 320, stride
            // 32 and base 10 only a.byteOffset remains, so moving on to vertex 20 of the same
            // buffer changes no pointer.
            want.offset = uintptr_t(b.offset) - uintptr_t(base) * b.stride + a.byteOffset;
            GlShadow::Attribute& have = m_shadow.attributes[a.location];
            if (!have.enabled) glEnableVertexAttribArray(a.location);
            if (have.buffer != want.buffer || have.size != want.size || have.type != want.type ||
                have.normalized != want.normalized || have.integer != want.integer || have.stride != want.stride ||
                have.offset != want.offset) {
                // The pointer call captures whichever buffer is bound to GL_ARRAY_BUFFER at that
                // moment, so the bind must come first.
                if (m_shadow.arrayBuffer != want.buffer) {
                    glBindBuffer(GL_ARRAY_BUFFER, buffer->name);
                    m_shadow.arrayBuffer = want.buffer;
                }
                const void* pointer = reinterpret_cast<const void*>(want.offset);
                if (f.integer)
                    glVertexAttribIPointer(a.location, f.size, f.type, want.stride, pointer);
                else
                    glVertexAttribPointer(a.location, f.size, f.type, f.normalized, want.stride, pointer);
            }
            have = want;
        }
    }
    // Disables arrays left over from earlier layouts, which would otherwise still be fetched from
    // their old buffers.
    for (uint32_t location = 0; location < 16; ++location) {
        if ((used & (1u << location)) || !m_shadow.attributes[location].enabled) continue;
        glDisableVertexAttribArray(location);
        // Only the flag is cleared. GL keeps the pointer of a disabled array, so the other fields
        // stay true and the same attribute can return with just an enable.
        m_shadow.attributes[location].enabled = false;
    }
    return base;
}

// Brings GL up to date with m_state and draws. Exits before the commit steps leave the dirty bits
// set, so no pending change is lost with a dropped draw.
void GlContext::OnDraw(uint32_t vertexCount, uint32_t startVertex)
{
    bool known = false;
    const GLenum mode = GlTopology(m_state.topology, known);
    if (!known) return;
    m_gl->Use();
    if (m_dirty & GFX_DIRTY_RENDER_TARGETS) m_hasTargets = CommitFramebuffer();
    if (!m_hasTargets) return;
    const uint32_t dirty = m_dirty;
    if (dirty & GFX_DIRTY_VIEWPORT) CommitViewport();
    if (dirty & GFX_DIRTY_SCISSOR) CommitScissor();
    if (dirty & GFX_DIRTY_BLEND) CommitBlend();
    if (dirty & GFX_DIRTY_DEPTH_STENCIL) CommitDepthStencil();
    if (dirty & GFX_DIRTY_RASTERIZER) CommitRasterizer();
    // The second condition asks again after ForgetProgram or a failed attempt, even if no shader
    // was set since.
    if ((dirty & GFX_DIRTY_SHADERS) || !m_program) CommitProgram();
    if (!m_program) {
        // Only the groups committed above are cleared. Shaders, constants, resources, samplers and
        // input stay pending for the first draw that has a program.
        m_dirty &= ~(GFX_DIRTY_RENDER_TARGETS | GFX_DIRTY_VIEWPORT | GFX_DIRTY_SCISSOR | GFX_DIRTY_BLEND |
                     GFX_DIRTY_DEPTH_STENCIL | GFX_DIRTY_RASTERIZER);
        return;
    }
    if (dirty & GFX_DIRTY_CONSTANTS) CommitConstants();
    if (dirty & GFX_DIRTY_RESOURCES) CommitResources();
    if (dirty & GFX_DIRTY_SAMPLERS) CommitSamplers();
    // The vertex shader chooses which elements the layout binds where.
    if (dirty & (GFX_DIRTY_INPUT | GFX_DIRTY_SHADERS)) m_baseVertex = CommitVertexInput();
    m_dirty = 0;
    // As a device does, a draw whose shader takes an input the layout lacks is dropped.
    if (!m_inputComplete) return;
    // startVertex counts from the start vertex found by CommitVertexInput: with base 10 and
    // startVertex 4 the draw begins at vertex 14.
    glDrawArrays(mode, m_baseVertex + GLint(startVertex), GLsizei(vertexCount));
}

// Clears the view through a framebuffer holding just that texture, made at the first clear and
// kept in the view, so the view need not be among the bound render targets.
void GlContext::OnClearRenderTargetView(GfxRenderTargetView* view, const float rgba[4])
{
    m_gl->Use();
    auto* v = static_cast<GlRenderTargetView*>(view);
    if (!v->framebuffer) {
        glGenFramebuffers(1, &v->framebuffer);
        BindDrawFramebuffer(v->framebuffer);
        GlTexture2D* t = v->GlTexture();
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, t->target, t->name, 0);
    }
    BindDrawFramebuffer(v->framebuffer);
    // glClearBuffer obeys the scissor test and the colour mask, while this clear must fill the
    // whole view in all channels. Both are opened up first, and the dirty bits below have the next
    // draw restore them.
    SetScissorTest(false);
    const bool all[4] = {true, true, true, true};
    SetColorMask(all);
    glClearBufferfv(GL_COLOR, 0, rgba);
    m_dirty |= GFX_DIRTY_RENDER_TARGETS | GFX_DIRTY_BLEND | GFX_DIRTY_RASTERIZER;
}

void GlContext::OnClearDepthStencilView(GfxDepthStencilView* view, uint32_t flags, float depth, uint8_t stencil)
{
    m_gl->Use();
    auto* v = static_cast<GlDepthStencilView*>(view);
    if (!v->framebuffer) {
        glGenFramebuffers(1, &v->framebuffer);
        BindDrawFramebuffer(v->framebuffer);
        GlTexture2D* t = v->GlTexture();
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, t->target, t->name, 0);
        // A framebuffer without a colour attachment counts as incomplete in GL 3.3 while its draw
        // or read buffer still names one, so both are set to none.
        glDrawBuffer(GL_NONE);
        // The read buffer belongs to the framebuffer bound for reading: bound elsewhere (the back
        // buffer's, after a present), it would turn that one's reads and blits off for good.
        BindReadFramebuffer(v->framebuffer);
        glReadBuffer(GL_NONE);
    }
    BindDrawFramebuffer(v->framebuffer);
    SetScissorTest(false);
    const GLint s = stencil;
    // Clears obey the write masks, so a depth write left off by the last draw would make this
    // clear do nothing. The GFX_DIRTY_DEPTH_STENCIL bit below brings the draw's masks back.
    if (flags & GFX_CLEAR_DEPTH) SetDepthMask(true);
    if (flags & GFX_CLEAR_STENCIL) SetStencilWriteMask(0xFF);
    // Depth and stencil share one texture, so clearing both goes through the single combined call.
    if ((flags & GFX_CLEAR_DEPTH) && (flags & GFX_CLEAR_STENCIL))
        glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, s);
    else if (flags & GFX_CLEAR_DEPTH)
        glClearBufferfv(GL_DEPTH, 0, &depth);
    else
        glClearBufferiv(GL_STENCIL, 0, &s);
    m_dirty |= GFX_DIRTY_RENDER_TARGETS | GFX_DIRTY_DEPTH_STENCIL | GFX_DIRTY_RASTERIZER;
}

// Textures are mapped straight from their staging copy in system memory, without any GL call; the
// texture must have one for this subresource. Buffers are mapped through GL, for writing.
GfxResult GlContext::OnMap(GfxResource* resource, uint32_t subresource, GfxMap mapType, GfxMappedSubresource* mapped)
{
    if (resource->GetType() == GfxResourceType::Texture2D) {
        auto* t = static_cast<GlTexture2D*>(resource);
        mapped->data = t->staging[subresource].data();
        mapped->rowPitch = t->Pitch(subresource);
        mapped->depthPitch = uint32_t(t->staging[subresource].size());
        return GFX_OK;
    }
    auto* b = static_cast<GlBuffer*>(resource);
    // GL allows one mapping of a buffer at a time, so a second map before OnUnmap is refused.
    if (b->mapped) return GFX_E_INVALIDARG;
    m_gl->Use();
    // This target is not used for drawing, so the shadowed array and uniform buffer bindings stay
    // as they are. OnUnmap and OnUpdateSubresource use it for the same reason.
    glBindBuffer(GL_COPY_WRITE_BUFFER, b->name);
    // WriteDiscard drops the old contents, which lets the driver supply fresh storage while
    // earlier draws still read the old. Otherwise GL does not wait for those draws, so the caller
    // must not write to ranges they still read.
    const GLbitfield access =
        GL_MAP_WRITE_BIT | (mapType == GfxMap::WriteDiscard ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_UNSYNCHRONIZED_BIT);
    void* data = glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(b->Desc().byteWidth), access);
    if (!data) return GFX_E_OUTOFMEMORY;
    b->mapped = true;
    mapped->data = data;
    mapped->rowPitch = b->Desc().byteWidth;
    mapped->depthPitch = b->Desc().byteWidth;
    return GFX_OK;
}

void GlContext::OnUnmap(GfxResource* resource, uint32_t subresource)
{
    // Writes to a mapped texture went directly into its staging memory, so there is nothing to
    // finish; OnCopyTextureRegion reads them from there.
    if (resource->GetType() != GfxResourceType::Buffer) return;
    auto* b = static_cast<GlBuffer*>(resource);
    if (!b->mapped) return;
    m_gl->Use();
    glBindBuffer(GL_COPY_WRITE_BUFFER, b->name);
    glUnmapBuffer(GL_COPY_WRITE_BUFFER);
    b->mapped = false;
}

// For a buffer, box.left and box.right are byte offsets: 64 and 128 replace 64 bytes from byte 64
// on. For a texture the box is in texels and subresource is the mip level.
void GlContext::OnUpdateSubresource(GfxResource* resource, uint32_t subresource, const GfxBox& box, const void* data,
                                    uint32_t rowPitch)
{
    m_gl->Use();
    if (resource->GetType() == GfxResourceType::Buffer) {
        auto* b = static_cast<GlBuffer*>(resource);
        glBindBuffer(GL_COPY_WRITE_BUFFER, b->name);
        glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(box.left), GLsizeiptr(box.right - box.left), data);
        return;
    }
    auto* t = static_cast<GlTexture2D*>(resource);
    BindScratchTexture(GL_TEXTURE_2D, t->name);
    GlUploadRect(GL_TEXTURE_2D, GLint(subresource), GLint(box.left), GLint(box.top), GLsizei(box.right - box.left),
                 GLsizei(box.bottom - box.top), t->Desc().format, data, rowPitch);
}

// Picks one of four routes by which side lives in system memory: row copies, an upload, a
// read-back or a copy inside GL. Texels are moved without conversion, using the destination's
// format and texel size for both sides, so the two formats must have equal texel sizes.
void GlContext::OnCopyTextureRegion(GfxTexture2D* dest, uint32_t destLevel, uint32_t destX, uint32_t destY,
                                    GfxTexture2D* source, uint32_t sourceLevel, const GfxBox& box)
{
    m_gl->Use();
    auto* d = static_cast<GlTexture2D*>(dest);
    auto* s = static_cast<GlTexture2D*>(source);
    const GfxFormat format = d->Desc().format;
    const uint32_t bpp = GfxFormat_Bytes(format);
    const GLsizei w = GLsizei(box.right - box.left), h = GLsizei(box.bottom - box.top);
    if (d->IsStaging() && s->IsStaging()) {
        // Goes row by row because the pitches of the two levels can differ. Column offsets are in
        // bytes: x 3 at 4 bytes per texel starts 12 bytes into the row.
        for (GLsizei y = 0; y < h; ++y)
            std::memcpy(d->staging[destLevel].data() + size_t(destY + y) * d->Pitch(destLevel) + destX * bpp,
                        s->staging[sourceLevel].data() + size_t(box.top + y) * s->Pitch(sourceLevel) + box.left * bpp,
                        size_t(w) * bpp);
        return;
    }
    if (s->IsStaging()) {
        BindScratchTexture(GL_TEXTURE_2D, d->name);
        const uint8_t* from =
            s->staging[sourceLevel].data() + size_t(box.top) * s->Pitch(sourceLevel) + box.left * bpp;
        GlUploadRect(GL_TEXTURE_2D, GLint(destLevel), GLint(destX), GLint(destY), w, h, format, from,
                     s->Pitch(sourceLevel));
        return;
    }
    BindReadFramebuffer(s->LevelFramebuffer(sourceLevel));
    if (d->IsStaging()) {
        // Framebuffer row 0 is the top row, so rows arrive in memory order.
        const GlFormat f = GlFormat_Of(format);
        // Counted in texels, this makes GL step a full destination row after each one read, so a
        // narrow box lands in its own columns. It is reset afterwards because it would alter any
        // later read. Reading into plain memory makes the call wait until the GPU has finished the
        // source.
        glPixelStorei(GL_PACK_ROW_LENGTH, GLint(d->Width(destLevel)));
        glReadPixels(GLint(box.left), GLint(box.top), w, h, f.format, f.type,
                     d->staging[destLevel].data() + size_t(destY) * d->Pitch(destLevel) + destX * bpp);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        return;
    }
    BindScratchTexture(GL_TEXTURE_2D, d->name);
    // Takes its texels from the framebuffer bound for reading just above, so the draw framebuffer
    // and its dirty bit are not involved.
    glCopyTexSubImage2D(GL_TEXTURE_2D, GLint(destLevel), GLint(destX), GLint(destY), GLint(box.left), GLint(box.top),
                        w, h);
}

// Resolves level 0 by a blit between framebuffers. GL demands equal rectangles when the source is
// multisampled, so the destination's size is used for both and the source must match it.
void GlContext::OnResolveSubresource(GfxTexture2D* dest, GfxTexture2D* source)
{
    m_gl->Use();
    auto* d = static_cast<GlTexture2D*>(dest);
    auto* s = static_cast<GlTexture2D*>(source);
    const GLuint from = s->LevelFramebuffer(0);
    const GLuint to = d->LevelFramebuffer(0);
    BindReadFramebuffer(from);
    BindDrawFramebuffer(to);
    // A blit is cut by the scissor rectangle of the draw side, so the test has to be off to cover
    // the whole texture.
    SetScissorTest(false);
    const GLint w = GLint(d->Desc().width), h = GLint(d->Desc().height);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    m_dirty |= GFX_DIRTY_RENDER_TARGETS | GFX_DIRTY_RASTERIZER;
}

// Hands the queued commands to the GPU without waiting for them to finish. Pending dirty state is
// not committed here; it still waits for the next draw.
void GlContext::OnFlush()
{
    m_gl->Use();
    glFlush();
}
