#pragma once
// Registers draw_texture_flush and draw_flush in their place among the matrix group's rows.
void Flush_AddRows();
