// A data-file moment whose bytecode lets go of its own handler while it runs (its time line
// deleted or emptied, the moment cleared or given a script): the interpreter still reads the
// handler's code after the call, so the handler must outlive its run (ASan sees it if not).
#include <string>
#include <vector>

#include "runner/Object/Object_Class.h"
#include "runner/Run/Run_Events.h"
#include "runner/Base/ErrorState.h"
#include "runner/TimeLine/TimeLine.h"
#include "tests/Code/VMTestUtil.h"

namespace {

enum Release : int32_t { DELETE_TIME_LINE, CLEAR_TIME_LINE, CLEAR_MOMENT, SCRIPT_MOMENT };

Release s_release = DELETE_TIME_LINE;

void ReleaseRunningHandler(RValue*, CInstance*, CInstance*, int, RValue*)
{
    const int32_t index = g_EventObject;
    CTimeLine* timeLine = TimeLine_Get(index);
    switch (s_release) {
    case DELETE_TIME_LINE: TimeLine_Delete(index); break;
    case CLEAR_TIME_LINE: timeLine->Clear(); break;
    case CLEAR_MOMENT: timeLine->ClearMoment(g_EventNumber); break;
    case SCRIPT_MOMENT: timeLine->SetMomentScript(g_EventNumber, 0); break;
    }
}

class TimeLineBytecodeTest : public VMFixture {
protected:
    void TearDown() override
    {
        TimeLine_FreeAll();
        VMFixture::TearDown();
    }
};

TEST_F(TimeLineBytecodeTest, AHandlerThatReleasesItselfFinishesItsRun)
{
    Function_Add("vm_release_handler", ReleaseRunningHandler, 0, 0);
    const std::string source = R"(
        call.i vm_release_handler, 0
        popz.v
        push.s "after"
        conv.s.v
        call.i vm_log, 1
        popz.v
        exit.i
    )";
    ASSERT_TRUE(Load({{"moment", source}}));
    const int32_t codeBefore = g_CodeListCount;
    for (Release release : {DELETE_TIME_LINE, CLEAR_TIME_LINE, CLEAR_MOMENT, SCRIPT_MOMENT}) {
        SCOPED_TRACE(release);
        VMTestLog().clear();
        const int32_t tl = TimeLine_Add();
        ASSERT_TRUE(TimeLine_Get(tl)->AppendMoment(4, new CObjectEvent{new CCode(0, 0), 0}));
        s_release = release;
        Event_PerformTimeLineMoment(nullptr, nullptr, tl, 0);
        EXPECT_EQ(VMTestLog(), std::vector<std::string>{"after"});
        // The released handler went with its run's end, its code entry with it.
        EXPECT_EQ(g_CodeListCount, codeBefore);
    }
}

}  // namespace
