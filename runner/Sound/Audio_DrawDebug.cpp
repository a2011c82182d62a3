// The audio overlay reads the library's records directly: it shows what the mixer sees, under the
// same lock the mixer takes.
#include "runner/Graphics/DebugOverlay_Draw.h"
#include "runner/Sound/AL/ALContext.h"
#include "runner/Sound/Audio_Voice.h"

namespace {
constexpr uint32_t kOutline = 0x0FF00000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kMarker = 0xFFFF0000;
// A queued buffer's bar is 100 wide and the next starts 105 further on, leaving a gap of 5: the
// third begins at barsX + 210.
constexpr float kBar = 100.0f;
constexpr float kBarStep = 105.0f;

// Colour 0 doubles as "do not list": AL_INITIAL falls to the default, and Audio_DrawDebug then
// skips the source.
uint32_t StateColour(ALint state)
{
    switch (state) {
    case AL_PLAYING: return 0xFFFFFFFF;
    case AL_PAUSED: return 0xFF00FFFF;
    case AL_STOPPED: return 0xFF0000FF;
    default: return 0;
    }
}

bool VoiceActive(ALuint sourceName)
{
    // Source names start at 1 and voice slots at 0, so source 3 belongs to slot 2. Name 0 wraps to
    // a huge slot here, and the test below rejects it before the table is read.
    const size_t slot = size_t(sourceName) - 1;
    return sourceName >= 1 && slot < g_Voices.size() && g_Voices[slot] && g_Voices[slot]->active;
}
}  // namespace

void Audio_DrawDebug()
{
    ALCcontext* context = AL_CurrentContext();
    if (!context) return;
    const float a = DebugOverlay_TextWidth("MMM", 0x7FFFFFFF);
    const float b = DebugOverlay_TextWidth("MMMMM", 0x7FFFFFFF);
    const float c = DebugOverlay_TextWidth("MMMMMMMM", 0x7FFFFFFF);
    const float h = DebugOverlay_LineHeight();
    // Held to the end of the function, because the source list, the queues and the current buffers
    // are followed by raw pointers.
    ScopedLock hold(context->lock);
    DebugOverlay_PrintOutlined(10, 100, kOutline, kWhite, "Audio Debug!");
    DebugOverlay_PrintOutlined(10, 100 + h, kOutline, kWhite, "Active Sources");
    float y = 100 + 2 * h;
    for (const ALsource* s = context->sourceHead; s; s = s->next) {
        const uint32_t colour = StateColour(s->state);
        if (!colour) continue;
        // A source without an active voice shows -1 and "none", though the bars further along its
        // row still come from its own queue.
        const ALbuffer* current = VoiceActive(s->name) ? s->currentBuffer : nullptr;
        DebugOverlay_PrintOutlined(10, y, kOutline, colour, "%d", int(s->name));
        DebugOverlay_PrintOutlined(10 + a, y, kOutline, colour, "%d", current ? int(current->name) : -1);
        DebugOverlay_PrintOutlined(10 + 2 * a, y, kOutline, colour, "%d", int(s->buffersProcessed));
        DebugOverlay_PrintOutlined(10 + 3 * a, y, kOutline, colour, "%d", int(s->buffersQueued));
        // Printed as 16.16 fixed point, so a gain of 0.5 reads 32768.
        DebugOverlay_PrintOutlined(10 + 4 * a, y, kOutline, colour, "%d", int(s->gain * 65536.0f));
        DebugOverlay_PrintOutlined(10 + 4 * a + b, y, kOutline, colour, "%-10s",
                                   current && current->debugName ? current->debugName : "none");
        DebugOverlay_PrintOutlined(10 + 4 * a + b + 2 * c, y, kOutline, colour, "%08x", unsigned(s->playPosition));
        const float barsX = 10 + 4 * a + b + 3 * c;
        float markerX = barsX;
        int i = 0;
        for (const ALbuffer* q = s->queueHead; q; q = q->queueNext, ++i) {
            const float x = barsX + kBarStep * float(i);
            DebugOverlay_FillRect(x, y, kBar, h, colour);
            DebugOverlay_PrintOutlined(x + 40, y, 0, kMarker, "%d", int(q->name));
            if (q == s->currentBuffer) markerX = x;
        }
        // The marker stands the played share of the way into the current bar: 11025 of 44100
        // frames is 25 along. Testing frames first avoids a division by zero.
        if (s->currentBuffer && s->currentBuffer->frames > 0)
            DebugOverlay_FillRect(markerX + float(s->playPosition) * kBar / float(s->currentBuffer->frames), y, 1, h,
                                  kMarker);
        y += h;
    }
}
