/*
 * Tests the operating-system helpers for locale, kernel version and opening links. The parsers are
 * fed tables of texts, while the tests that depend on the environment change it and put it back
 * through SavedEnv or the fixture. Opening links is checked with a small script placed first on
 * the PATH, which writes down its arguments for Record to read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "platform/os/OsServices.h"

namespace {

namespace fs = std::filesystem;

TEST(OsLocale, ParsesLocaleNames)
{
    // The languages that parse have two or three letters, so x and english give nothing. Encoding
    // and modifier are dropped, and the region comes out in capitals.
    const struct { const char* name; const char* language; const char* region; } cases[] = {
        {"da_DK.UTF-8", "da", "DK"}, {"en_US", "en", "US"}, {"fil_PH.UTF-8", "fil", "PH"},
        {"sr_RS@latin", "sr", "RS"}, {"de", "de", ""}, {"pt_br", "pt", "BR"},
        {"C", "", ""}, {"POSIX", "", ""}, {"C.UTF-8", "", ""}, {"", "", ""}, {"x_YY", "", ""},
        {"english_1", "", ""},
    };
    for (const auto& c : cases) {
        os::UserLocale l = os::ParseLocaleName(c.name);
        EXPECT_EQ(l.language, c.language) << c.name;
        EXPECT_EQ(l.region, c.region) << c.name;
    }
}

// Restores one environment variable at the end of the scope, also when an assertion leaves the
// test early. The name is kept as a pointer and must outlive the object; the value is copied
// because setenv may invalidate what getenv returned.
class SavedEnv {
public:
    explicit SavedEnv(const char* name) : name_(name)
    {
        if (const char* v = std::getenv(name)) value_ = v, had_ = true;
    }
    ~SavedEnv()
    {
        if (had_) setenv(name_, value_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::string value_;
    bool had_ = false;
};

TEST(OsLocale, LcAllThenLcMessagesThenLang)
{
    SavedEnv a("LC_ALL"), m("LC_MESSAGES"), l("LANG");
    setenv("LANG", "fr_FR.UTF-8", 1);
    setenv("LC_MESSAGES", "da_DK.UTF-8", 1);
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(os::GetUserLocale().language, "ja");
    unsetenv("LC_ALL");
    EXPECT_EQ(os::GetUserLocale().region, "DK");
    unsetenv("LC_MESSAGES");
    EXPECT_EQ(os::GetUserLocale().language, "fr");
    unsetenv("LANG");
    EXPECT_EQ(os::GetUserLocale().language, "");
}

TEST(OsVersion, ParsesKernelReleases)
{
    // The result is major times 65536 plus minor, so 5.15 gives 327695. Further parts are ignored,
    // a missing minor counts as 0, and text without a leading number, or with one too large, gives
    // -1.
    const std::pair<const char*, int> cases[] = {
        {"6.1.0-18-amd64", 6 * 65536 + 1}, {"5.15", 5 * 65536 + 15}, {"4", 4 * 65536},
        {"3.10.0-1160.el7.x86_64", 3 * 65536 + 10}, {"abc", -1}, {"", -1}, {"99999999.1", -1},
    };
    for (auto [release, expected] : cases) EXPECT_EQ(os::ParseOsVersion(release), expected) << release;
    EXPECT_GT(os::GetOsVersion(), 65536);
}

// A stand-in opener on the PATH that writes each argument it gets, NUL-terminated.
class FakeOpener : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("h8_opener_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        record_ = dir_ / "args";
        std::ofstream script(dir_ / "xdg-open");
        // The record is written under another name and then renamed, so Record does not meet a
        // half-written file.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" << record_.string() << ".tmp\"\n"
               << "mv \"" << record_.string() << ".tmp\" \"" << record_.string() << "\"\n";
        script.close();
        chmod((dir_ / "xdg-open").c_str(), 0755);
        if (const char* p = std::getenv("PATH")) oldPath_ = p;
        setenv("PATH", (dir_.string() + ":/usr/bin:/bin").c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", oldPath_.c_str(), 1);
        fs::remove_all(dir_);
    }

    // The opener runs on its own; wait (boundedly) for its record.
    std::string Record()
    {
        // Up to 500 waits of 10 ms, about 5 seconds; without a record the result is an empty
        // string.
        for (int i = 0; i < 500 && !fs::exists(record_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(record_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path dir_, record_;
    std::string oldPath_;
};

TEST_F(FakeOpener, TheUrlIsOneArgumentAndNeverSeenByAShell)
{
    const std::string url = "https://example.com/a b?x=1&y=$(touch " + (dir_ / "pwned").string() + ");`id` 'q'";
    ASSERT_EQ(os::OpenUrl(url), os::UrlLaunch::Started);
    // A single NUL at the end means a single argument; a split at the space would have left
    // another in the middle.
    EXPECT_EQ(Record(), url + std::string(1, '\0'));
    EXPECT_FALSE(fs::exists(dir_ / "pwned"));
}

TEST_F(FakeOpener, TextsWithoutASchemeNeverReachTheOpener)
{
    for (const char* url : {"", "--help", "-x:y", ":x", "1http://a", "ht tp://a", "/etc/passwd", "a_b:c"})
        EXPECT_EQ(os::OpenUrl(url), os::UrlLaunch::Failed) << url;
    EXPECT_TRUE(os::UrlHasScheme("svn+ssh://h"));
    EXPECT_TRUE(os::UrlHasScheme("file:/x"));
    // The opener runs on its own, so a wrong launch needs a moment to leave its record.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(record_));
}

TEST_F(FakeOpener, NoOpenerIsToldApart)
{
    // The system directories must go as well, or a real xdg-open there could be found.
    setenv("PATH", dir_.string().c_str(), 1);
    fs::remove(dir_ / "xdg-open");
    EXPECT_EQ(os::OpenUrl("https://example.com/"), os::UrlLaunch::NoLauncher);
}

}  // namespace
