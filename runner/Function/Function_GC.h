#pragma once
// The collector built-ins of the "Misc.." group (new-format games only).
struct RValue;
class CInstance;

void F_GCCollect(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GCEnable(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GCIsEnabled(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GCGetStats(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GCTargetFrameTime(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GCGetTargetFrameTime(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
