#pragma once
// The game's web address, which the game's texts point players to.
namespace game {
inline constexpr char kWebAddress[] = "https://prismvale.example/";
}
