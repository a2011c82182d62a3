// Camera scripts: which values a setter takes, and how a method script is kept alive and run.
#include "runner/Object/ScriptRef.h"
#include "runner/Object/StructSetters.h"
#include "runner/Object/WeakRef.h"
#include "runner/Run/Run_Draw.h"
#include "runner/Base/ErrorState.h"
#include "tests/Camera/CameraTestUtil.h"

namespace cameratest {
namespace {

// Gives cameras a method whose native routine records how it was called, then checks which values
// a script setter takes, what keeps the method alive and when it runs. RecordRun reads the globals
// during the call, because they are put back afterwards, and appends to the shared g_runs. A test
// therefore clears g_runs before the call it measures. The weak references from Watch tell whether
// a collection freed a method.
struct MethodRun {
    CInstance* self;
    int32_t eventObject;
    CCamera* active;
};
std::vector<MethodRun> g_runs;

void RecordRun(RValue* result, CInstance* self, CInstance*, int, RValue*)
{
    g_runs.push_back({self, g_EventObject, Camera_GetActive()});
    *result = RValue_Real(1);
}

// The method carries a native routine, so running it needs no script in the loaded game.
RValue NewMethod()
{
    auto* method = new CScriptRef(0, KIND_UNSET);
    method->builtinRoutine = RecordRun;
    return RValue_Object(method);
}

class CameraScript : public CameraGame {
protected:
    // A weak reference the global object keeps: it reads null once the target is freed.
    static CWeakRef* Watch(QBObjectBase* target)
    {
        auto* ref = new CWeakRef();
        // Both ends are linked: the reference learns its target, and the target learns which
        // reference to clear when it is freed.
        ref->SetTarget(target);
        target->AddWeakRef(ref);
        // The running number gives each watch its own name on the global object; under a shared
        // name a later watch would replace an earlier one, which could then be collected.
        static int count = 0;
        const std::string name = "camera_watch" + std::to_string(count++);
        Struct_SetObject(g_GlobalObject, name.c_str(), ref, 7);
        return ref;
    }
};

TEST_F(CameraScript, SettersTakeNumbersBoolsAndMethodsOnly)
{
    Start();
    const double id = Real("camera_create");
    RValue text;
    RValue_InitString(&text, "scr_follow");
    const struct {
        const char* what;
        RValue value;
        bool accepted;
    } cases[] = {
        {"number", RValue_Real(3), true},  {"int32", RValue_Int32(4), true}, {"int64", RValue_Int64(5), true},
        {"bool", RValue_Bool(true), true}, {"method", NewMethod(), true},    {"string", text, false},
        {"undefined", RValue_Undefined(), false},
    };
    const char* const setters[] = {"camera_set_begin_script", "camera_set_end_script", "camera_set_update_script"};
    const char* const getters[] = {"camera_get_begin_script", "camera_get_end_script", "camera_get_update_script"};
    for (int s = 0; s < 3; ++s) {
        for (const auto& c : cases) {
            // Stores 9 first, so that after a refused value the getter shows whether the old
            // script was kept.
            Call(setters[s], {N(id), RValue_Real(9)});
            const std::string error = Error(setters[s], {N(id), c.value});
            EXPECT_EQ(error, c.accepted ? "" : std::string(setters[s]) + " :: invalid script reference") << c.what;
            RValue stored = Call(getters[s], {N(id)});
            if (c.accepted) {
                EXPECT_EQ(RValue_GetKind(&stored), RValue_GetKind(&c.value)) << c.what;
            } else {
                EXPECT_EQ(stored.val, 9.0) << c.what << ": nothing stored";
            }
            RValue_Free(&stored);
        }
    }
    RValue_Free(&text);
}

TEST_F(CameraScript, AMethodScriptOutlivesACollectionAndRunsAsTheScriptInstance)
{
    Start(1000, 1000, {View(0, 0, 100, 100)});
    CCamera* camera = ViewCamera();
    {
        RValue method = NewMethod();
        CWeakRef* watch = Watch(method.pObj);
        // The control for the check on the first method: it shows that the collection really ran
        // and that a weak reference alone does not keep a method alive.
        RValue lone = NewMethod();
        CWeakRef* loneWatch = Watch(lone.pObj);
        camera->SetUpdateScript(&method);
        ASSERT_NE(camera->proxy, nullptr);
        GC_CollectAll();
        EXPECT_NE(watch->target, nullptr) << "the proxy keeps the method";
        EXPECT_EQ(loneWatch->target, nullptr) << "a method nothing holds goes";
    }
    CInstance* scriptInstance = CameraManager::ScriptInstance();
    ASSERT_NE(scriptInstance, nullptr);
    g_runs.clear();
    // An arbitrary mark. While the script runs g_EventObject holds the camera's id, and afterwards
    // 42 must be back.
    g_EventObject = 42;
    camera->Update();
    ASSERT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(g_runs[0].self, scriptInstance);
    EXPECT_EQ(g_runs[0].eventObject, camera->GetId());
    EXPECT_EQ(g_EventObject, 42) << "restored after";
    EXPECT_EQ(scriptInstance->id, 0);

    // Numbers run through the script table; an unknown index still counts as run.
    g_EventObject = 7;
    // RunBeginScript tells whether a script is set, not whether index 12345 leads to one, so it
    // still answers true.
    RValue number = RValue_Real(12345);
    camera->SetBeginScript(&number);
    EXPECT_TRUE(camera->RunBeginScript());
    EXPECT_FALSE(camera->RunEndScript()) << "-1 is none";
    EXPECT_EQ(g_EventObject, 7);
}

TEST_F(CameraScript, EachVisibleViewIsDrawnBetweenItsCamerasBeginAndEndScripts)
{
    Start(1000, 1000, {View(0, 0, 100, 100), View(0, 0, 50, 50)});
    g_CurrentRoom->views[1]->visible = false;
    CCamera* camera = ViewCamera(0);
    RValue method = NewMethod();
    // The same method serves as begin and end script, so one drawn view adds two entries to
    // g_runs.
    camera->SetBeginScript(&method);
    camera->SetEndScript(&method);
    // Gives up the local hold before drawing, so the camera has to keep the method itself.
    RValue_Free(&method);
    g_hook = nullptr;
    g_runs.clear();
    DrawRoom();
    ASSERT_EQ(g_runs.size(), 2u) << "begin and end of the one visible view";
    for (const MethodRun& run : g_runs) {
        EXPECT_EQ(run.eventObject, camera->GetId());
        EXPECT_EQ(run.active, camera) << "the view's camera is active while its scripts run";
    }
    EXPECT_EQ(Camera_GetActive(), nullptr) << "no camera is active after the view";
}

}  // namespace
}  // namespace cameratest
