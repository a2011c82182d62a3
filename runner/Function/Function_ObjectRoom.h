#pragma once
// Registers the object and room built-ins in their place among the resource group's rows.
void ObjectRoom_AddRows();
