#pragma once
// The animcurve_* built-ins. Their names are registered with the resource group (newer-format
// games only); this puts the routines behind them.
void AnimCurve_InstallBuiltins();
