#include "runner/Function/Function_HighScore.h"

#include <cmath>
#include <cstdio>

#include "runner/Code/RValue.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Run/Run_Score.h"

namespace {
HighScoreTextHooks s_text;

// Places are counted from 1.
int32_t IndexOfPlace(RValue* args) { return Arg_GetInt32(args, 0) - 1; }
}  // namespace

void HighScore_SetTextHooks(const HighScoreTextHooks& hooks) { s_text = hooks; }

void F_HighscoreClear(RValue*, CInstance*, CInstance*, int, RValue*) { HighScore_Clear(); }

void F_HighscoreAdd(RValue*, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    HighScore_Add(name ? name : "", Arg_GetInt32(args, 1));
}

void F_HighscoreValue(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(result, HighScore_GetValue(IndexOfPlace(args)));
}

void F_HighscoreName(RValue* result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = HighScore_GetName(IndexOfPlace(args));
    RValue_SetString(result, name ? name : "");
}

void F_DrawHighscore(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (!s_text.draw || !s_text.width) {
        Function_NotImplemented(result, self, other, argc, args);
        return;
    }
    const float x1 = float(Arg_GetReal(args, 0)), y1 = float(Arg_GetReal(args, 1));
    const float x2 = float(Arg_GetReal(args, 2)), y2 = float(Arg_GetReal(args, 3));
    const float step = std::trunc((y2 - y1) / 10.0f);
    for (int32_t row = 0; row < HIGHSCORE_COUNT; ++row) {
        const float y = y1 + float(row) * step;
        const char* name = HighScore_GetName(row);
        s_text.draw(x1, y, name ? name : "");
        char value[16];
        std::snprintf(value, sizeof value, "%d", HighScore_GetValue(row));
        s_text.draw(x2 - s_text.width(value), y, value);
    }
}
