// The library's entry points: validation, error codes, source states, the free list and queues.
#include "runner/Platform/MemoryManager.h"
#include "runner/Sound/AL/AL.h"
#include "tests/Sound/ALTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Calls the library's entry points in small sequences and checks the error code and the state they
// leave behind. The fixture opens a context before each test; the tests at the end manage without
// it, to cover calls with no context, destruction, and errors raised on another thread. There is
// one error slot, which alGetError reads and clears, so a code must be read before the next call
// that could replace it. Playing sources move on only when a test renders a block, so offsets can
// be compared exactly.
class ALSource : public ALContextFixture {
protected:
    void SetUp() override { Open(); }
    // Silence, since these tests look at states and codes, not at sound. Tests pass parts of it
    // under various formats by giving a byte count.
    std::vector<int16_t> samples = std::vector<int16_t>(44100 * 2, 0);
};

// For a refused value, stored is the default, because each row runs on a new source: a minimum
// gain of 1.5 is rejected and reads back as 0.
struct FloatParamCase {
    ALenum param;
    float value;
    ALenum error;
    float stored;  // read back with alGetSourcef or alGetSourcei
};

TEST_F(ALSource, SourcefValidatesEachParameter)
{
    // NaN fails every ordered comparison, so a check written only as value < 0 would let it
    // through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A pitch of 0 is no error but is raised to 0.001, while negative pitches are refused. The
    // limits themselves are accepted: 360 degrees passes and 361 does not.
    const FloatParamCase cases[] = {
        {AL_PITCH, 0.0f, AL_NO_ERROR, 0.001f},
        {AL_PITCH, 2.5f, AL_NO_ERROR, 2.5f},
        {AL_PITCH, -0.5f, AL_INVALID_VALUE, 1.0f},
        {AL_PITCH, nan, AL_INVALID_VALUE, 1.0f},
        {AL_CONE_INNER_ANGLE, 360.0f, AL_NO_ERROR, 360.0f},
        {AL_CONE_INNER_ANGLE, 361.0f, AL_INVALID_VALUE, 360.0f},
        {AL_CONE_OUTER_ANGLE, 45.0f, AL_NO_ERROR, 45.0f},
        {AL_MIN_GAIN, 1.0f, AL_NO_ERROR, 1.0f},
        {AL_MIN_GAIN, 1.5f, AL_INVALID_VALUE, 0.0f},
        {AL_MAX_GAIN, 0.25f, AL_NO_ERROR, 0.25f},
        {AL_CONE_OUTER_GAIN, 1.01f, AL_INVALID_VALUE, 0.0f},
        {AL_REFERENCE_DISTANCE, 100.0f, AL_NO_ERROR, 100.0f},
        {AL_ROLLOFF_FACTOR, -1.0f, AL_INVALID_VALUE, 1.0f},
        {AL_MAX_DISTANCE, 500.0f, AL_NO_ERROR, 500.0f},
        {AL_DOPPLER_FACTOR, 0.5f, AL_NO_ERROR, 0.5f},
        {AL_DOPPLER_FACTOR, 1.5f, AL_INVALID_VALUE, 1.0f},
        {AL_SEC_OFFSET, 1.0f, AL_INVALID_VALUE, 0.0f},  // no current buffer
        {0x1234, 1.0f, AL_INVALID_ENUM, 0.0f},
    };
    for (const FloatParamCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "param 0x" << c.param << " value " << c.value);
        // A new source for each row keeps an accepted value from an earlier row out of the
        // read-back.
        ALuint s = NewSource();
        alSourcef(s, c.param, c.value);
        EXPECT_EQ(alGetError(), c.error);
        // These two rows check the error code alone; their stored column is not used.
        if (c.param == 0x1234 || c.param == AL_SEC_OFFSET) continue;
        EXPECT_FLOAT_EQ(SourceFloat(s, c.param), c.stored);
    }
}

// Setters drop an unknown source without an error, even with a bad parameter or value, so the name
// is looked up before anything else. Queries and alSourcePlay report AL_INVALID_NAME instead.
TEST_F(ALSource, UnknownSourceIsIgnoredBySettersAndNamedByQueries)
{
    alSourcef(999, AL_PITCH, -1.0f);
    alSourcei(999, 0x7777, 0);
    alSource3f(999, 0x7777, 0, 0, 0);
    // One read covers all three calls, since any of them would have left its code in the slot.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);

    ALfloat f = 0;
    alGetSourcef(999, AL_PITCH, &f);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    ALuint s = NewSource();
    // The source exists here, so the null result pointer is what gets refused.
    alGetSourcei(s, AL_SOURCE_STATE, nullptr);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alSourcePlay(999);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
}

TEST_F(ALSource, SourceiFlagsAcceptOnlyZeroAndOne)
{
    ALuint s = NewSource();
    for (ALenum param : {AL_LOOPING, AL_SOURCE_RELATIVE}) {
        alSourcei(s, param, 1);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        EXPECT_EQ(SourceInt(s, param), 1);
        alSourcei(s, param, 2);
        EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
        // The refused 2 must leave the earlier 1 in place, not reset the flag or store a truth
        // value.
        EXPECT_EQ(SourceInt(s, param), 1);
    }
    alSourcei(s, AL_DISTANCE_MODEL, 0x4242);  // stored unchecked
    EXPECT_EQ(SourceInt(s, AL_DISTANCE_MODEL), 0x4242);
    // Pitch is a valid parameter, but only for the float setter; the integer setter treats it as
    // unknown.
    alSourcei(s, AL_PITCH, 1);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    // Gain is a single number, so the three-value setter refuses it.
    alSource3f(s, AL_GAIN, 1, 2, 3);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
}

// Each row brings a new source into one state and then attaches the buffer. A source without a
// buffer can still enter the playing and paused states, and there the attachment fails.
TEST_F(ALSource, BufferIsAttachedOnlyWhileStoppedOrInitial)
{
    ALuint b = NewBuffer(AL_FORMAT_STEREO16, samples.data(), 400, 44100);
    struct Case {
        // A plain function pointer takes both the entry points and the empty lambda, which stands
        // for the initial state.
        void (*enter)(ALuint);
        ALenum error;
    } cases[] = {
        {[](ALuint) {}, AL_NO_ERROR},
        {alSourcePlay, AL_INVALID_VALUE},
        {alSourcePause, AL_INVALID_VALUE},
        {alSourceStop, AL_NO_ERROR},
    };
    for (const Case& c : cases) {
        ALuint s = NewSource();
        c.enter(s);
        alSourcei(s, AL_BUFFER, ALint(b));
        EXPECT_EQ(alGetError(), c.error);
        // The query gives whether there is a buffer, not its name.
        EXPECT_EQ(SourceInt(s, AL_BUFFER), c.error == AL_NO_ERROR ? 1 : 0);
    }
    ALuint s = NewSource();
    alSourcei(s, AL_BUFFER, ALint(b));
    // Name 0 detaches the buffer.
    alSourcei(s, AL_BUFFER, 0);
    EXPECT_EQ(SourceInt(s, AL_BUFFER), 0);
}

// Each parameter is asked for as a float and as an integer, and the wrong kind must give
// AL_INVALID_ENUM. Distances and offsets answer to both, gains and pitch only to float, flags and
// states only to integer, and AL_POSITION to neither.
TEST_F(ALSource, QueriesAcceptOnlyTheirKind)
{
    struct Case {
        ALenum param;
        bool asFloat;
        bool asInt;
    } cases[] = {
        {AL_SOURCE_RELATIVE, false, true}, {AL_CONE_INNER_ANGLE, true, true}, {AL_PITCH, true, false},
        {AL_LOOPING, false, true},         {AL_BUFFER, false, true},          {AL_GAIN, true, false},
        {AL_MIN_GAIN, true, false},        {AL_MAX_GAIN, true, false},        {AL_SOURCE_STATE, false, true},
        {AL_BUFFERS_QUEUED, false, true},  {AL_BUFFERS_PROCESSED, false, true}, {AL_REFERENCE_DISTANCE, true, true},
        {AL_ROLLOFF_FACTOR, true, true},   {AL_MAX_DISTANCE, true, true},     {AL_CONE_OUTER_GAIN, true, false},
        {AL_SEC_OFFSET, true, true},       {AL_SAMPLE_OFFSET, true, true},    {AL_BYTE_OFFSET, true, true},
        {AL_SOURCE_TYPE, false, true},     {AL_DOPPLER_FACTOR, true, true},   {AL_DISTANCE_MODEL, false, true},
        {AL_POSITION, false, false},
    };
    ALuint s = NewSource();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "param 0x" << c.param);
        ALfloat f;
        alGetSourcef(s, c.param, &f);
        // Read before the integer query, whose own error would replace this one.
        EXPECT_EQ(alGetError(), c.asFloat ? AL_NO_ERROR : AL_INVALID_ENUM);
        ALint i;
        alGetSourcei(s, c.param, &i);
        EXPECT_EQ(alGetError(), c.asInt ? AL_NO_ERROR : AL_INVALID_ENUM);
    }
    EXPECT_EQ(SourceInt(s, AL_SOURCE_TYPE), AL_UNDETERMINED);
    EXPECT_EQ(SourceInt(s, AL_SOURCE_STATE), AL_INITIAL);
    EXPECT_EQ(SourceInt(s, AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED);
    // The default max distance is far beyond 32 bits; the integer read saturates.
    EXPECT_EQ(SourceInt(s, AL_MAX_DISTANCE), INT32_MAX);
}

// Setting the gain does not change what the query returns until a block is mixed, so code that
// reads back a gain it has just set gets the old one.
TEST_F(ALSource, GainQueryGivesTheGainOfTheLastMixedBlock)
{
    ALuint b = NewBuffer(AL_FORMAT_STEREO16, samples.data(), 4000, 44100);
    ALuint s = NewSource();
    alSourcei(s, AL_BUFFER, ALint(b));
    alSourcePlay(s);
    alSourcef(s, AL_GAIN, 0.25f);
    // The new gain of 0.25 is set but not mixed yet, so the query still gives 1.
    EXPECT_FLOAT_EQ(SourceFloat(s, AL_GAIN), 1.0f);
    // One short block is enough to bring the new gain into effect.
    device->Render(64);
    EXPECT_FLOAT_EQ(SourceFloat(s, AL_GAIN), 0.25f);
}

TEST_F(ALSource, SecondOffsetBecomesTheStartOfTheNextPlay)
{
    ALuint b = NewBuffer(AL_FORMAT_STEREO16, samples.data(), int(samples.size() * 2), 44100);
    ALuint s = NewSource();
    alSourcei(s, AL_BUFFER, ALint(b));
    // The offset below is given to a stopped source, so it is kept for the next play instead of
    // moving a playing one.
    alSourceStop(s);
    alSourcef(s, AL_SEC_OFFSET, 1.5f);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    // Offsets read 0 unless the source is playing or paused.
    EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 0);
    alSourcePlay(s);
    // 1.5 s at 44100 Hz is 66150 frames.
    EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 66150);
    EXPECT_FLOAT_EQ(SourceFloat(s, AL_SEC_OFFSET), 1.5f);

    // A play that does not follow an offset starts at 0; a resumed pause keeps its place.
    alSourcePause(s);
    alSourcePlay(s);
    EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 66150);
    // The stop ends the effect of the stored offset, so the play after it starts at 0 and not at
    // 66150.
    alSourceStop(s);
    alSourcePlay(s);
    EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 0);
    // On a playing source the offset applies at once, and the fraction is dropped: 7.9 becomes 7.
    alSourcef(s, AL_SAMPLE_OFFSET, 7.9f);
    EXPECT_EQ(SourceInt(s, AL_SAMPLE_OFFSET), 7);
}

// The gain fails with AL_INVALID_VALUE, then the unknown parameter with AL_INVALID_ENUM; only the
// second code is left, and reading it empties the slot.
TEST_F(ALSource, LaterErrorReplacesAnUnreadOne)
{
    ALuint s = NewSource();
    alSourcef(s, AL_GAIN, -1.0f);
    alSourcei(s, 0x7777, 0);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// Deleted records are reused last in, first out. After 3 and then 5 are deleted, three new sources
// get 5, 3 and then the unused name 7.
TEST_F(ALSource, DeletedSourcesReturnMostRecentFirstWithTheirState)
{
    ALuint names[6];
    alGenSources(6, names);
    // Names count up from 1 in a new context, which lets the test use 3 and 5 directly.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(names[i], ALuint(i + 1));
    alSourcef(3, AL_GAIN, 0.3f);
    alSourcei(3, AL_LOOPING, 1);
    alSourcef(5, AL_PITCH, 2.0f);
    alSourcePlay(5);

    const ALuint deleted[] = {3, 5};
    alDeleteSources(2, deleted);
    ALint state;
    alGetSourcei(3, AL_SOURCE_STATE, &state);
    // Although the record is kept for reuse, its name is not valid until it is handed out again.
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);

    ALuint again[3];
    alGenSources(3, again);
    EXPECT_EQ(again[0], 5u);
    EXPECT_EQ(again[1], 3u);
    EXPECT_EQ(again[2], 7u);
    // Reuse does not reset a record: source 5 comes back still playing at pitch 2, and source 3
    // still looping. A caller that wants defaults must set them itself.
    EXPECT_EQ(SourceInt(5, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_FLOAT_EQ(SourceFloat(5, AL_PITCH), 2.0f);
    EXPECT_EQ(SourceInt(3, AL_LOOPING), 1);
    alSourcef(3, AL_GAIN, 0.3f);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(ALSource, OnlyTheNameOfALiveSourceFindsIt)
{
    ALuint names[3];
    alGenSources(3, names);
    alDeleteSources(1, &names[1]);
    // Besides the deleted name, the table tries 0, the name just past the last one and the largest
    // possible value.
    const struct {
        ALuint name;
        bool found;
    } cases[] = {
        {names[0], true}, {names[2], true}, {names[1], false}, {0, false}, {names[2] + 1, false}, {0xFFFFFFFFu, false},
    };
    for (const auto& c : cases) {
        ALint state = 0;
        alGetSourcei(c.name, AL_SOURCE_STATE, &state);
        EXPECT_EQ(alGetError(), c.found ? AL_NO_ERROR : AL_INVALID_NAME) << c.name;
    }
}

TEST_F(ALSource, UnqueueTakesProcessedBuffersFromTheHeadOnly)
{
    ALuint buffers[3];
    alGenBuffers(3, buffers);
    for (ALuint b : buffers) alBufferData(b, AL_FORMAT_STEREO16, samples.data(), 400, 44100);
    ALuint s = NewSource();
    // The entries 0 and 999 name no buffer; they are skipped without an error and the other three
    // are queued in order.
    const ALuint queue[] = {buffers[0], 0, 999, buffers[1], buffers[2]};
    alSourceQueueBuffers(s, 5, queue);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(SourceInt(s, AL_BUFFERS_QUEUED), 3);
    EXPECT_EQ(SourceInt(s, AL_BUFFER), 1);

    ALuint out[3] = {0, 0, 0};
    // Nothing has been processed yet, so the whole request is refused: the queue keeps its length
    // and out is not written.
    alSourceUnqueueBuffers(s, 1, out);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(SourceInt(s, AL_BUFFERS_QUEUED), 3);
    EXPECT_EQ(out[0], 0u);

    // Stopping marks the whole queue as processed, which makes all three buffers available for
    // unqueueing.
    alSourceStop(s);
    EXPECT_EQ(SourceInt(s, AL_BUFFERS_PROCESSED), 3);
    alSourceUnqueueBuffers(s, 2, out);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(out[0], buffers[0]);
    EXPECT_EQ(out[1], buffers[1]);
    EXPECT_EQ(SourceInt(s, AL_BUFFERS_QUEUED), 1);
    // The remaining buffer still counts as processed.
    EXPECT_EQ(SourceInt(s, AL_BUFFERS_PROCESSED), 1);
    // The head was the current buffer; unqueueing it leaves none.
    EXPECT_EQ(SourceInt(s, AL_BUFFER), 0);
}

// A queued buffer is refused by a second source and also by the source that already holds it, so
// it occurs at most once over all queues.
TEST_F(ALSource, BufferCannotSitInTwoQueues)
{
    ALuint b = NewBuffer(AL_FORMAT_MONO16, samples.data(), 200, 44100);
    ALuint s1 = NewSource(), s2 = NewSource();
    alSourceQueueBuffers(s1, 1, &b);
    alSourceQueueBuffers(s2, 1, &b);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(SourceInt(s2, AL_BUFFERS_QUEUED), 0);
    alSourceQueueBuffers(s1, 1, &b);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(SourceInt(s1, AL_BUFFERS_QUEUED), 1);
}

TEST_F(ALSource, StatesFollowPlayPauseStop)
{
    ALuint s = NewSource();
    EXPECT_EQ(SourceInt(s, AL_SOURCE_STATE), AL_INITIAL);
    // Pausing works straight from the initial state, without a play before it.
    alSourcePause(s);
    EXPECT_EQ(SourceInt(s, AL_SOURCE_STATE), AL_PAUSED);
    alSourcePlay(s);
    EXPECT_EQ(SourceInt(s, AL_SOURCE_STATE), AL_PLAYING);
    alSourceStop(s);
    EXPECT_EQ(SourceInt(s, AL_SOURCE_STATE), AL_STOPPED);
}

TEST_F(ALSource, BufferDataChecksSizeFormatAndFrames)
{
    ALuint b = 0;
    alGenBuffers(1, &b);
    // Six bytes are not a whole number of 4-byte stereo frames, so the size is refused. The quad
    // and 5.1 rows hold exactly one frame, 8 and 12 bytes, so there it is the format that fails.
    // Zero and negative sizes are refused too.
    struct Case {
        ALenum format;
        int bytes;
        ALenum error;
    } cases[] = {
        {AL_FORMAT_STEREO16, 6, AL_INVALID_VALUE},
        {AL_FORMAT_QUAD16, 8, AL_INVALID_ENUM},
        {AL_FORMAT_51CHN16, 12, AL_INVALID_ENUM},
        {AL_FORMAT_STEREO16, 0, AL_INVALID_VALUE},
        {AL_FORMAT_STEREO16, -4, AL_INVALID_VALUE},
        {AL_FORMAT_STEREO_DOUBLE_EXT, 16, AL_NO_ERROR},
        {AL_FORMAT_MONO8, 3, AL_NO_ERROR},
        {AL_FORMAT_STEREO16, 8, AL_NO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "format 0x" << c.format << std::dec << " bytes " << c.bytes);
        alBufferData(b, c.format, samples.data(), c.bytes, 22050);
        EXPECT_EQ(alGetError(), c.error);
    }
    ALint v;
    // These values are those of the last row, since each accepted call replaces the data of the
    // same buffer: 8 bytes of 16-bit stereo at 22050 Hz.
    const std::pair<ALenum, ALint> expected[] = {{AL_FREQUENCY, 22050}, {AL_BITS, 16}, {AL_CHANNELS, 2}, {AL_SIZE, 8}};
    for (auto [param, value] : expected) {
        alGetBufferi(b, param, &v);
        EXPECT_EQ(v, value);
    }
    alGetBufferi(b, 0x7777, &v);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    alGetBufferi(999, AL_SIZE, &v);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    alGetBufferi(b, AL_SIZE, nullptr);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    // This call and the next each have one thing wrong, the name here and the null data there, so
    // each code has a single cause.
    alBufferData(999, AL_FORMAT_MONO8, samples.data(), 2, 8000);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
    alBufferData(b, AL_FORMAT_MONO8, nullptr, 2, 8000);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
}

TEST_F(ALSource, BufferNamesAndOwnership)
{
    ALuint b[2];
    alGenBuffers(2, b);
    EXPECT_EQ(b[0], 1u);
    EXPECT_EQ(b[1], 2u);
    EXPECT_TRUE(alIsBuffer(b[0]));
    EXPECT_FALSE(alIsBuffer(0));
    EXPECT_FALSE(alIsBuffer(99));
    alBufferName(b[0], "music_title");
    alBufferName(b[0], "music_title_again");
    // Every voice start names its buffer: the same name again keeps the copy it has.
    alBufferName(b[0], "music_title_again");
    // Naming an unknown buffer must simply do nothing.
    alBufferName(99, "nothing");
    // Owned samples are freed with the buffer (the leak checker of the sanitizer build sees it).
    void* owned = MEM_ALLOC(64);
    alBufferData(b[1], AL_FORMAT_MONO16, owned, 64, 8000);
    // Hands the memory over to the buffer, so the test must not free it; it comes from MEM_ALLOC
    // to suit the library's own release.
    alBufferOwnData(b[1]);
    alDeleteBuffers(2, b);
    EXPECT_FALSE(alIsBuffer(b[0]));
    EXPECT_FALSE(alIsBuffer(b[1]));
}

TEST_F(ALSource, DistanceModelAndListenerValidation)
{
    for (ALenum model : {AL_NONE, AL_INVERSE_DISTANCE, AL_EXPONENT_DISTANCE_CLAMPED}) {
        alDistanceModel(model);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
    }
    // The context-wide model is checked, unlike the per-source AL_DISTANCE_MODEL, which stores
    // whatever it is given.
    alDistanceModel(0xD007);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);

    alListenerf(AL_GAIN, -0.1f);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alListenerf(AL_PITCH, 1.0f);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    // An orientation takes six numbers, so the three-value call refuses it and only the array form
    // accepts it.
    alListener3f(AL_ORIENTATION, 0, 0, 0);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    // Two vectors in a row: the facing direction, then up.
    const ALfloat orientation[6] = {0, 0, 1, 0, 1, 0};
    alListenerfv(AL_ORIENTATION, orientation);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    alListenerfv(AL_DIRECTION, orientation);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
}

TEST(ALNoContext, EntryPointsReturnAtOnce)
{
    // The test is meaningful only if earlier tests have left no context current.
    ASSERT_EQ(alcGetCurrentContext(), nullptr);
    // The value 77 shows that alGenSources returns without writing any names.
    ALuint names[2] = {77, 77};
    alGenSources(2, names);
    EXPECT_EQ(names[0], 77u);
    EXPECT_FALSE(alIsBuffer(1));
    alSourcePlay(1);
    alListenerf(AL_GAIN, 1.0f);
    // Without a context the calls fail silently: no error code is recorded.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    // Name 0 means that no buffer was created.
    EXPECT_EQ(alCreateBufferFromPCM(names, 4, 1, 16, 8000), 0u);
}

TEST(ALContextLife, DestroyReleasesLiveAndDeletedRecords)
{
    ALCcontext* context = alcCreateContext(nullptr, nullptr);
    EXPECT_EQ(alcMakeContextCurrent(context), ALC_TRUE);
    EXPECT_EQ(alcGetCurrentContext(), context);
    ALuint sources[4], buffers[2];
    alGenSources(4, sources);
    // Leaves two records on the free list and two live, so the destruction has to release both
    // kinds.
    alDeleteSources(2, sources);
    alGenBuffers(2, buffers);
    alBufferData(buffers[0], AL_FORMAT_MONO8, MEM_ALLOC(16), 16, 8000);
    alBufferOwnData(buffers[0]);
    alBufferName(buffers[1], "named");
    // The context is destroyed with these buffers still queued; one owns its samples, the other
    // has a name but no data.
    alSourceQueueBuffers(sources[2], 2, buffers);
    // Under the sanitizer build a leaked record fails the run.
    alcDestroyContext(context);
    // Destroying the context that is current also clears it, without a call to
    // alcMakeContextCurrent(nullptr).
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
}

// The error code is written under the lock and read without it.
TEST(ALErrorCode, ReadWhileAnotherThreadFails)
{
    // The source is created before the writer starts, so the only errors are the writer's 2000
    // refused gains.
    ALCcontext* context = alcCreateContext(nullptr, nullptr);
    alcMakeContextCurrent(context);
    ALuint s;
    alGenSources(1, &s);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) alSourcef(s, AL_GAIN, -1.0f);
        done = true;
    });
    int seen = 0;
    while (!done.load())
        if (alGetError() == AL_INVALID_VALUE) ++seen;
    // The writer must have ended before the context it uses is destroyed.
    writer.join();
    // Makes the check below certain: if the loop saw nothing, the writer's last code is still
    // unread and is counted here.
    if (alGetError() == AL_INVALID_VALUE) ++seen;
    EXPECT_GT(seen, 0);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
}

}  // namespace
