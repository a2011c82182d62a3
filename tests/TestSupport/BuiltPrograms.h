#pragma once
// Where the programs and libraries the tests run were built. The build writes them into one
// source of their own (tests/CMakeLists.txt), so that no other test file's compile line names
// the build folder and a clone in another folder compiles the same text.
extern const char* const kBuiltDataTool;
extern const char* const kBuiltOggEncoder;
extern const char* const kBuiltGameAssets;
extern const char* const kBuiltGameAudio;
// The audio fixtures the game audio generator writes (short effects, loops, covers).
extern const char* const kBuiltAudioFixtureDir;
extern const char* const kBuiltTestExtensionDir;
// A C heap to preload whose malloc and free call new and delete (tests/Platform/native/).
extern const char* const kBuiltInterposedHeap;

#define PRISMVALE_DATATOOL kBuiltDataTool
#define PRISMVALE_OGGENCODE kBuiltOggEncoder
#define PRISMVALE_GAMEASSETS kBuiltGameAssets
#define PRISMVALE_GAMEAUDIO kBuiltGameAudio
#define PRISMVALE_AUDIO_FIXTURES kBuiltAudioFixtureDir
#define PRISMVALE_TEST_EXTENSION_DIR kBuiltTestExtensionDir
