#pragma once
// Registers the asset tag built-ins in their place among the resource group's rows.
void Tags_AddRows();
