// Score uploads at game end, after a check that the score log adds up to the score. A value
// that cannot be sent waits in the Steam user's pending-score file ("profiles/<id>.json"): the
// Base64 text of a signed JSON map {"id", board: value ...}, one value per board, the better
// one kept, written through the save-and-backup path; the Steam object re-sends the file when
// it is created. The signing key is everyone's to read, so no value out of its board's range is
// ever sent, whatever its signature.
#include <string>

#include "game/data/GameStats.h"
#include "game/scripts/save/signed_text.h"
#include "game/scripts/steam/steam.h"

using ksl::Value;

namespace {
constexpr int kMarathon = 0, kEndless = 1, kIntense = 2, kRush = 4, kImpossible = 5;

// The board of a game mode's score; undefined for relaxed.
Value ScoreBoard(const Value& mode)
{
    if (mode == Value(kMarathon)) return "Marathon";
    if (mode == Value(kEndless)) return "Endless";
    if (mode == Value(kIntense)) return "Intense";
    if (mode == Value(kRush)) return "Rush";
    if (mode == Value(kImpossible)) return "Impossible";
    return {};
}

struct PendingFile {
    Value id, folder, path;
};
PendingFile PendingFileOf(ksl::Frame& c, const Value& user)
{
    PendingFile file;
    file.id = ksl::string(c, user);
    file.folder = save::ProfilesFolder(c);
    file.path = file.folder + file.id + ".json";
    return file;
}

Value NewPendingMap(ksl::Frame& c, const Value& id)
{
    const Value map = ksl::ds_map_create(c);
    ksl::ds_map_set(c, map, "id", id);
    return map;
}

constexpr char kWhat[] = "Pending-score file";

Value ReadEncoded(ksl::Frame& c, const Value& path)
{
    return steamgame::CallGlobal(c, v::file_get_verified_encoded, path);
}

// The file's map (the caller owns it), read with its recovery; undefined without one.
Value ReadPendingFile(ksl::Frame& c, const PendingFile& file)
{
    return save::ReadSignedWithBackup(c, kWhat, file.path, ReadEncoded, steamgame::CheckPendingMap);
}

// A value better than the stored one: lower on a board of times, higher elsewhere.
bool Better(ksl::Frame& c, const Value& board, const Value& value, const Value& stored)
{
    return steamgame::IsSpeedrun(c, board) ? value < stored : value > stored;
}
}  // namespace

// (): whether the score equals the sum of the score log.
KSL_SCRIPT(verify_score_log)
{
    const Value log = game::Controller(v::score_log);
    const Value score = Value(game::Controller(v::game_stats))[stats::score];
    Value sum = 0;
    const int size = ksl::ds_list_size(c, log).i32();
    for (int i = 0; i < size; ++i) sum += ksl::ds_list_find_value(c, log, i);
    return score == sum;
}

KSL_SCRIPT(leaderboard_check_game_end)
{
    if (!bool(verify_score_log(c))) return {};
    const Value board = ScoreBoard(game::Controller(v::game_mode));
    if (board.isUndefined()) return {};
    steam_upload_score_failsafe(c, board, Value(game::Controller(v::game_stats))[stats::score]);
    return {};
}

// (mode, time, score): the play time to the speedrun board of a finished marathon-type game.
KSL_SCRIPT(leaderboard_check_finish_marathon)
{
    if (!bool(verify_score_log(c))) return {};
    const Value mode = c.arg(0);
    Value board;
    if (mode == Value(kMarathon) || mode == Value(kIntense))
        board = "Marathon Speedrun";
    else if (mode == Value(kImpossible))
        board = "Impossible Speedrun";
    else
        return {};
    steam_upload_score_failsafe(c, board, c.arg(1));
    return {};
}

// The scores of endless and rush games reach their boards through "game_end".
KSL_SCRIPT(leaderboard_check_finish_endless)
{
    verify_score_log(c);
    return {};
}
KSL_SCRIPT(leaderboard_check_finish_rush)
{
    verify_score_log(c);
    return {};
}

// (board, value)
KSL_SCRIPT_DECLARED(steam_upload_score_failsafe)
{
    const Value board = c.arg(0), value = c.arg(1);
    if (!steamgame::ScoreInRange(c, board, value)) {
        ksl::show_debug_message(c, "Score " + value.str() + " for \"" + board.str() + "\" is out of its range; not sent");
        return {};
    }
    if (ksl::steam_upload_score(c, board, value) == Value(-1)) steam_save_offline_score(c, board, value);
    return {};
}

// (board, value): kept in the user's pending file unless a better value waits there. A file
// that is not a signed map of this user's (edited, signed under another key, not a map, no
// "id") and no backup of it either gives way to a new one, kept aside as ".invalid"; a file of
// another user's is left alone.
KSL_SCRIPT_DECLARED(steam_save_offline_score)
{
    const Value board = c.arg(0), value = c.arg(1);
    const Value user = ksl::steam_get_user_steam_id(c);
    if (user == Value(-1)) return {};
    const PendingFile file = PendingFileOf(c, user);
    if (!ksl::directory_exists(c, file.folder)) ksl::directory_create(c, file.folder);

    Value map = ReadPendingFile(c, file);
    if (!map.isUndefined() && !(ksl::ds_map_find_value(c, map, "id") == file.id)) {
        ksl::ds_map_destroy(c, map);
        return {};
    }
    if (map.isUndefined()) map = NewPendingMap(c, file.id);

    const Value stored = ksl::ds_map_find_value(c, map, board);
    if (!stored.isUndefined() && !Better(c, board, value, stored)) {
        ksl::ds_map_destroy(c, map);
        return {};
    }
    ksl::ds_map_set(c, map, board, value);
    const Value json = ksl::json_encode(c, map);
    ksl::ds_map_destroy(c, map);
    file_save_and_backup(c, file.path, ksl::base64_encode(c, save::SignedText(c, json)));
    return {};
}

// (): the pending file (or its backup, when it is damaged) sent again board by board in
// lb_names order, after both are deleted; a value that cannot be sent now starts a new file.
KSL_SCRIPT_DECLARED(steam_update_offline_score)
{
    const Value user = ksl::steam_get_user_steam_id(c);
    if (user == Value(-1)) return {};
    const PendingFile file = PendingFileOf(c, user);
    if (!ksl::directory_exists(c, file.folder)) return {};

    const Value map = ReadPendingFile(c, file);
    if (map.isUndefined()) return {};
    if (!(ksl::ds_map_find_value(c, map, "id") == file.id)) {
        ksl::ds_map_destroy(c, map);
        return {};
    }
    const Value names = steamgame::SteamObject(v::lb_names);
    const int count = ksl::array_length(c, names).i32();
    // Sent values leave no copy behind that a later start would send again.
    ksl::file_delete(c, file.path);
    if (ksl::file_exists(c, file.path + ".backup")) ksl::file_delete(c, file.path + ".backup");
    for (int i = 0; i < count; ++i) {
        const Value name = names[i];
        const Value value = ksl::ds_map_find_value(c, map, name);
        if (!value.isUndefined()) steam_upload_score_failsafe(c, name, value);
    }
    ksl::ds_map_destroy(c, map);
    return {};
}

KSL_GLOBAL_SCRIPT(steam_send_scores)
{
    steamgame::Bind(c, v::verify_score_log, ksl_Script_verify_score_log);
    steamgame::Bind(c, v::leaderboard_check_game_end, ksl_Script_leaderboard_check_game_end);
    steamgame::Bind(c, v::leaderboard_check_finish_marathon, ksl_Script_leaderboard_check_finish_marathon);
    steamgame::Bind(c, v::leaderboard_check_finish_endless, ksl_Script_leaderboard_check_finish_endless);
    steamgame::Bind(c, v::leaderboard_check_finish_rush, ksl_Script_leaderboard_check_finish_rush);
    steamgame::Bind(c, v::steam_upload_score_failsafe, ksl_Script_steam_upload_score_failsafe);
    steamgame::Bind(c, v::steam_save_offline_score, ksl_Script_steam_save_offline_score);
    steamgame::Bind(c, v::steam_update_offline_score, ksl_Script_steam_update_offline_score);
    return {};
}
