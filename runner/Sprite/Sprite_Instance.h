#pragma once
// An instance's sprite: its frames and the skeleton of a skeletal sprite.
#include <cstdint>

class CInstance;
class CSkeletonInstance;

float Instance_GetImageIndex(CInstance* instance);
// The sprite's frame count, or track 0's of a skeletal sprite's skeleton; 0 without a sprite.
int32_t Instance_GetImageNumber(const CInstance* instance);
// Made from the sprite's skeleton data on first need; null for a sprite that is not skeletal.
CSkeletonInstance* Instance_GetSkeletonInstance(CInstance* instance);

// What instance code asks of sprites (runner/Object/Instance_Sprite.h), installed when the sprite
// table starts.
void Sprite_InstallInstanceHooks();
