#pragma once
// The skeleton_* and draw_skeleton* built-ins, in the two runs the graphics group registers in
// their places. Most work on self's skeleton and answer their default when self has none.
void Skeleton_AddRows();
void Skeleton_AddQueryRows();
