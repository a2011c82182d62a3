#pragma once
// The collector built-ins of the "Misc.." group (new-format games only).

// The group's gc_ rows.
void GC_AddRows();
