// Leaderboard downloads for the leaderboard page (a page of ten entries, or the friends' entries)
// and for the end-of-game page (the player's own entry on the board of the mode just played).
// A request only starts the download: the Steam object keeps its id and turns the matching
// result into the page's rows.
#include <algorithm>

#include "game/scripts/steam/steam.h"

using ksl::Value;

KSL_VAR(steam_get_scores)
KSL_VAR(steam_get_my_score)
KSL_VAR(board_names)
KSL_VAR(selected_board)
KSL_VAR(selected_filter)
KSL_VAR(scroll)
KSL_VAR(status)

namespace {

constexpr int kPageSize = 10;
constexpr int kTopScores = 0, kAroundMe = 1, kFriends = 2;
constexpr int kPending = 0;

ksl::MemberRef Page(const ksl::Var& name) { return ksl::at(Value(obj::steam_leaderboards_obj), name); }

Value BoardName() { return Value(Page(v::board_names))[Value(Page(v::selected_board)).i32()]; }

}  // namespace

// The page of the chosen board and filter; ranks before 1 are never asked for.
KSL_SCRIPT(steam_get_scores)
{
    const Value board = BoardName();
    const Value filter = Page(v::selected_filter);
    const int64_t start = Value(Page(v::scroll)).i64() * kPageSize;
    if (filter == Value(kTopScores)) {
        steamgame::SteamObject(v::score_get) = ksl::steam_download_scores(
            c, board, double(std::max<int64_t>(start + 1, 1)), double(std::max<int64_t>(start + kPageSize, kPageSize)));
    } else if (filter == Value(kAroundMe)) {
        steamgame::SteamObject(v::score_get) =
            ksl::steam_download_scores_around_user(c, board, double(start), double(start + kPageSize - 1));
    } else if (filter == Value(kFriends)) {
        steamgame::SteamObject(v::score_get) = ksl::steam_download_friends_scores(c, board);
    }
    Page(v::status) = Value::Int64(kPending);
    return {};
}

// The player's own entry on the board of the current mode; the relaxed mode has no board and
// keeps the one chosen before.
KSL_SCRIPT(steam_get_my_score)
{
    static const struct {
        int mode, board;
    } kBoards[] = {{0, 0}, {1, 1}, {2, 2}, {4, 3}, {5, 5}};
    const Value mode = game::Controller(v::game_mode);
    for (const auto& b : kBoards)
        if (mode == Value(b.mode)) Page(v::selected_board) = b.board;
    steamgame::SteamObject(v::score_get) = ksl::steam_download_scores_around_user(c, BoardName(), 0, 0);
    Page(v::status) = Value::Int64(kPending);
    return {};
}

KSL_GLOBAL_SCRIPT(steam_get_scores)
{
    steamgame::Bind(c, v::steam_get_scores, ksl_Script_steam_get_scores);
    steamgame::Bind(c, v::steam_get_my_score, ksl_Script_steam_get_my_score);
    return {};
}
