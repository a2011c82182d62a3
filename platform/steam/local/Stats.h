#pragma once
// The service's statistics and achievements: names and kinds from "stats_schema.json" (the
// service's own, else the one a game ships in its program folder), the player's values in
// "stats.json" (written by each accepted store and by a reset).
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace steam::local {

class LocalStats {
public:
    bool RequestCurrent();
    bool GetInt(const char* name, int32_t* value);
    bool GetFloat(const char* name, float* value);
    bool SetInt(const char* name, int32_t value);
    bool SetFloat(const char* name, float value);
    bool UpdateAvgRate(const char* name, float count, double length);
    bool GetAchievement(const char* name, bool* achieved);
    bool SetAchievement(const char* name, bool achieved);
    bool Store();
    bool Reset(bool achievementsToo);
    void RefuseStores(int count) { m_refusals = count; }
    // The values end with the service; the next run asks for them again.
    void Forget();

    enum class Kind { Int, Float, AvgRate };
    struct Stat {
        Kind kind = Kind::Int;
        int32_t intValue = 0;
        float floatValue = 0;
        double sumCount = 0;
        double sumLength = 0;
    };

private:
    Stat* Find(const char* name, Kind kind);
    bool Save() const;

    bool m_loaded = false;
    std::map<std::string, Stat> m_stats;
    std::map<std::string, bool> m_achievements;  // every name of the schema
    std::set<std::string> m_achievementChanges;  // since the last store
    int m_refusals = 0;
};

LocalStats& Stats();

std::string StatsSchemaPath();
std::string StatsValuesPath();

}  // namespace steam::local
