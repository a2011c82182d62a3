/*
 * Declares the bitmap, vector and skeleton functions that the kinds table stores as pointers, so a
 * CSprite method such as ComputeBoundingBox can call through Kind() without testing the kind
 * itself. Skeletons declare no stretched, tiled or bounds function: their row leaves the first two
 * unset and fills the bounds slot with a function that does nothing.
 */
#pragma once
// The kinds' own operations, each in the file of its subject, gathered into the rows of
// Sprite_Kinds.cpp.
#include <cstdint>
#include <string>

#include "runner/Sprite/SpriteKind.h"

bool SpriteBitmap_ReadBody(CSprite& s, const SpriteRecordPlace& at, std::string* damage);
bool SpriteVector_ReadBody(CSprite& s, const SpriteRecordPlace& at, std::string* damage);
bool SpriteSkeleton_ReadBody(CSprite& s, const SpriteRecordPlace& at, std::string* damage);

void SpriteBitmap_Draw(CSprite* s, const SpriteFrameDraw& d);
void SpriteVector_Draw(CSprite* s, const SpriteFrameDraw& d);
void SpriteSkeleton_Draw(CSprite* s, const SpriteFrameDraw& d);
void SpriteBitmap_DrawStretched(CSprite* s, int32_t frame, float x, float y, float w, float h, uint32_t colour,
                                float alpha);
void SpriteVector_DrawStretched(CSprite* s, int32_t frame, float x, float y, float w, float h, uint32_t colour,
                                float alpha);
void SpriteBitmap_DrawTiled(CSprite* s, const SpriteTiledDraw& d);
void SpriteVector_DrawTiled(CSprite* s, const SpriteTiledDraw& d);

void SpriteBitmap_OpaqueBounds(CSprite* s);
void SpriteVector_OpaqueBounds(CSprite* s);

int32_t SpriteBitmap_SetResidency(CSprite& s, bool prefetch, const char* caller);
int32_t SpriteVector_SetResidency(CSprite& s, bool prefetch, const char* caller);
int32_t SpriteSkeleton_SetResidency(CSprite& s, bool prefetch, const char* caller);

// Bitmap and vector rows fill this slot with a function returning null, so a call through the
// table can give null.
CSkeletonSprite* SpriteSkeleton_Live(const CSprite& s);
