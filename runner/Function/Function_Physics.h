#pragma once
// Physics world, fixture, joint and particle built-ins.

// Registers the group in its fixed order.
void Physics_RegisterBuiltins();
