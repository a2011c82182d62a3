#pragma once
// The game's community page, which the main menu opens and the game's texts point players to.
namespace game {
inline constexpr char kWebAddress[] = "https://prismvale.example/community";
}
