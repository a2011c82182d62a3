#pragma once
// The animcurve_* built-ins: two runs of the resource group's rows, the look-ups and evaluation,
// then the constructors (newer-format games only).
void AnimCurve_AddReadRows();
void AnimCurve_AddMakeRows();
