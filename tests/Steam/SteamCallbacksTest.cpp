// Callback objects over the bridge: a call result runs only inside the per-frame pump, a frame
// after its call; its owner posts the Steam event; a replaced handle is given up; handle 0
// posts nothing; callbacks unregister when they go.
#include "runner/Networking/Async_Requests.h"
#include "runner/Steam/Steam_Callbacks.h"
#include "runner/Support/DS_Direct.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Code/ValueTestUtil.h"
#include "tests/Steam/SteamTestUtil.h"

namespace {

// k_iCallback is the number a result is matched by, and the struct itself is the payload: Found
// passes its address and size to the service, so its layout is part of the contract.
struct FoundResult {
    enum { k_iCallback = 1104 };
    int32_t value;
};
struct OverlayResult {
    enum { k_iCallback = 331 };
    uint8_t active;
};

std::vector<std::string> g_runs;
// Goes up in the constructor and down in the destructor, so 0 means that no owner is left, even
// though the tests hold no pointer to one.
int g_ownersAlive = 0;

class FindOwner final : public SteamCallOwner<FindOwner, FoundResult> {
public:
    explicit FindOwner(int32_t id) : m_id(id) { ++g_ownersAlive; }
    ~FindOwner() override { --g_ownersAlive; }

protected:
    void OnResult(FoundResult* result, bool ioFailure) override
    {
        // The map travels with the posted event. Whoever takes the event has to destroy it, as the
        // tests and DrainEvents do.
        const int32_t map = DsMap_CreateWithPairs({{"event_type", 0, "test_find"},
                                                   {"id", double(m_id), nullptr},
                                                   {"value", double(result->value), nullptr},
                                                   {"io", ioFailure ? 1.0 : 0.0, nullptr}});
        Async_PostMapEvent(map, ASYNC_EVENT_STEAM);
    }

private:
    int32_t m_id;
};

struct Holder {
    CCallResult<Holder, FoundResult> result;
    void OnFound(FoundResult* found, bool) { g_runs.push_back("found " + std::to_string(found->value)); }
};

struct OverlayWatcher {
    // Constructing this member registers it, so a watcher listens from construction to destruction
    // with no further call. It is given this, so a watcher must stay at its address while it is
    // registered.
    CCallback<OverlayWatcher, OverlayResult> overlay{this, &OverlayWatcher::OnOverlay};
    void OnOverlay(OverlayResult* r) { g_runs.push_back("overlay " + std::to_string(r->active)); }
};

// A missing map or key gives -999, a value no test expects, so a lost entry cannot pass for a real
// 0.
double MapNumber(int32_t map, const char* key)
{
    Value k(key);
    CDS_MapEntry* e = DsMap_Get(map) ? DsMap_Get(map)->Find(&k.v) : nullptr;
    return e ? e->value.val : -999;
}

class SteamCallbacksTest : public SteamBridgeFixture {
protected:
    // The order matters. Old events are drained before the start, so they cannot be mistaken for
    // this test's own, and the registrations are counted after it, because the Steam modules
    // register theirs during start-up.
    void SetUp() override
    {
        SteamBridgeFixture::SetUp();
        g_runs.clear();
        g_ownersAlive = 0;
        DrainEvents();
        StartWithAppId(12345);
        ASSERT_TRUE(Steam_IsInitialised());
        m_modules = steam::testing::RegistrationCount();
    }
    // Registrations beyond those the Steam modules hold themselves.
    int Registrations() const { return steam::testing::RegistrationCount() - m_modules; }
    int m_modules = 0;
    void TearDown() override
    {
        DrainEvents();
        SteamBridgeFixture::TearDown();
    }
    // Taking an event hands over its map, so the loop destroys each one it takes until the queue
    // is empty.
    void DrainEvents()
    {
        int32_t number = 0, map = -1;
        while (Async_TakeEvent(&number, &map)) DsMap_Destroy(map);
    }
    // Starts a call whose answer is fixed in advance and returns its handle. The answer waits for
    // the next pump, which gives a test time to set, replace or destroy the receiver.
    steam::SteamAPICall_t Found(int32_t value, bool ioFailure = false)
    {
        const FoundResult result{value};
        return steam::testing::StartCall(FoundResult::k_iCallback, &result, sizeof result, ioFailure);
    }
};

TEST_F(SteamCallbacksTest, AnOwnerPostsItsEventInsideTheNextFramesPumpAndIsReleased)
{
    // Start takes over the owner. From here on the pending call keeps it alive, and it goes away
    // after OnResult, which is why the count falls to 0 without the test freeing anything.
    SteamCallOwner<FindOwner, FoundResult>::Start(std::make_unique<FindOwner>(7), Found(42));
    EXPECT_EQ(g_ownersAlive, 1);
    EXPECT_EQ(Registrations(), 1);
    int32_t number = 0, map = -1;
    EXPECT_FALSE(Async_TakeEvent(&number, &map)) << "nothing before the pump runs";

    Steam_Process();
    ASSERT_TRUE(Async_TakeEvent(&number, &map));
    EXPECT_EQ(number, ASYNC_EVENT_STEAM);
    EXPECT_EQ(MapNumber(map, "id"), 7);
    EXPECT_EQ(MapNumber(map, "value"), 42);
    EXPECT_EQ(MapNumber(map, "io"), 0);
    DsMap_Destroy(map);
    EXPECT_EQ(g_ownersAlive, 0);
    EXPECT_EQ(Registrations(), 0);
}

TEST_F(SteamCallbacksTest, HandleZeroOrSteamDownReleasesTheOwnerAtOnceAndPostsNothing)
{
    SteamCallOwner<FindOwner, FoundResult>::Start(std::make_unique<FindOwner>(8), steam::k_uAPICallInvalid);
    EXPECT_EQ(g_ownersAlive, 0);
    EXPECT_EQ(Registrations(), 0);
    // An invalid handle must not even reach the service: no registration is attempted, as opposed
    // to one being made and then undone.
    EXPECT_EQ(steam::testing::CallCount("SteamAPI_RegisterCallResult"), 0);
    Steam_Process();
    int32_t number = 0, map = -1;
    EXPECT_FALSE(Async_TakeEvent(&number, &map));

    // Once Steam is down an owner is released the same way.
    const steam::SteamAPICall_t late = Found(3);
    // The handle was valid when the call began, so in this half it is the stopped bridge and not
    // the handle that makes Start release the owner.
    Steam_Shutdown();
    SteamCallOwner<FindOwner, FoundResult>::Start(std::make_unique<FindOwner>(9), late);
    EXPECT_EQ(g_ownersAlive, 0);
}

TEST_F(SteamCallbacksTest, ReplacingAHeldHandleUnregistersTheOldOneAndOnlyTheNewOneRuns)
{
    Holder holder;
    // The first handle is kept so that a late result for it can be delivered by hand further down.
    const steam::SteamAPICall_t first = Found(1);
    holder.result.Set(first, &holder, &Holder::OnFound);
    holder.result.Set(Found(2), &holder, &Holder::OnFound);
    // The second Set drops the first registration before it takes the new handle, which leaves one
    // unregister call and one live registration. The pump then reports "found 2" and not "found
    // 1".
    EXPECT_EQ(steam::testing::CallCount("SteamAPI_UnregisterCallResult"), 1);
    EXPECT_EQ(Registrations(), 1);
    Steam_Process();
    EXPECT_EQ(g_runs, std::vector<std::string>{"found 2"});
    EXPECT_FALSE(holder.result.IsActive());

    // A result for a handle it does not hold is ignored.
    holder.result.Set(Found(3), &holder, &Holder::OnFound);
    FoundResult stray{9};
    // The holder is waiting for the third handle, so a result for the first must neither run
    // OnFound, which would add "found 9", nor end the wait.
    holder.result.Run(&stray, false, first);
    EXPECT_EQ(g_runs.size(), 1u);
    EXPECT_TRUE(holder.result.IsActive());
}

TEST_F(SteamCallbacksTest, AHolderDestroyedWhileWaitingLeavesNoRegistration)
{
    {
        // The holder dies while its call is still open. Its destructor has to unregister, or the
        // next pump would call into an object that is gone.
        Holder holder;
        holder.result.Set(Found(5), &holder, &Holder::OnFound);
        EXPECT_EQ(Registrations(), 1);
    }
    EXPECT_EQ(Registrations(), 0);
    Steam_Process();
    EXPECT_TRUE(g_runs.empty());
}

TEST_F(SteamCallbacksTest, CallbacksRunForEachBroadcastAndUnregisterWhenDestroyed)
{
    {
        OverlayWatcher watcher;
        EXPECT_EQ(watcher.overlay.m_iCallback, 331);
        EXPECT_EQ(watcher.overlay.GetCallbackSizeBytes(), int(sizeof(OverlayResult)));
        const OverlayResult on{1}, off{0};
        // Broadcasts are queued, not delivered at once. One pump then runs both in the order they
        // were sent, and the callback stays registered after the first, unlike a call result,
        // which is finished after one.
        steam::testing::Broadcast(331, &on, sizeof on);
        steam::testing::Broadcast(331, &off, sizeof off);
        EXPECT_TRUE(g_runs.empty());
        Steam_Process();
        EXPECT_EQ(g_runs, (std::vector<std::string>{"overlay 1", "overlay 0"}));
    }
    EXPECT_EQ(steam::testing::CallCount("SteamAPI_UnregisterCallback"), 1);
    EXPECT_EQ(Registrations(), 0);
}

}  // namespace
