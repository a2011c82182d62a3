#pragma once
// The sequence tests' fixture: empty engine tables at the start, every object the test made
// deleted at the end (no collector runs), the collector managing engine objects again.
#include "runner/Run/StartUp.h"
#include "runner/Sequence/AnimCurve.h"
#include "runner/Sequence/Sequence.h"
#include "runner/Sequence/TrackEvalNode.h"
#include "tests/Object/ObjectTestUtil.h"

class SequenceFixture : public ObjectFixture {
protected:
    void SetUp() override
    {
        // The shared prototypes are made on first use and live on: made before the fixture
        // notes the table, they outlast its deletions. Holders another test's deletions left
        // dangling are forgotten first.
        Runner_ForgetCachedPrototypes();
        GC_SetManagesEngineObjects(false);
        delete new CSequence();
        delete new CSequenceInstance();
        delete new CSequenceRealTrack();
        delete new CSequenceColorTrack();
        delete new CSequenceClipMaskTrack();
        delete new CSequenceGroupTrack();
        delete new Keyframe();
        delete new CMomentEventKey();
        delete new CAudioTrackKey();
        delete new CBoolTrackKey();
        delete new CColorTrackKey();
        delete new CGraphicTrackKey();
        delete new CInstanceTrackKey();
        delete new CMessageEventKey();
        delete new CRealTrackKey();
        delete new CSequenceTrackKey();
        delete new CSpriteFramesTrackKey();
        delete new CStringTrackKey();
        delete new TrackEvalNode();
        delete new CAnimCurve();
        delete new CAnimCurveChannel();
        delete new CCurvePoint();
        GC_SetManagesEngineObjects(true);
        ObjectFixture::SetUp();
        ASSERT_EQ(g_SequenceTable.live, 0);
        ASSERT_EQ(g_AnimCurveTable.live, 0);
        g_SequenceTable.Clear();
        g_SequenceInstanceTable.Clear();
        g_AnimCurveTable.Clear();
    }
    void TearDown() override
    {
        GC_SetManagesEngineObjects(true);
        ObjectFixture::TearDown();
        g_SequenceTable.Clear();
        g_SequenceInstanceTable.Clear();
        g_AnimCurveTable.Clear();
    }
};
