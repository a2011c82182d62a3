/*
 * Stores each leaderboard as a JSON file and answers the find, download and upload calls from it.
 * A find loads the board, creates it if asked, and gives its name a handle; the later calls turn
 * that handle back into a name and read the file again. Ranks are not saved but worked out by
 * sorting whenever they are needed. Downloads keep a copy of the chosen entries under a second
 * kind of handle until Forget. Results go out through Service().StartCall, with a flag for I/O
 * failures.
 */
#include "platform/steam/local/Leaderboards.h"

#include <json-c/json.h>

#include <algorithm>
#include <string>

#include "platform/steam/local/FileNames.h"
#include "platform/steam/local/LocalService.h"

namespace steam::local {
namespace {
using testing::Board;
using testing::BoardEntry;

std::string BoardPath(const std::string& name)
{
    return testing::ServiceFolder() + "/leaderboards/" + EncodeFileName(name) + ".json";
}

int64_t ReadInt(json_object* object, const char* key, int64_t fallback)
{
    json_object* value = nullptr;
    return json_object_object_get_ex(object, key, &value) ? json_object_get_int64(value) : fallback;
}

// The boards a game ships beside its data file; false when it ships none or not this one.
bool ShippedBoard(const std::string& name, Board* board)
{
    // Supplies only sort and display; a key the row lacks keeps the value already in board, so the
    // caller must set defaults first. The first row with a matching name wins.
    const std::string folder = ProgramFolder();
    if (folder.empty()) return false;
    json_object* root = nullptr;
    std::string error;
    const FileRead read = ReadJsonFile(folder + "/steam_leaderboards.json", &root, &error);
    if (read == FileRead::Failed) Log("Steam service: " + error);
    if (read != FileRead::Ok) return false;
    bool found = false;
    if (json_object_is_type(root, json_type_array)) {
        for (size_t i = 0; i < json_object_array_length(root) && !found; ++i) {
            json_object* row = json_object_array_get_idx(root, i);
            json_object* rowName = nullptr;
            if (!json_object_object_get_ex(row, "name", &rowName) || name != json_object_get_string(rowName)) continue;
            board->sort = int32_t(ReadInt(row, "sort", board->sort));
            board->display = int32_t(ReadInt(row, "display", board->display));
            found = true;
        }
    }
    json_object_put(root);
    return found;
}

// Better by the board's sort: lower first for ascending, higher first otherwise.
bool Better(const Board& board, int32_t a, int32_t b)
{
    // Strict, so equal scores are not better: std::stable_sort requires this, and a tied upload
    // under keep-best does not replace the stored score.
    return board.sort == k_ELeaderboardSortMethodAscending ? a < b : a > b;
}

// Entry indices in rank order; ties keep their stored order.
std::vector<size_t> RankOrder(const Board& board)
{
    // Scores 50, 80, 80 on a descending board give the order 1, 2, 0: the two ties stay as stored
    // and the 50 comes last.
    std::vector<size_t> order(board.entries.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&board](size_t a, size_t b) {
        return Better(board, board.entries[a].score, board.entries[b].score);
    });
    return order;
}

// 1-based rank of the player, 0 when the player has no entry.
int32_t RankOf(const Board& board, uint64_t steamId)
{
    const std::vector<size_t> order = RankOrder(board);
    // Tied players get different ranks, as r is a position in the order: with scores 50, 80, 80 on
    // a descending board the third stored player is rank 2.
    for (size_t r = 0; r < order.size(); ++r)
        if (board.entries[order[r]].steamId == steamId) return int32_t(r + 1);
    return 0;
}
}  // namespace

FileRead LoadBoard(const std::string& name, Board* board, std::string* error)
{
    json_object* root = nullptr;
    const FileRead read = ReadJsonFile(BoardPath(name), &root, error);
    if (read != FileRead::Ok) return read;
    *board = Board{};
    board->sort = int32_t(ReadInt(root, "sort", board->sort));
    board->display = int32_t(ReadInt(root, "display", board->display));
    json_object* entries = nullptr;
    if (json_object_object_get_ex(root, "entries", &entries) && json_object_is_type(entries, json_type_array)) {
        for (size_t i = 0; i < json_object_array_length(entries); ++i) {
            json_object* row = json_object_array_get_idx(entries, i);
            BoardEntry entry;
            entry.steamId = uint64_t(ReadInt(row, "steam_id", 0));
            entry.score = int32_t(ReadInt(row, "score", 0));
            json_object* value = nullptr;
            if (json_object_object_get_ex(row, "persona_name", &value)) entry.personaName = json_object_get_string(value);
            if (json_object_object_get_ex(row, "details", &value) && json_object_is_type(value, json_type_array)) {
                const size_t n = std::min<size_t>(json_object_array_length(value), kLeaderboardStoredDetailsMax);
                for (size_t d = 0; d < n; ++d)
                    entry.details.push_back(int32_t(json_object_get_int64(json_object_array_get_idx(value, d))));
            }
            board->entries.push_back(std::move(entry));
        }
    }
    json_object_put(root);
    return FileRead::Ok;
}

bool SaveBoard(const std::string& name, const Board& board)
{
    json_object* root = json_object_new_object();
    json_object_object_add(root, "name", json_object_new_string(name.c_str()));
    json_object_object_add(root, "sort", json_object_new_int(board.sort));
    json_object_object_add(root, "display", json_object_new_int(board.display));
    json_object* entries = json_object_new_array();
    for (const BoardEntry& e : board.entries) {
        json_object* row = json_object_new_object();
        json_object_object_add(row, "steam_id", json_object_new_int64(int64_t(e.steamId)));
        json_object_object_add(row, "score", json_object_new_int(e.score));
        json_object* details = json_object_new_array();
        const size_t n = std::min<size_t>(e.details.size(), kLeaderboardStoredDetailsMax);
        for (size_t d = 0; d < n; ++d) json_object_array_add(details, json_object_new_int(e.details[d]));
        json_object_object_add(row, "details", details);
        json_object_object_add(row, "persona_name", json_object_new_string(e.personaName.c_str()));
        json_object_array_add(entries, row);
    }
    json_object_object_add(root, "entries", entries);
    const bool ok = WriteJsonFile(BoardPath(name), root);
    json_object_put(root);
    return ok;
}

LocalUserStats& UserStats()
{
    static LocalUserStats stats;
    return stats;
}

bool LocalUserStats::Read(const std::string& name, Board* board, bool* exists)
{
    std::string error;
    // A missing file is not a failure: the board may be one the game ships, which exists with no
    // entries until a first upload saves it. Only a read that failed returns false, and callers
    // turn that into an I/O failure.
    switch (LoadBoard(name, board, &error)) {
    case FileRead::Failed:
        Log("Steam service: " + error);
        return false;
    case FileRead::Missing:
        *board = Board{};
        *exists = ShippedBoard(name, board);
        return true;
    case FileRead::Ok: break;
    }
    *exists = true;
    // Remembers the names seen here so that StoredPersonaName can answer for players met on a
    // board; a later board with another name for the same id replaces it.
    for (const BoardEntry& e : board->entries)
        if (!e.personaName.empty()) m_names[e.steamId] = e.personaName;
    return true;
}

SteamLeaderboard_t LocalUserStats::HandleFor(const std::string& name)
{
    const auto it = std::find(m_boards.begin(), m_boards.end(), name);
    // A handle is the position plus one, so the third distinct name gets 3 and 0 stays free to
    // mean no board. Names must therefore not be removed or reordered singly while handles are in
    // use.
    if (it != m_boards.end()) return SteamLeaderboard_t(it - m_boards.begin() + 1);
    m_boards.push_back(name);
    return m_boards.size();
}

// The pointer leads into m_boards, so it holds until HandleFor adds a name or Forget clears the
// list. 0 and numbers past the end give null.
const std::string* LocalUserStats::NameOf(SteamLeaderboard_t board) const
{
    return board >= 1 && board <= m_boards.size() ? &m_boards[board - 1] : nullptr;
}

SteamAPICall_t LocalUserStats::Find(const char* operation, const char* name, const Board* created)
{
    const std::string boardName = name ? name : "";
    RecordCall(operation, boardName);
    LeaderboardFindResult_t result{};
    bool ioFailure = TakeCallFailure(operation);
    Board board;
    bool exists = false;
    if (!ioFailure) ioFailure = !Read(boardName, &board, &exists);
    // An existing or shipped board keeps its own sort and display; created applies only when none
    // was found. A board that is not found is still a completed call, with m_bLeaderboardFound at
    // 0.
    if (!ioFailure && !exists && created) {
        ioFailure = !SaveBoard(boardName, *created);
        exists = !ioFailure;
    }
    if (!ioFailure && exists) {
        result.m_hSteamLeaderboard = HandleFor(boardName);
        result.m_bLeaderboardFound = 1;
    }
    return Service().StartCall(LeaderboardFindResult_t::k_iCallback, &result, sizeof result, ioFailure);
}

SteamAPICall_t LocalUserStats::FindOrCreateLeaderboard(const char* name, ELeaderboardSortMethod sort,
                                                       ELeaderboardDisplayType display)
{
    Board created;
    created.sort = sort;
    created.display = display;
    return Find("FindOrCreateLeaderboard", name, &created);
}

SteamAPICall_t LocalUserStats::FindLeaderboard(const char* name) { return Find("FindLeaderboard", name, nullptr); }

const char* LocalUserStats::GetLeaderboardName(SteamLeaderboard_t board)
{
    const std::string* name = NameOf(board);
    return name ? name->c_str() : "";
}

SteamAPICall_t LocalUserStats::DownloadLeaderboardEntries(SteamLeaderboard_t handle, ELeaderboardDataRequest request,
                                                          int32_t start, int32_t end)
{
    const std::string* name = NameOf(handle);
    RecordCall("DownloadLeaderboardEntries", (name ? *name : std::string("?")) + " " + std::to_string(request) + " " +
                                                 std::to_string(start) + " " + std::to_string(end));
    LeaderboardScoresDownloaded_t result{handle, 0, 0};
    Board board;
    bool exists = false;
    // The name test must stand before Read, whose argument dereferences it. An unknown handle is
    // an I/O failure here, while an upload to one completes with m_bSuccess at 0.
    const bool ioFailure = TakeCallFailure("DownloadLeaderboardEntries") || !name || !Read(*name, &board, &exists);
    if (!ioFailure) {
        const testing::Account& account = Service().Account();
        const std::vector<size_t> order = RankOrder(board);
        std::vector<Ranked> chosen;
        // Takes a 0-based place in the order and stores the 1-based rank. The entry is copied, so
        // a later upload does not change a finished download.
        auto take = [&](size_t r) { chosen.push_back({board.entries[order[r]], int32_t(r + 1)}); };
        const int64_t count = int64_t(order.size());
        if (request == k_ELeaderboardDataRequestGlobal) {
            // Both ends are inclusive 1-based ranks, cut to the board: 0 to 3 on a board of 5
            // gives ranks 1, 2 and 3.
            for (int64_t r = std::max<int64_t>(start, 1); r <= std::min<int64_t>(end, count); ++r) take(size_t(r - 1));
        } else if (request == k_ELeaderboardDataRequestGlobalAroundUser) {
            if (const int32_t own = RankOf(board, account.steamId); own > 0) {
                // start and end are offsets from the player's rank: rank 4 with -2 and 2 on a
                // board of 5 gives 2 to 5. The sum is done in 64 bits so that extreme offsets
                // cannot overflow. Without an entry of the player's own, nothing is chosen and the
                // call still succeeds.
                const int64_t from = std::max<int64_t>(int64_t(own) + start, 1);
                const int64_t to = std::min<int64_t>(int64_t(own) + end, count);
                for (int64_t r = from; r <= to; ++r) take(size_t(r - 1));
            }
        } else if (request == k_ELeaderboardDataRequestFriends) {
            // start and end are not used for friends. Ranks stay those of the whole board, so
            // friends placed 2nd and 7th are reported as 2 and 7.
            for (size_t r = 0; r < order.size(); ++r) {
                const uint64_t id = board.entries[order[r]].steamId;
                if (id == account.steamId ||
                    std::find(account.friends.begin(), account.friends.end(), id) != account.friends.end())
                    take(r);
            }
        }
        result.m_hSteamLeaderboardEntries = m_nextDownload++;
        result.m_cEntryCount = int32_t(chosen.size());
        m_downloads[result.m_hSteamLeaderboardEntries] = std::move(chosen);
    }
    return Service().StartCall(LeaderboardScoresDownloaded_t::k_iCallback, &result, sizeof result, ioFailure);
}

bool LocalUserStats::GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index,
                                                   LeaderboardEntry_t* entry, int32_t* details, int32_t detailsMax)
{
    const auto it = m_downloads.find(entries);
    if (it == m_downloads.end() || index < 0 || size_t(index) >= it->second.size() || !entry) return false;
    const Ranked& ranked = it->second[size_t(index)];
    *entry = LeaderboardEntry_t{ranked.entry.steamId, ranked.rank, ranked.entry.score,
                                int32_t(ranked.entry.details.size()), 0};
    // A negative detailsMax counts as 0, and a null details skips the copy. With 10 stored and
    // room for 4, four are copied while m_cDetails says 10.
    const size_t n = std::min<size_t>(ranked.entry.details.size(), size_t(std::max(0, detailsMax)));
    if (details) std::copy_n(ranked.entry.details.begin(), n, details);
    return true;
}

SteamAPICall_t LocalUserStats::UploadLeaderboardScore(SteamLeaderboard_t handle, ELeaderboardUploadScoreMethod method,
                                                      int32_t score, const int32_t* details, int32_t detailsCount)
{
    const std::string* name = NameOf(handle);
    RecordCall("UploadLeaderboardScore", (name ? *name : std::string("?")) + " " + std::to_string(method) + " " +
                                             std::to_string(score) + " " + std::to_string(detailsCount));
    LeaderboardScoreUploaded_t result{};
    result.m_hSteamLeaderboard = handle;
    result.m_nScore = score;
    Board board;
    bool exists = false;
    bool ioFailure = TakeCallFailure("UploadLeaderboardScore") || (name && !Read(*name, &board, &exists));
    if (!ioFailure && name) {
        const testing::Account& account = Service().Account();
        auto own = std::find_if(board.entries.begin(), board.entries.end(),
                                [&account](const BoardEntry& e) { return e.steamId == account.steamId; });
        // Must be taken before the entry changes below; 0 means the player had none.
        result.m_nGlobalRankPrevious = RankOf(board, account.steamId);
        // The end test comes first because own may be dereferenced only when it points to an
        // entry. With a stored 100 on an ascending board, 90 replaces it under keep-best and 100
        // does not.
        const bool changed = own == board.entries.end() || method == k_ELeaderboardUploadScoreMethodForceUpdate ||
                             Better(board, score, own->score);
        if (changed) {
            // Inserting may move the entries, so own is taken again from the result. A new entry
            // goes last and thus ranks behind earlier ones with the same score.
            if (own == board.entries.end()) own = board.entries.insert(board.entries.end(), BoardEntry{});
            own->steamId = account.steamId;
            own->score = score;
            own->personaName = account.personaName;
            const int32_t n = std::clamp(detailsCount, 0, kLeaderboardStoredDetailsMax);
            own->details.assign(details ? details : nullptr, details ? details + n : nullptr);
            ioFailure = !SaveBoard(*name, board);
        }
        result.m_bSuccess = ioFailure ? 0 : 1;
        result.m_bScoreChanged = changed && !ioFailure;
        result.m_nGlobalRankNew = RankOf(board, account.steamId);
    }
    return Service().StartCall(LeaderboardScoreUploaded_t::k_iCallback, &result, sizeof result, ioFailure);
}

const char* LocalUserStats::StoredPersonaName(uint64_t steamId) const
{
    const auto it = m_names.find(steamId);
    return it == m_names.end() ? nullptr : it->second.c_str();
}

// Numbering starts again at 1, so handles given before this call may later stand for another board
// or download and must be dropped by their holders.
void LocalUserStats::Forget()
{
    m_boards.clear();
    m_downloads.clear();
    m_nextDownload = 1;
    m_names.clear();
}

}  // namespace steam::local
