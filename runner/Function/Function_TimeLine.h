#pragma once
// The timeline_* built-ins: their run of the resource group's rows.
void TimeLine_AddRows();
