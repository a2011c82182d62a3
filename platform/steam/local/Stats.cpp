#include "platform/steam/local/Stats.h"

#include <json-c/json.h>

#include <cstring>

#include "platform/steam/SteamUserStats.h"
#include "platform/steam/local/JsonFile.h"
#include "platform/steam/local/Leaderboards.h"
#include "platform/steam/local/LocalService.h"
#include "platform/steam/local/Workshop.h"

namespace steam::local {
namespace {

json_object* Member(json_object* object, const char* key)
{
    json_object* value = nullptr;
    return object && json_object_is_type(object, json_type_object) && json_object_object_get_ex(object, key, &value)
               ? value
               : nullptr;
}

// Entries of a member that should be an array; 0 when it is anything else.
size_t Length(json_object* array)
{
    return json_object_is_type(array, json_type_array) ? json_object_array_length(array) : 0;
}

// A name or kind text; null when the value is not a string.
const char* TextOf(json_object* value)
{
    return json_object_is_type(value, json_type_string) ? json_object_get_string(value) : nullptr;
}

// A damaged file is logged and reads as empty, as a missing one does.
json_object* ReadOrLog(const std::string& path)
{
    json_object* root = nullptr;
    std::string error;
    if (ReadJsonFile(path, &root, &error) == FileRead::Failed) Log("Steam service: " + error);
    return root;
}

uint64_t GameId() { return Utils().GetAppID(); }

// The service's own schema; when it has none, the one the game ships beside its data file.
json_object* ReadSchema()
{
    json_object* root = nullptr;
    std::string error;
    FileRead read = ReadJsonFile(StatsSchemaPath(), &root, &error);
    if (read == FileRead::Missing && !ProgramFolder().empty())
        read = ReadJsonFile(ProgramFolder() + "/stats_schema.json", &root, &error);
    if (read == FileRead::Failed) Log("Steam service: " + error);
    return root;
}

}  // namespace

std::string StatsSchemaPath() { return testing::ServiceFolder() + "/stats_schema.json"; }
std::string StatsValuesPath() { return testing::ServiceFolder() + "/stats.json"; }

LocalStats& Stats()
{
    static LocalStats stats;
    return stats;
}

bool LocalStats::RequestCurrent()
{
    CountCall("RequestCurrentStats");
    m_stats.clear();
    m_achievements.clear();
    m_achievementChanges.clear();
    json_object* schema = ReadSchema();
    json_object* stats = Member(schema, "stats");
    for (size_t i = 0; i < Length(stats); ++i) {
        json_object* row = json_object_array_get_idx(stats, i);
        const char* name = TextOf(Member(row, "name"));
        const char* kind = TextOf(Member(row, "kind"));
        if (!name) continue;
        Stat stat;
        stat.kind = kind && !std::strcmp(kind, "float")     ? Kind::Float
                    : kind && !std::strcmp(kind, "avgrate") ? Kind::AvgRate
                                                            : Kind::Int;
        m_stats[name] = stat;
    }
    json_object* achievements = Member(schema, "achievements");
    for (size_t i = 0; i < Length(achievements); ++i)
        if (const char* name = TextOf(json_object_array_get_idx(achievements, i))) m_achievements[name] = false;
    json_object_put(schema);

    json_object* values = ReadOrLog(StatsValuesPath());
    if (json_object* stored = Member(values, "stats"); json_object_is_type(stored, json_type_object)) {
        json_object_object_foreach(stored, name, value)
        {
            const auto it = m_stats.find(name);
            if (it == m_stats.end()) continue;
            Stat& s = it->second;
            if (s.kind == Kind::Int) s.intValue = json_object_get_int(value);
            if (s.kind == Kind::Float) s.floatValue = float(json_object_get_double(value));
            if (s.kind == Kind::AvgRate && Length(value) == 2) {
                s.sumCount = json_object_get_double(json_object_array_get_idx(value, 0));
                s.sumLength = json_object_get_double(json_object_array_get_idx(value, 1));
            }
        }
    }
    json_object* unlocked = Member(values, "achievements");
    for (size_t i = 0; i < Length(unlocked); ++i) {
        const char* name = TextOf(json_object_array_get_idx(unlocked, i));
        const auto it = name ? m_achievements.find(name) : m_achievements.end();
        if (it != m_achievements.end()) it->second = true;
    }
    json_object_put(values);

    const testing::Account& account = Service().Account();
    m_loaded = account.statsReceivedResult == 1;
    UserStatsReceived_t result{};
    result.m_nGameID = GameId();
    result.m_eResult = account.statsReceivedResult;
    result.m_steamIDUser = account.steamId;
    Service().Broadcast(UserStatsReceived_t::k_iCallback, &result, sizeof result);
    return true;
}

LocalStats::Stat* LocalStats::Find(const char* name, Kind kind)
{
    if (!m_loaded || !name) return nullptr;
    const auto it = m_stats.find(name);
    if (it == m_stats.end()) return nullptr;
    // An average rate reads as a float.
    const bool fits = it->second.kind == kind || (kind == Kind::Float && it->second.kind == Kind::AvgRate);
    return fits ? &it->second : nullptr;
}

bool LocalStats::GetInt(const char* name, int32_t* value)
{
    CountCall("GetStat");
    Stat* stat = Find(name, Kind::Int);
    if (stat) *value = stat->intValue;
    return stat != nullptr;
}

bool LocalStats::GetFloat(const char* name, float* value)
{
    CountCall("GetStat");
    Stat* stat = Find(name, Kind::Float);
    if (!stat) return false;
    if (stat->kind == Kind::AvgRate)
        *value = stat->sumLength > 0 ? float(stat->sumCount / stat->sumLength) : 0.0f;
    else
        *value = stat->floatValue;
    return true;
}

bool LocalStats::SetInt(const char* name, int32_t value)
{
    CountCall("SetStat");
    Stat* stat = Find(name, Kind::Int);
    if (stat) stat->intValue = value;
    return stat != nullptr;
}

bool LocalStats::SetFloat(const char* name, float value)
{
    CountCall("SetStat");
    Stat* stat = Find(name, Kind::Float);
    if (!stat || stat->kind != Kind::Float) return false;
    stat->floatValue = value;
    return true;
}

bool LocalStats::UpdateAvgRate(const char* name, float count, double length)
{
    CountCall("UpdateAvgRateStat");
    Stat* stat = Find(name, Kind::AvgRate);
    if (!stat || length <= 0) return false;
    stat->sumCount += count;
    stat->sumLength += length;
    return true;
}

bool LocalStats::GetAchievement(const char* name, bool* achieved)
{
    CountCall("GetAchievement");
    const auto it = m_loaded && name ? m_achievements.find(name) : m_achievements.end();
    if (it == m_achievements.end()) return false;
    *achieved = it->second;
    return true;
}

bool LocalStats::SetAchievement(const char* name, bool achieved)
{
    CountCall(achieved ? "SetAchievement" : "ClearAchievement");
    const auto it = m_loaded && name ? m_achievements.find(name) : m_achievements.end();
    if (it == m_achievements.end()) return false;
    if (it->second != achieved) m_achievementChanges.insert(name);
    it->second = achieved;
    return true;
}

bool LocalStats::Store()
{
    CountCall("StoreStats");
    if (!m_loaded) return false;
    if (m_refusals > 0) {
        --m_refusals;
        return false;
    }
    const int32_t code = Service().Account().statsStoredResult;
    if (code == 1 && !Save()) return false;
    UserStatsStored_t stored{};
    stored.m_nGameID = GameId();
    stored.m_eResult = code;
    Service().Broadcast(UserStatsStored_t::k_iCallback, &stored, sizeof stored);
    for (const std::string& name : m_achievementChanges) {
        UserAchievementStored_t achievement{};
        achievement.m_nGameID = GameId();
        std::strncpy(achievement.m_rgchAchievementName, name.c_str(), sizeof achievement.m_rgchAchievementName - 1);
        Service().Broadcast(UserAchievementStored_t::k_iCallback, &achievement, sizeof achievement);
    }
    m_achievementChanges.clear();
    return true;
}

bool LocalStats::Reset(bool achievementsToo)
{
    CountCall("ResetAllStats");
    if (!m_loaded) return false;
    for (auto& [name, stat] : m_stats) stat = Stat{stat.kind};
    if (achievementsToo)
        for (auto& [name, achieved] : m_achievements) achieved = false;
    return Save();
}

bool LocalStats::Save() const
{
    json_object* root = json_object_new_object();
    json_object* stats = json_object_new_object();
    for (const auto& [name, s] : m_stats) {
        json_object* value = nullptr;
        if (s.kind == Kind::Int) value = json_object_new_int(s.intValue);
        if (s.kind == Kind::Float) value = json_object_new_double(s.floatValue);
        if (s.kind == Kind::AvgRate) {
            value = json_object_new_array();
            json_object_array_add(value, json_object_new_double(s.sumCount));
            json_object_array_add(value, json_object_new_double(s.sumLength));
        }
        json_object_object_add(stats, name.c_str(), value);
    }
    json_object_object_add(root, "stats", stats);
    json_object* unlocked = json_object_new_array();
    for (const auto& [name, achieved] : m_achievements)
        if (achieved) json_object_array_add(unlocked, json_object_new_string(name.c_str()));
    json_object_object_add(root, "achievements", unlocked);
    const bool ok = WriteJsonFile(StatsValuesPath(), root);
    json_object_put(root);
    return ok;
}

void LocalStats::Forget()
{
    m_loaded = false;
    m_stats.clear();
    m_achievements.clear();
    m_achievementChanges.clear();
    m_refusals = 0;
}

bool LocalUserStats::RequestCurrentStats() { return Stats().RequestCurrent(); }
bool LocalUserStats::GetStat(const char* name, int32_t* value) { return Stats().GetInt(name, value); }
bool LocalUserStats::GetStat(const char* name, float* value) { return Stats().GetFloat(name, value); }
bool LocalUserStats::SetStat(const char* name, int32_t value) { return Stats().SetInt(name, value); }
bool LocalUserStats::SetStat(const char* name, float value) { return Stats().SetFloat(name, value); }
bool LocalUserStats::UpdateAvgRateStat(const char* name, float count, double length)
{
    return Stats().UpdateAvgRate(name, count, length);
}
bool LocalUserStats::GetAchievement(const char* name, bool* achieved) { return Stats().GetAchievement(name, achieved); }
bool LocalUserStats::SetAchievement(const char* name) { return Stats().SetAchievement(name, true); }
bool LocalUserStats::ClearAchievement(const char* name) { return Stats().SetAchievement(name, false); }
bool LocalUserStats::StoreStats() { return Stats().Store(); }
bool LocalUserStats::ResetAllStats(bool achievementsToo) { return Stats().Reset(achievementsToo); }

}  // namespace steam::local
