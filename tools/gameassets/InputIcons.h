#pragma once
// The icons of gamepad buttons that prompts show inline, and the markers of the remapping,
// name-entry, profile and settings pages and of the colour editor's menu: white on clear, so
// the text's colour tints them, all one height.
#include <cstdint>
#include <string>

#include "tools/datawriter/Image.h"

namespace gameassets {

// The menu font's line height: an icon sits in a line of text.
inline constexpr int32_t kIconHeight = 12;

// The icon of the sprite name; an empty image for a name that is no icon.
datawriter::Image InputIcon(const std::string& name);

// The "new" badge: the word cut out of a tab like the shoulder buttons'.
datawriter::Image NewBadge();

}  // namespace gameassets
