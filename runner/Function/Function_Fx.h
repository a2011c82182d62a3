#pragma once
// The effect-object (fx_*) built-ins: their run of the resource group's rows.

// Registers the run, in its place in the group's order.
void Fx_AddRows();
