#pragma once
// The texture-page and texture-group built-ins: their run of the resource group's rows.

// Registers the run, in its place in the group's order.
void Texture_AddRows();
