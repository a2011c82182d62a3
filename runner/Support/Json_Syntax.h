#pragma once
// The one nesting limit of JSON text in both directions, and the strict grammar check of text
// the direct reader leaves to the tokener.
//
// kJsonDepthLimit counts objects and arrays (maps and lists, structs and script arrays when
// writing) open at once, the outermost at level 1; scalars add no level. Writing and reading
// recurse once per level (a few hundred bytes of native stack each), so 1000 levels stay far
// inside the smallest thread stack while no real save or data text comes near it. Past the
// limit the built-ins raise kJsonTooDeepMessage instead of recursing further.
#include <cstddef>

constexpr int kJsonDepthLimit = 1000;
constexpr const char* kJsonTooDeepMessage = "JSON nested deeper than 1000 levels";

enum class JsonSyntax { Valid, Invalid, TooDeep };

// The text is exactly one JSON value with white space around it (RFC 8259: no comments,
// trailing commas, single quotes, unquoted names, NaN or Infinity, leading zeros, bare "1.",
// raw control characters in strings, or text after the value), nested no deeper than the
// limit. Runs without recursion.
JsonSyntax JsonSyntax_Check(const char* text, size_t length, int limit = kJsonDepthLimit);
