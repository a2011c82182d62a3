#pragma once
// Registers the path built-ins in their place among the resource group's rows.
void Path_AddRows();
