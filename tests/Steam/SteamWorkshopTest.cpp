// Workshop items over the local service: creating and updating an item, tags and content
// folders, queries with their results and released handles, item details, subscriptions and
// installs with their broadcasts and the allow-list, and downloads of shared files kept inside
// the save area.
#include <sys/stat.h>

#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_List.h"
#include "runner/Support/LoadSave.h"
#include "runner/Support/Whitelist.h"
#include "tests/Steam/SteamRunningFixture.h"

namespace {
using steam::testing::WorkshopItem;

// Item details also give the owner's account id, which is the low 32 bits of this value.
constexpr uint64_t kPlayer = 76561197960287930ull;
// The running game's app id. Items seeded with another consumer app, such as 777, stand for other
// games.
constexpr uint32_t kApp = 12345;

// The details keys, in the order the maps are made.
const char* const kDetailKeys[] = {
    "published_file_id", "result",      "file_type",      "creator_app_id",     "consumer_app_id",
    "title",             "description", "steam_id_owner", "time_created",       "time_updated",
    "time_added_to_user_list", "visibility", "banned",    "accepted_for_use",   "tags_truncated",
    "tags",              "handle_file", "handle_preview_file", "filename",      "file_size",
    "preview_file_size", "url",         "votes_up",       "votes_down",         "score",
    "num_children",      "account_id_owner"};

class SteamWorkshopTest : public SteamRunningFixture {
protected:
    // The list is global, and starting Steam can add folders to it, so it is cleared after the
    // base SetUp; a test then sees only what it adds itself.
    void SetUp() override
    {
        SteamRunningFixture::SetUp();
        Whitelist_Clear(&g_WriteAllowList);
    }
    // Cleared last, so that nothing this test allowed is left for tests that run later in the same
    // process.
    void TearDown() override
    {
        SteamRunningFixture::TearDown();
        Whitelist_Clear(&g_WriteAllowList);
    }
    // Ids and handles travel as 64-bit integers because a double is exact only up to 2^53. The
    // cast keeps the bits, and a test casts back the same way when it reads a handle.
    static Value I64(uint64_t v) { return Value(RValue_Int64(int64_t(v))); }
    static WorkshopItem Item(uint64_t id, uint32_t app, uint64_t owner, std::vector<std::string> tags,
                             std::string title = "item")
    {
        WorkshopItem item;
        item.id = id;
        item.consumerApp = app;
        item.owner = owner;
        item.tags = std::move(tags);
        item.title = std::move(title);
        return item;
    }
    // Seeds an item with one content file.
    void Seed(const WorkshopItem& item)
    {
        // An ASSERT in a helper leaves only the helper: the test is marked as failed but runs on.
        // Item 2001, for example, gets the file items/2001/level.txt holding "level 2001".
        ASSERT_TRUE(steam::testing::WriteWorkshopItem(item));
        const std::string folder = world.dir + "/service/workshop/items/" + std::to_string(item.id);
        std::system(("mkdir -p '" + folder + "'").c_str());
        std::ofstream(folder + "/level.txt") << "level " << item.id;
    }
    // Returns copies, so the result outlives a later clear of the recorded events. The count comes
    // first because at would throw on an event without a type.
    std::vector<SteamEvent> EventsOf(const std::string& type)
    {
        std::vector<SteamEvent> out;
        for (const SteamEvent& e : SteamEvents())
            if (e.count("event_type") && e.at("event_type") == type) out.push_back(e);
        return out;
    }
    // A fresh start of Steam, as a new run of the game would make.
    void Restart()
    {
        // Only the bridge is forgotten. The service keeps its subscriptions and installs, and the
        // app id is still in the game header, so Steam_Init finds the same player and game as
        // before.
        Steam_Shutdown();
        Steam_ResetForTests();
        Steam_Init();
        ASSERT_TRUE(Steam_IsInitialised());
    }
};

TEST_F(SteamWorkshopTest, AnItemIsCreatedAndUpdatedWithItsTagsAndContent)
{
    // An asynchronous call returns a request id, and its event carries the same id as text. That
    // is how a result is matched to its call throughout these tests.
    const double created = Call("steam_ugc_create_item", {N(kApp), N(0)});
    Frames();
    auto creates = EventsOf("ugc_create_item");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].at("id"), SteamValueText(RValue_Real(created)));
    EXPECT_EQ(creates[0].at("result"), "1");
    EXPECT_EQ(creates[0].at("legal_agreement_required"), "0");
    const std::string idText = creates[0].at("published_file_id");
    // 64-bit values are written as text with a trailing L. stoull stops at the first character
    // that is not a digit, so "4001L" gives 4001.
    ASSERT_EQ(idText.back(), 'L');
    const uint64_t item = std::stoull(idText);

    const Value update = CallValue("steam_ugc_start_item_update", {N(kApp), I64(item)});
    ASSERT_EQ(KindOf(update), KIND_INT64);
    const uint64_t handle = uint64_t(update.v.v64);
    EXPECT_EQ(Call("steam_ugc_set_item_title", {I64(handle), S("Castle")}), 1);
    EXPECT_EQ(Call("steam_ugc_set_item_description", {I64(handle), S("A castle")}), 1);
    EXPECT_EQ(Call("steam_ugc_set_item_visibility", {I64(handle), N(2)}), 1);
    // An array with no string in it and a value that is no array are both refused before the
    // service is called.
    EXPECT_EQ(Call("steam_ugc_set_item_tags", {I64(handle), Numbers({1, 2})}), 0);
    EXPECT_EQ(Call("steam_ugc_set_item_tags", {I64(handle), S("not an array")}), 0);
    EXPECT_EQ(Calls("SetItemTags"), 0) << "nothing is sent without a string";
    // In a mixed array the number is dropped and the strings keep their order, so the service gets
    // "maps,hard".
    EXPECT_EQ(Call("steam_ugc_set_item_tags", {I64(handle), Values({S("maps"), N(3), S("hard")})}), 1);
    EXPECT_EQ(Args("SetItemTags"), std::vector<std::string>{"maps,hard"});
    // A content folder must exist when it is named. The path is taken relative to the save folder,
    // so the same kind of call works once save/content has been made.
    EXPECT_EQ(Call("steam_ugc_set_item_content", {I64(handle), S("nowhere")}), 0);
    EXPECT_TRUE(InOrder(debug.text, {"ERROR:failed to find content directory nowhere\n"}));
    std::system(("mkdir -p '" + world.dir + "/save/content'").c_str());
    std::ofstream(world.dir + "/save/content/map.txt") << "castle map";
    EXPECT_EQ(Call("steam_ugc_set_item_content", {I64(handle), S("content")}), 1);
    EXPECT_EQ(Call("steam_ugc_set_item_preview", {I64(handle), S("content/map.txt")}), 1);
    // The setters above only fill in the update; submitting it is what applies them to the item,
    // and the event reports the outcome.
    const double submitted = Call("steam_ugc_submit_item_update", {I64(handle), S("first")});
    Frames();
    auto updates = EventsOf("ugc_update_item");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].at("id"), SteamValueText(RValue_Real(submitted)));
    EXPECT_EQ(updates[0].at("result"), "1");

    WorkshopItem stored;
    // Read from the service's own store and not through the bridge, so it shows what really
    // arrived there.
    ASSERT_TRUE(steam::testing::ReadWorkshopItem(item, &stored));
    EXPECT_EQ(stored.title, "Castle");
    EXPECT_EQ(stored.description, "A castle");
    EXPECT_EQ(stored.visibility, 2);
    EXPECT_EQ(stored.tags, (std::vector<std::string>{"maps", "hard"}));
    // The content folder was copied file by file into the item's folder, without the name
    // "content" in the path.
    EXPECT_EQ(world.ReadFile(world.dir + "/service/workshop/items/" + std::to_string(item) + "/map.txt"),
              "castle map");

    const int32_t map = DsMap_Create();
    // Status 7 has no name and gives "unknown", while 3 gives "UploadingContent". The same map is
    // used for both calls, so the second must replace the value under a key that is already there.
    steam::testing::SetUpdateProgress(handle, 7, 10, 20);
    EXPECT_EQ(Call("steam_ugc_get_item_update_progress", {I64(handle), N(map)}), 1);
    Value key("status_string");
    EXPECT_EQ(SteamValueText(DsMap_Get(map)->Find(&key.v)->value), "unknown");
    steam::testing::SetUpdateProgress(handle, 3, 10, 20);
    Call("steam_ugc_get_item_update_progress", {I64(handle), N(map)});
    EXPECT_EQ(SteamValueText(DsMap_Get(map)->Find(&key.v)->value), "UploadingContent");
    DsMap_Destroy(map);
}

TEST_F(SteamWorkshopTest, QueriesGiveTheirResultsInDetailMapsAndReleaseEveryHandle)
{
    // Only 2001 and 2002 have both this player and this app. 2003 differs in its owner and 2004 in
    // its app, so the user query must find exactly two.
    Seed(Item(2001, kApp, kPlayer, {"maps", "easy"}, "Mine one"));
    Seed(Item(2002, kApp, kPlayer, {"maps", "hard"}, "Mine two"));
    Seed(Item(2003, kApp, 99, {"maps"}, "Theirs"));
    Seed(Item(2004, 777, kPlayer, {"maps"}, "Other game"));

    const Value mine = CallValue("steam_ugc_create_query_user", {N(0), N(0), N(0), N(1)});
    ASSERT_EQ(KindOf(mine), KIND_INT64);
    Call("steam_ugc_query_add_required_tag", {mine, S("maps")});
    // The tag alone would match seeded items; the search text is what leaves this query empty.
    const Value none = CallValue("steam_ugc_create_query_all", {N(0), N(0), N(1)});
    EXPECT_EQ(Call("steam_ugc_query_add_required_tag", {none, S("maps")}), 1);
    EXPECT_EQ(Call("steam_ugc_query_set_search_text", {none, S("nothing like this")}), 1);
    // A query handle stays open from its creation until its result has been handled, whether or
    // not anything was found.
    EXPECT_EQ(steam::testing::OpenQueryCount(), 2);
    const double mineId = Call("steam_ugc_send_query", {mine});
    const double noneId = Call("steam_ugc_send_query", {none});
    Frames();
    EXPECT_EQ(steam::testing::OpenQueryCount(), 0) << "every handle is released";
    auto queries = EventsOf("ugc_query");
    ASSERT_EQ(queries.size(), 2u);
    // Events are told apart by request id, so the test does not depend on the order in which the
    // two answers arrive.
    for (const SteamEvent& e : queries) {
        if (e.at("id") == SteamValueText(RValue_Real(noneId))) {
            EXPECT_EQ(e.at("num_results"), "0");
            // An empty result carries no list key at all, so a reader must check for the key
            // before using it.
            EXPECT_EQ(e.count("results_list"), 0u);
            continue;
        }
        EXPECT_EQ(e.at("id"), SteamValueText(RValue_Real(mineId)));
        EXPECT_EQ(e.at("result"), "1");
        EXPECT_EQ(e.at("num_results"), "2");
        EXPECT_EQ(e.at("total_matching"), "2");
        EXPECT_EQ(e.at("ugc_query_handle"), SteamValueText(mine.v));
    }
    // The nested list is gone with its event; read it while the event runs.
    SteamEvents().clear();
    // A hook without captures can't reach the test's locals, so it leaves its findings in the
    // event. It records the event first, which makes back() the event being delivered, and then
    // adds the titles to it.
    Async_SetDeliveryHook([](int32_t number) {
        RecordSteamEvent(number);
        Value key("results_list");
        CDS_MapEntry* entry = DsMap_Get(async_load)->Find(&key.v);
        if (!entry) return;
        // The event map holds the list's index as a number, and each list element is in turn the
        // index of a details map.
        CDS_List* list = DsList_Get(int32_t(entry->value.val));
        std::string titles;
        for (int32_t i = 0; list && i < list->Size(); ++i) {
            CDS_Map* details = DsMap_Get(int32_t(list->GetAt(i)->val));
            Value title("title");
            titles += SteamValueText(details->Find(&title.v)->value) + ";";
            std::string keys;
            for (const char* k : kDetailKeys) {
                Value name(k);
                if (!details->Find(&name.v)) keys += std::string(k) + " missing;";
            }
            // The size and the key check work together: all 27 names are present and the map holds
            // exactly 27 entries, so there is no extra key either.
            EXPECT_EQ(details->Size(), 27);
            EXPECT_EQ(keys, "");
        }
        SteamEvents().back()["titles"] = titles;
    });
    const Value again = CallValue("steam_ugc_create_query_user", {N(0), N(0), N(0), N(1)});
    Call("steam_ugc_send_query", {again});
    Frames();
    ASSERT_EQ(SteamEvents().size(), 1u);
    EXPECT_EQ(SteamEvents()[0].at("titles"), "Mine one;Mine two;");
}

TEST_F(SteamWorkshopTest, ItemDetailsCarryTheDetailKeysOnlyOnSuccess)
{
    Seed(Item(3001, kApp, kPlayer, {"a", "b"}, "Known"));
    // A seeded item, an id that was never seeded and a call made to fail. They end with results 1,
    // 9 and 0, which the checks below rely on.
    Call("steam_ugc_request_item_details", {I64(3001), N(60)});
    Call("steam_ugc_request_item_details", {I64(3999), N(60)});
    steam::testing::FailCalls("RequestUGCDetails", 1);
    Call("steam_ugc_request_item_details", {I64(3001), N(60)});
    Frames();
    auto details = EventsOf("ugc_item_details");
    ASSERT_EQ(details.size(), 3u);
    // Filing by result works because the three results differ; two equal ones would overwrite each
    // other, and at would throw for a missing one.
    std::map<std::string, SteamEvent> byResult;
    for (const SteamEvent& e : details) byResult[e.at("result")] = e;
    EXPECT_EQ(byResult["1"].at("title"), "Known");
    EXPECT_EQ(byResult["1"].at("tags"), "a,b");
    EXPECT_EQ(byResult["1"].at("published_file_id"), "3001L");
    EXPECT_EQ(byResult["1"].at("account_id_owner"), std::to_string(uint32_t(kPlayer)));
    // A failed request still sends an event, but without the item's keys. Code reading it must
    // look at the result before the title.
    for (const char* failed : {"9", "0"}) {
        SCOPED_TRACE(failed);
        EXPECT_EQ(byResult[failed].count("title"), 0u);
        EXPECT_EQ(byResult[failed].at("cached_data"), "0");
    }
}

TEST_F(SteamWorkshopTest, SubscriptionsAndInstallsArriveAndOpenTheItemFolder)
{
    Seed(Item(4001, kApp, 99, {}));
    Seed(Item(4002, 777, 99, {}));
    Call("steam_ugc_subscribe_item", {I64(4001)});
    Call("steam_ugc_subscribe_item", {I64(4002)});
    Frames();
    // The call results come back for both items. Only the broadcast, which is a separate event, is
    // filtered by app.
    EXPECT_EQ(EventsOf("ugc_subscribe_item").size(), 2u);
    auto broadcasts = EventsOf("ugc_item_subscribed");
    ASSERT_EQ(broadcasts.size(), 1u) << "another app's item is ignored";
    EXPECT_EQ(broadcasts[0], (SteamEvent{{"#", "69"}, {"event_type", "ugc_item_subscribed"},
                                         {"published_file_id", "4001L"}}));
    // The count covers the item of the other app too, since the subscription itself was made.
    EXPECT_EQ(Call("steam_ugc_num_subscribed_items", {}), 2);

    // Installed while the game runs: the folder is open before the event reaches the game.
    ASSERT_TRUE(steam::testing::InstallWorkshopItem(4001));
    const std::string file = steam::testing::WorkshopInstallPath(4001) + "/level.txt";
    char resolved[1024];
    // A frame's two steps are run by hand here to look between them: Steam_Process opens the
    // folder and queues the event, and Async_ProcessQueue delivers it. A game that reads the item
    // in its event handler needs this order.
    Steam_Process();
    EXPECT_TRUE(Whitelist_Contains(&g_WriteAllowList, file.c_str()));
    // An absolute path in an allowed folder resolves to itself and is not moved below the save
    // folder.
    EXPECT_EQ(LoadSave_ResolveSavePath(resolved, sizeof resolved, file.c_str()), 0);
    EXPECT_STREQ(resolved, file.c_str());
    EXPECT_TRUE(EventsOf("ugc_item_installed").empty());
    Async_ProcessQueue();
    EXPECT_EQ(EventsOf("ugc_item_installed").size(), 1u);
    EXPECT_TRUE(InOrder(debug.text, {"SteamUGC - an item was installed (fa1)\n",
                                     "Adding Workshop Item to whitelist: "}));

    Call("steam_ugc_unsubscribe_item", {I64(4002)});
    Frames();
    EXPECT_EQ(EventsOf("ugc_unsubscribe_item").size(), 1u);
    EXPECT_TRUE(EventsOf("ugc_item_unsubscribed").empty()) << "another app's item";

    // The install info adds the folder even without a map.
    Whitelist_Clear(&g_WriteAllowList);
    // An index of -1 names no map, yet the call succeeds and still opens the folder. Item 4002 was
    // never installed, so the same call for it answers 0.
    EXPECT_EQ(Call("steam_ugc_get_item_install_info", {I64(4001), N(-1)}), 1);
    EXPECT_TRUE(Whitelist_Contains(&g_WriteAllowList, file.c_str()));
    EXPECT_EQ(Call("steam_ugc_get_item_install_info", {I64(4002), N(-1)}), 0);
    const int32_t map = DsMap_Create();
    EXPECT_EQ(Call("steam_ugc_get_item_update_info", {I64(4001), N(map)}), 1);
    Value installed("is_installed");
    EXPECT_EQ(SteamValueText(DsMap_Get(map)->Find(&installed.v)->value), "1");
    DsMap_Destroy(map);
    const int32_t list = DsList_Create();
    EXPECT_EQ(Call("steam_ugc_get_subscribed_items", {N(list)}), 1);
    // 4002 was unsubscribed above, so the first entry is 4001, stored as a 64-bit value.
    EXPECT_EQ(SteamValueText(*DsList_Get(list)->GetAt(0)), "4001L");
    EXPECT_EQ(Call("steam_ugc_get_subscribed_items", {N(-1)}), 0);
}

TEST_F(SteamWorkshopTest, StartUpAllowsEveryInstalledSubscribedItemAndALegacyItemsFolder)
{
    // A legacy item is a single file instead of a folder, so what has to be opened is the folder
    // that holds the file.
    WorkshopItem legacy = Item(5002, kApp, 99, {});
    legacy.legacyFile = "old.bin";
    Seed(Item(5001, kApp, 99, {}));
    Seed(legacy);
    for (uint64_t id : {5001, 5002}) {
        ASSERT_TRUE(steam::testing::InstallWorkshopItem(id));
        Call("steam_ugc_subscribe_item", {I64(id)});
    }
    Frames();
    // Installing and subscribing may have filled the list already. After this, any folder in it
    // was added by the restart.
    Whitelist_Clear(&g_WriteAllowList);
    debug.text.clear();
    Restart();
    EXPECT_TRUE(InOrder(debug.text, {"Found 2 subscribed items\n"}));
    const std::string folder = world.dir + "/service/workshop/installed/";
    // The question is asked with a file path; what must be in the list is that file's folder.
    EXPECT_TRUE(Whitelist_HasDirectory(&g_WriteAllowList, (folder + "5001/level.txt").c_str()));
    EXPECT_TRUE(Whitelist_HasDirectory(&g_WriteAllowList, (folder + "5002/old.bin").c_str()))
        << "a legacy item opens its file's folder";
}

TEST_F(SteamWorkshopTest, ADownloadGoesIntoTheSaveAreaAndNeverOutOfIt)
{
    // 7 is the byte length of "payload". The file must be written and then shared before there is
    // a handle to download by.
    Call("steam_file_write", {S("shared.txt"), S("payload"), N(7)});
    Call("steam_file_share", {S("shared.txt")});
    Frames();
    const uint64_t file = steam::testing::SharedFileHandle("shared.txt");
    const double id = Call("steam_ugc_download", {I64(file), S("dl/out.txt")});
    Frames();
    auto downloads = EventsOf("ugc_download");
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0], (SteamEvent{{"#", "69"},
                                        {"id", SteamValueText(RValue_Real(id))},
                                        {"event_type", "ugc_download"},
                                        {"result", "1"},
                                        {"original_filename", "shared.txt"},
                                        {"dest_filename", "dl/out.txt"},
                                        {"ugc_handle", std::to_string(file) + "L"}}));
    // The test never makes the folder dl, so the download creates it below the save folder.
    EXPECT_EQ(world.ReadFile(world.dir + "/save/dl/out.txt"), "payload");

    // A path that leaves the save folder is refused at once with -1 in place of a request id, so
    // no event follows.
    EXPECT_EQ(Call("steam_ugc_download", {I64(file), S("../../escaped.txt")}), -1);
    EXPECT_EQ(Calls("UGCDownloadToLocation"), 1) << "the service is not asked";
    Frames();
    // From world.dir/save, two steps up end beside world.dir and one step ends inside it. Both
    // places are checked, so a path that was only partly cut back would show as well.
    EXPECT_EQ(access((world.dir + "/escaped.txt").c_str(), F_OK), -1);
    EXPECT_EQ(access((world.dir + "/../escaped.txt").c_str(), F_OK), -1);
}

}  // namespace
