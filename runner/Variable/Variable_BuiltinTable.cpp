/*
 * Converts written values for the built-in variables' setters and holds the game and frame state
 * behind those variables. The rounding and flag helpers all start from Builtin_Number, so they
 * differ only in what they do with the number afterwards. Caption records in the game state are
 * counted references, which storing and resetting must release.
 */
#include "runner/Variable/Variable_BuiltinTable.h"

#include <cmath>

#include "runner/Code/RefString.h"

BuiltinGameState g_BuiltinGame = {0, 0, 0, false, false, false, false, nullptr, nullptr, nullptr, 0, -1, 1024};
BuiltinFrameState g_BuiltinFrame = {0.0f, -1, -1};

void Variable_AddBuiltinRows(const BuiltinVariableRow* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i) Variable_AddBuiltin(rows[i].name, rows[i].getter, rows[i].setter, rows[i].setter);
}

double Builtin_Number(const RValue* value)
{
    return RValue_GetKind(value) == KIND_NUMBER ? value->val : RValue_ToReal(value);
}

double Builtin_Rounded(const RValue* value) { return std::nearbyint(Builtin_Number(value)); }

int32_t Builtin_RoundedInt(const RValue* value) { return Double_ToInt32(Builtin_Rounded(value)); }

bool Builtin_NonzeroFlag(const RValue* value)
{
    // 0.5 rounds to 0 and gives false, 0.6 gives true, and so does -1, unlike in
    // Builtin_RoundedFlag.
    return std::nearbyint(static_cast<float>(Builtin_Number(value))) != 0.0f;
}

bool Builtin_RoundedFlag(const RValue* value) { return Builtin_Rounded(value) > 0.5; }

void Builtin_StoreRecord(RefCountedString** slot, const RValue* value)
{
    if (RValue_GetKind(value) != KIND_STRING || !value->pString) return;
    // The new reference is taken before the old one is released, so storing the record already in
    // the slot cannot free it.
    RefCountedString_AddRef(value->pString);
    if (*slot) RefCountedString_Release(*slot);
    *slot = value->pString;
}

void BuiltinGame_Reset()
{
    for (RefCountedString** s :
         {&g_BuiltinGame.captionScore, &g_BuiltinGame.captionLives, &g_BuiltinGame.captionHealth})
        if (*s) RefCountedString_Release(*s);
    // Must follow the releases, since it overwrites the caption pointers with null.
    g_BuiltinGame = {0, 0, 0, false, false, false, false, nullptr, nullptr, nullptr, 0, -1, 1024};
}
