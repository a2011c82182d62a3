#pragma once
// The high-score built-ins over the table of Run_Score.h, registered in their place among the
// interaction group's rows.
void HighScore_AddRows();

// Text drawing with the current font, colour and alignment, installed by the text drawing at
// start-up; until then draw_highscore raises "not implemented: draw_highscore".
struct HighScoreTextHooks {
    void (*draw)(float x, float y, const char* text) = nullptr;
    float (*width)(const char* text) = nullptr;
};
void HighScore_SetTextHooks(const HighScoreTextHooks& hooks);
