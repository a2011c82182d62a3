#pragma once
// The timeline_* built-ins. Their names are registered with the resource group; this puts the
// routines behind them.
void TimeLine_InstallBuiltins();
