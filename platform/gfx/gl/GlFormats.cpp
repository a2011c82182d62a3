/*
 * Translates the Gfx format, blend, comparison and stencil enums into the GL constants that mean
 * the same. Each function is a plain switch that keeps no state and makes no GL call, so none
 * needs a current context. A blend, comparison or stencil value outside the listed cases falls
 * back to a fixed constant, while an unlisted format gives an all-zero GlFormat.
 */
#include "platform/gfx/gl/GlDevice.h"

GlFormat GlFormat_Of(GfxFormat format)
{
    switch (format) {
    case GfxFormat::RGBA8_UNorm: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    // Stored as GL_RGBA8 like the format above. Only the order of the bytes in client memory
    // differs, so uploads and reads must pass this format value or red and blue swap.
    case GfxFormat::BGRA8_UNorm: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case GfxFormat::R16_Float: return {GL_R16F, GL_RED, GL_HALF_FLOAT};
    case GfxFormat::R32_Float: return {GL_R32F, GL_RED, GL_FLOAT};
    // Blue in the low bits on both sides: GL's 5_6_5 packs red into the high bits.
    case GfxFormat::B5G6R5_UNorm: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case GfxFormat::D24_UNorm_S8_UInt: return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
    default: return {};
    }
}

GLenum GlBlend(GfxBlend blend)
{
    switch (blend) {
    case GfxBlend::Zero: return GL_ZERO;
    case GfxBlend::One: return GL_ONE;
    case GfxBlend::SrcColor: return GL_SRC_COLOR;
    case GfxBlend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case GfxBlend::SrcAlpha: return GL_SRC_ALPHA;
    case GfxBlend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case GfxBlend::DestAlpha: return GL_DST_ALPHA;
    case GfxBlend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case GfxBlend::DestColor: return GL_DST_COLOR;
    case GfxBlend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case GfxBlend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    // Reads the constant set with glBlendColor, so that colour must be current at the draw.
    case GfxBlend::BlendFactor: return GL_CONSTANT_COLOR;
    case GfxBlend::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    }
    return GL_ZERO;
}

GLenum GlComparison(GfxComparison comparison)
{
    switch (comparison) {
    case GfxComparison::Never: return GL_NEVER;
    case GfxComparison::Less: return GL_LESS;
    case GfxComparison::Equal: return GL_EQUAL;
    case GfxComparison::LessEqual: return GL_LEQUAL;
    case GfxComparison::Greater: return GL_GREATER;
    case GfxComparison::NotEqual: return GL_NOTEQUAL;
    case GfxComparison::GreaterEqual: return GL_GEQUAL;
    case GfxComparison::Always: return GL_ALWAYS;
    }
    return GL_ALWAYS;
}

GLenum GlStencilOp(GfxStencilOp op)
{
    switch (op) {
    case GfxStencilOp::Keep: return GL_KEEP;
    case GfxStencilOp::Zero: return GL_ZERO;
    case GfxStencilOp::Replace: return GL_REPLACE;
    // GL_INCR and GL_DECR clamp at the ends of the range. The wrapping pair below uses the _WRAP
    // forms, where 255 plus one becomes 0 in an 8-bit stencil.
    case GfxStencilOp::IncrSat: return GL_INCR;
    case GfxStencilOp::DecrSat: return GL_DECR;
    case GfxStencilOp::Invert: return GL_INVERT;
    case GfxStencilOp::Incr: return GL_INCR_WRAP;
    case GfxStencilOp::Decr: return GL_DECR_WRAP;
    }
    return GL_KEEP;
}
