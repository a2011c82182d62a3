#pragma once
// Keyframe payloads: what one channel of a keyframe sets while the keyframe is under the head.
#include <cstdint>
#include <typeinfo>

#include "runner/Sequence/SequenceBase.h"

class CAnimCurve;

class CTrackKeyBase : public CSequenceBaseClass {
public:
    explicit CTrackKeyBase(SequencePrototype scriptClass);

    int32_t channel = -1;
};

class CGraphicTrackKey final : public CTrackKeyBase {
public:
    CGraphicTrackKey() : CTrackKeyBase(SEQUENCE_PROTOTYPE_GRAPHIC_KEY) {}
    int32_t spriteIndex = -1;
};

class CAudioTrackKey final : public CTrackKeyBase {
public:
    CAudioTrackKey() : CTrackKeyBase(SEQUENCE_PROTOTYPE_AUDIO_KEY) {}
    int32_t soundIndex = -1;
    int32_t emitterIndex = -1;
    int32_t playbackMode = 0;
};

// The real and colour payloads may shape their value by a curve of the table or their own.
class CCurveTrackKey : public CTrackKeyBase {
public:
    using CTrackKeyBase::CTrackKeyBase;
    ~CCurveTrackKey() override;
    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;

    uint8_t embeddedCurveFlag = 0;
    int32_t curveId = -1;
    CAnimCurve* embeddedCurve = nullptr;
};

class CRealTrackKey final : public CCurveTrackKey {
public:
    CRealTrackKey() : CCurveTrackKey(SEQUENCE_PROTOTYPE_REAL_KEY) {}
    float value = 0;
};

class CColorTrackKey final : public CCurveTrackKey {
public:
    CColorTrackKey() : CCurveTrackKey(SEQUENCE_PROTOTYPE_COLOUR_KEY) {}
    uint32_t colour = 0xFFFFFFFFu;
};

class CBoolTrackKey final : public CTrackKeyBase {
public:
    CBoolTrackKey() : CTrackKeyBase(SEQUENCE_PROTOTYPE_BOOL_KEY) {}
    uint8_t value = 0;
};

class CStringTrackKey final : public CTrackKeyBase {
public:
    CStringTrackKey() : CTrackKeyBase(SEQUENCE_PROTOTYPE_STRING_KEY) {}
    ~CStringTrackKey() override;
    char* value = nullptr;
};

class CSequenceTrackKey final : public CTrackKeyBase {
public:
    CSequenceTrackKey() : CTrackKeyBase(SEQUENCE_PROTOTYPE_SEQUENCE_KEY) {}
    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    int32_t sequenceId = -1;
};

class CSpriteFramesTrackKey final : public CTrackKeyBase {
public:
    CSpriteFramesTrackKey() : CTrackKeyBase(SEQUENCE_PROTOTYPE_SPRITE_FRAMES_KEY) {}
    int32_t imageIndex = 0;
};

class CInstanceTrackKey final : public CTrackKeyBase {
public:
    CInstanceTrackKey() : CTrackKeyBase(SEQUENCE_PROTOTYPE_INSTANCE_KEY) {}
    int32_t objectIndex = -1;
};

class CMessageEventKey final : public CTrackKeyBase {
public:
    CMessageEventKey() : CTrackKeyBase(SEQUENCE_PROTOTYPE_MESSAGE_KEY) {}
    ~CMessageEventKey() override;
    int32_t messageCount = 0;
    char** messages = nullptr;
};

class CMomentEventKey final : public CTrackKeyBase {
public:
    CMomentEventKey();
    ~CMomentEventKey() override;
    char* eventName = nullptr;
};

// The payload as a T, or null: scripts may put a payload of any kind into a track's keyframes.
// T may be const (for a const payload).
template <class T, class Base>
T* TrackKey_As(Base* payload)
{
    return payload && typeid(*payload) == typeid(T) ? static_cast<T*>(payload) : nullptr;
}
