#pragma once
// The runner's own image block, made once from the images the particle and font code draw and
// kept for the life of the process, registered with the graphics layer.
void StartUp_RegisterBuiltinImages();
