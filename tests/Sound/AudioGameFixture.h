#pragma once
// A writer-built game with the audio option on and a few sounds, run in process on the test
// device. Tests give the code each frame's ctrl Step runs (frame 1 onwards); the game ends after
// the last one. Built-ins are called by name from that event code.
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runner/Code/RValue.h"
#include "runner/Option/Option_Main.h"
#include "runner/Code/ScriptError.h"
#include "runner/Sound/Audio_Main.h"
#include "runner/Sound/Ogg_Thread.h"
#include "runner/Support/DS_Map.h"
#include "runner/Support/DS_Tables.h"
#include "tests/Run/MainTestGame.h"
#include "tests/Runner/LoadTestUtil.h"
#include "tests/TestSupport/CallBuiltin.h"
#include "tests/Sound/WavImage.h"
#include "tests/TestSupport/CaptureConsole.h"
#include "tools/datawriter/SoundWriter.h"

namespace audiogame {

// One second of a 441 Hz mono sine at 44100 Hz, amplitude 24000.
inline std::vector<int16_t> Sine()
{
    std::vector<int16_t> s(44100);
    for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(std::lround(24000.0 * std::sin(2 * M_PI * 441.0 * double(i) / 44100.0)));
    return s;
}

// An argument: a number or a text.
struct Arg {
    Arg(double n) : number(n) {}
    Arg(int n) : number(n) {}
    Arg(const char* t) : text(t) {}
    double number = 0;
    const char* text = nullptr;
};

// Calls the built-in and hands back what it left (the caller frees strings it keeps).
inline RValue CallRaw(const char* name, std::initializer_list<Arg> args)
{
    std::vector<RValue> values;
    for (const Arg& a : args) {
        RValue v = RValue_Undefined();
        if (a.text) RValue_SetString(&v, a.text);
        else RValue_SetReal(&v, a.number);
        values.push_back(v);
    }
    RValue result = RValue_Undefined();
    CallBuiltinByName(name, &result, nullptr, nullptr, int(values.size()), values.empty() ? nullptr : values.data());
    for (RValue& v : values) RValue_Free(&v);
    return result;
}

// The number (or bool) the built-in answered; NaN when it left its result undefined.
inline double Call(const char* name, std::initializer_list<Arg> args = {})
{
    RValue r = CallRaw(name, args);
    const uint32_t kind = r.kind & KIND_MASK;
    const double out = kind == KIND_NUMBER || kind == KIND_BOOL ? r.val : NAN;
    RValue_Free(&r);
    return out;
}

// The message of the runtime error the built-in raised; empty when it raised none.
inline std::string Raised(const char* name, std::initializer_list<Arg> args)
{
    try {
        RValue r = CallRaw(name, args);
        RValue_Free(&r);
    } catch (const QBKSLException& e) {
        return QBKSLException_Message(e);
    }
    return "";
}

// A number stored under the key of a map, NaN when missing or not a number.
inline double MapNumber(int32_t map, const char* key)
{
    RValue k = RValue_Undefined();
    RValue_SetString(&k, key);
    CDS_Map* m = DsMap_Get(map);
    CDS_MapEntry* e = m ? m->Find(&k) : nullptr;
    RValue_Free(&k);
    return e && (e->value.kind & KIND_MASK) == KIND_NUMBER ? e->value.val : NAN;
}
inline std::string MapText(int32_t map, const char* key)
{
    RValue k = RValue_Undefined();
    RValue_SetString(&k, key);
    CDS_Map* m = DsMap_Get(map);
    CDS_MapEntry* e = m ? m->Find(&k) : nullptr;
    RValue_Free(&k);
    return e && RValue_GetKind(&e->value) == KIND_STRING ? RValue_GetStringOrEmpty(&e->value) : "";
}
inline int32_t MapSize(int32_t map)
{
    CDS_Map* m = DsMap_Get(map);
    return m ? m->Size() : -1;
}

// Keeps what the release log gets while it lives.
struct LogCapture {
    LogCapture() : saved(g_ReleaseLog) { g_ReleaseLog = &console; }
    ~LogCapture() { g_ReleaseLog = saved; }
    const std::string& text() const { return console.text; }
    CaptureConsole console;
    tagIConsole* saved;
};

class AudioGameRun : public maingame::MainGameTest {
protected:
    // Sound 0 "snd_sine": the mono sine; sound 1 "snd_music" in group 1 (not loaded).
    void SetUp() override
    {
        maingame::MainGameTest::SetUp();
        m_optionFlags = g_Options.flags;
        m_noAudio = Audio_NoAudio();
        extraChunks = [this](datawriter::DataWriter& w) {
            w.RawChunk("OPTN", OptionsChunk(audioOption ? OPTION_AUDIO : 0));
            datawriter::SoundDesc sine, music;
            sine.name = "snd_sine";
            sine.fileName = "sine.wav";
            music.name = "snd_music";
            music.fileName = "music.wav";
            music.group = 1;
            music.audioIndex = 1;
            datawriter::WriteSond(w, {sine, music});
            datawriter::WriteAgrp(w, {"audiogroup_default", "audiogroup_music"});
            datawriter::WriteAudo(w, {{WavImage(Sine(), 44100, 1)}, {WavImage(Sine(), 44100, 1)}});
        };
    }

    // Runs the game: frame n's ctrl Step runs steps[n - 1]; async events of ctrl reach onAsync.
    int RunSteps(std::vector<std::function<void()>> steps, std::vector<std::string> extraArgs = {})
    {
        const std::string path = WriteGame("game.win");
        game->frame = 0;
        game->log.clear();
        game->hook = [&](ksl::Frame& c, const std::string& object, const std::string& event) {
            if (object != "ctrl") return;
            if (onCtrlEvent && event != "Step") onCtrlEvent(event);
            if (event == "Step") {
                const size_t frame = size_t(maingame::g_game->frame);
                if (frame >= 1 && frame <= steps.size()) steps[frame - 1]();
                if (frame >= steps.size()) maingame::GameEnd(c);
            }
        };
        std::vector<std::string> args = {"-game", path};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        return Run(args);
    }

    // The game's options and "-noaudio" outlive its run: later suites must not see them.
    void TearDown() override
    {
        g_Options.flags = m_optionFlags;
        Audio_SetNoAudio(m_noAudio);
        maingame::MainGameTest::TearDown();
    }

    bool audioOption = true;
    // Every ctrl event other than Step, by label, with the frame it ran in.
    std::function<void(const std::string& event)> onCtrlEvent;

private:
    uint64_t m_optionFlags = 0;
    bool m_noAudio = false;
};

// The same with the streaming workers driven pass by pass by the test (g_OggAudio.RunPasses()).
class ManualStreamGameRun : public AudioGameRun {
protected:
    void SetUp() override
    {
        AudioGameRun::SetUp();
        OggWorker::SetMode(OggWorkerMode::Manual);
    }
    void TearDown() override
    {
        OggWorker::SetMode(OggWorkerMode::Threads);
        AudioGameRun::TearDown();
    }
};

}  // namespace audiogame
