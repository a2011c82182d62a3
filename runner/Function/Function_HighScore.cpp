/*
 * Lets scripts clear, fill, read and draw the score table kept by Run_Score. Script places start
 * at 1 and table rows at 0, so the reading built-ins convert first. Drawing goes through the hooks
 * in s_text, which must be installed beforehand.
 */
#include "runner/Function/Function_HighScore.h"

#include <cmath>
#include <cstdio>

#include "runner/Code/RValue.h"
#include "runner/Function/ArgGetters.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Run/Run_Score.h"

namespace {
HighScoreTextHooks s_text;

// Places are counted from 1.
int32_t IndexOfPlace(RValue* args) { return Arg_GetInt32(args, 0) - 1; }
}  // namespace

void HighScore_SetTextHooks(const HighScoreTextHooks& hooks) { s_text = hooks; }

BUILTIN(F_HighscoreClear) { HighScore_Clear(); }

BUILTIN(F_HighscoreAdd)
{
    const char* name = Arg_GetString(args, 0);
    HighScore_Add(name ? name : "", Arg_GetInt32(args, 1));
}

BUILTIN(F_HighscoreValue)
{
    RValue_SetReal(result, HighScore_GetValue(IndexOfPlace(args)));
}

BUILTIN(F_HighscoreName)
{
    const char* name = HighScore_GetName(IndexOfPlace(args));
    RValue_SetString(result, name ? name : "");
}

BUILTIN(F_DrawHighscore)
{
    if (!s_text.draw || !s_text.width) {
        Function_NotImplemented(result, self, other, argc, args);
        return;
    }
    const float x1 = float(Arg_GetReal(args, 0)), y1 = float(Arg_GetReal(args, 1));
    const float x2 = float(Arg_GetReal(args, 2)), y2 = float(Arg_GetReal(args, 3));
    // The height is cut into tenths and truncated to whole units, so y1 = 0 and y2 = 205 give a
    // step of 20 and rows at 0, 20, 40 and so on.
    const float step = std::trunc((y2 - y1) / 10.0f);
    for (int32_t row = 0; row < HIGHSCORE_COUNT; ++row) {
        const float y = y1 + float(row) * step;
        const char* name = HighScore_GetName(row);
        s_text.draw(x1, y, name ? name : "");
        char value[16];
        std::snprintf(value, sizeof value, "%d", HighScore_GetValue(row));
        // Taking the text width off makes the score end at x2, which is why drawing needs both
        // hooks.
        s_text.draw(x2 - s_text.width(value), y, value);
    }
}

static const BuiltinFunctionRow kHighScoreRows[] = {
    {"highscore_clear", 0, F_HighscoreClear},
    {"highscore_add", 2, F_HighscoreAdd},
    {"highscore_value", 1, F_HighscoreValue},
    {"highscore_name", 1, F_HighscoreName},
    {"draw_highscore", 4, F_DrawHighscore},
};

void HighScore_AddRows() { Function_AddTable(kHighScoreRows); }
