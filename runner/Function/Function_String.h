#pragma once
// The string built-ins of the "Math.." group.

// The string run, in its place in the group's order.
void String_AddRows();
