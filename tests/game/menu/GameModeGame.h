#pragma once
// The game-mode page's tests: the menu game with an unlock registry holding every mode's entry
// in a chosen state, the texts the cards read, and the sprite calls taken as lines.
#include <string>
#include <vector>

#include "tests/game/menu/MenuGame.h"

KSL_DECLARE_CONSTRUCTOR(ScaffoldManager)
KSL_DECLARE_CONSTRUCTOR(ScaffoldEntry)
KSL_VAR(Add)
KSL_VAR(SetState)

namespace menutest {

class GameModeGame : public MenuGame {
protected:
    static constexpr int kPage = 10, kCards = 2;
    // The unlock keys in page order.
    static constexpr const char* kKeys[] = {"marathon", "endless", "rush", "intense", "relaxed", "impossible"};

    void SetUp() override
    {
        MenuGame::SetUp();
        sounds = &Rebind("play_menu_sfx");
        sprites = &ReplaceBuiltin("draw_sprite_ext");
    }
    // states: a digit per key in page order; each title "T-<key>", each description "D-<key>",
    // the locked text "Locked".
    void Prepare(ksl::Frame& c, const std::string& states, bool impossible)
    {
        const ksl::Value registry = ScaffoldManager(c);
        for (size_t k = 0; k < std::size(kKeys); ++k) {
            ksl::callMember(c, registry, v::Add, ScaffoldEntry(c, kKeys[k]));
            ksl::callMember(c, registry, v::SetState, kKeys[k], states.at(k) - '0');
        }
        const ksl::Value game = obj::game_obj;
        Set(game, "scaffolding", registry);
        Set(game, "impossible", impossible);
        const ksl::Value texts = Get(game, "localized");
        for (const char* key : kKeys) {
            Set(texts, ("mode_" + std::string(key)).c_str(), "T-" + std::string(key));
            Set(texts, ("gamemode_desc_" + std::string(key)).c_str(), "D-" + std::string(key));
        }
        Set(texts, "gamemode_locked", "Locked");
    }
    // "sprite frame x y xscale yscale angle colour alpha" per call; emptied.
    std::vector<std::string> SpriteCalls()
    {
        std::vector<std::string> out;
        for (const auto& call : sprites->calls) {
            std::string line;
            for (const auto& a : call.args) line += (line.empty() ? "" : " ") + a;
            out.push_back(line);
        }
        sprites->calls.clear();
        return out;
    }
    gametest::Recorder* sounds = nullptr;
    gametest::Recorder* sprites = nullptr;
};

}  // namespace menutest
