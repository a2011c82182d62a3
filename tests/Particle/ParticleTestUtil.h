#pragma once
// Particle tests start from empty tables with a fixed seed and see the log console.
#include <gtest/gtest.h>

#include "runner/Base/Common.h"
#include "runner/Particle/Particle.h"
#include "runner/Platform/Console.h"
#include "tests/TestSupport/CaptureConsole.h"

namespace particletest {

class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_release = g_ReleaseLog;
        g_ReleaseLog = &log;
        Particle_ResetAll();
        Random_SetSeed(1234);
    }
    void TearDown() override
    {
        Particle_ResetAll();
        g_ReleaseLog = m_release;
    }

    static Particle& ParticleAt(int32_t system, int32_t k) { return *ParticleSystem_Get(system)->particles[size_t(k)]; }

    CaptureConsole log;

private:
    tagIConsole* m_release = nullptr;
};

}  // namespace particletest
