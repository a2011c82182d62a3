#pragma once
// The sound packs' JSON files read in plain C++, so that the fuzz target reads exactly what the
// game reads: a pack's description "data.json" (its list mode and album) and the track lists
// "data/tracklist.json" and "user_tracklist.json".
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace music {

// The two list modes of the track lists, in their order.
inline constexpr const char* kModes[] = {"standard", "rush"};

// The keys without which a description is no pack.
inline constexpr const char* kNeededKeys[] = {"drop_groups", "move_groups", "clear_groups", "combo_groups", "progressions", "loops"};

struct PackDescription {
    // Why the text is no JSON object the game can decode; empty when it is one.
    std::string unusable;
    // The list mode: "" when a needed key is missing, "standard" without an "info" object or
    // its "mode", else the mode's text ("" for a mode that is no text).
    std::string mode;
    // The album: texts (or numbers) of "info", or these defaults for ones missing or of another
    // type.
    std::string title = "Untitled";
    std::string author = "Unknown";
};

PackDescription ReadPackDescription(std::string_view text);

struct TrackListFile {
    // Why the text is no usable list (every mode is then empty); empty when it is one.
    std::string unusable;
    // Per list mode ("standard", "rush"), the texts of its list in order; other entries dropped.
    std::vector<std::string> modes[std::size(kModes)];
    // How many entries were dropped, and the first one as shown.
    int dropped = 0;
    std::string firstDropped;
};

TrackListFile ReadTrackList(std::string_view text);

}  // namespace music
