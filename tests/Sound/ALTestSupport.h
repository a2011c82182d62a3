/*
 * Gives AL tests a fixture that owns one device and one context, opened by Open and released by
 * Close or TearDown. Open closes first, so a test may call it again with another format. Both
 * clear the pending AL error, and Close also resets the tick time, so nothing carries over to the
 * next test.
 */
#pragma once
// A context on a test device that mixes only when asked, plus sample-building helpers.
#include "runner/Sound/AL/AL.h"
#include "runner/Sound/AL/ALCdevice.h"
#include "runner/Sound/AL/ALu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class ALContextFixture : public ::testing::Test {
protected:
    void TearDown() override { Close(); }

    void Open(ALenum format = AL_FORMAT_STEREO_FLOAT32, ALint frequency = 48000)
    {
        Close();
        device = new ALCdevice_test(format, frequency);
        context = alcCreateContext(device, nullptr);
        alcMakeContextCurrent(context);
        alGetError();
    }

    void Close()
    {
        if (context) {
            // The context is detached before it is destroyed, and destroyed before its device is
            // closed.
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
            context = nullptr;
        }
        if (device) {
            alcCloseDevice(device);
            device = nullptr;
        }
        alGetError();
        ALu_SetTickTime(0);
    }

    ALuint NewSource()
    {
        ALuint name = 0;
        alGenSources(1, &name);
        return name;
    }

    // A buffer over samples the caller keeps alive.
    ALuint NewBuffer(ALenum format, const void* data, int bytes, int frequency)
    {
        ALuint name = 0;
        alGenBuffers(1, &name);
        alBufferData(name, format, data, bytes, frequency);
        return name;
    }

    ALint SourceInt(ALuint source, ALenum param)
    {
        // An unlikely start value shows up in the test's comparison if the query writes nothing.
        ALint v = -12345;
        alGetSourcei(source, param, &v);
        return v;
    }

    ALfloat SourceFloat(ALuint source, ALenum param)
    {
        ALfloat v = -12345.0f;
        alGetSourcef(source, param, &v);
        return v;
    }

    ALCdevice_test* device = nullptr;
    ALCcontext* context = nullptr;
};
