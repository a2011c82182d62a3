#pragma once
// For game tests whose game has no default font yet (no game controller setting one up): the
// global `lettering` is bound, before the first room, to a function that answers the library's
// own element once the default font is registered and, until then, an element that keeps its
// settings and measures and draws nothing, so that game code drawing text runs without fonts.
namespace gametest {

// Off: the library's own `lettering` stays in the global. On again in TearDown.
void QuietText(bool on);

}  // namespace gametest
