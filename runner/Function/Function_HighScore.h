#pragma once
// The high-score built-ins of the interaction group over the table of Run_Score.h.
#include "runner/Function/Function_Registry.h"

void F_HighscoreClear(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HighscoreAdd(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HighscoreValue(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HighscoreName(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawHighscore(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

// Text drawing with the current font, colour and alignment, installed by the text drawing at
// start-up; until then draw_highscore raises "not implemented: draw_highscore".
struct HighScoreTextHooks {
    void (*draw)(float x, float y, const char* text) = nullptr;
    float (*width)(const char* text) = nullptr;
};
void HighScore_SetTextHooks(const HighScoreTextHooks& hooks);
