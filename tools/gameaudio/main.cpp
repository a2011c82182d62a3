// prismvale-gameaudio <encoder> <data-folder> <fixture-folder>: synthesises the game's audio
// data into the data folder ("audio/", "music/<pack>/", "tracklist.json") and the tests' audio
// fixtures into the fixture folder, each sound encoded by the project's encoder program (given
// as <encoder>) at a fixed quality with a serial number fixed by its name. Exit code 0 on
// success, 1 when a file or the encoder fails, 2 for a wrong command line.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tools/gameaudio/GameAudio.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Written under a temporary name and renamed, so that an interrupted run leaves no cut file.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    const fs::path temporary = path.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.good()) throw std::runtime_error(temporary.string() + ": cannot be written");
    }
    fs::rename(temporary, path);
}

struct Job {
    fs::path root;
    const gameaudio::SoundFile* sound;
};

// Synthesises the jobs' sounds and encodes them in one run of the encoder.
void Encode(const std::string& encoder, const std::vector<const Job*>& batch)
{
    std::vector<std::string> args = {encoder, "-pcm"};
    std::vector<fs::path> outs;
    for (const Job* job : batch) {
        const gameaudio::Track track = job->sound->make();
        const fs::path out = job->root / job->sound->path;
        WriteFile(out.string() + ".s16", gameaudio::ToPcm(track));
        args.insert(args.end(), {out.string() + ".s16", out.string() + ".ogg.part", std::to_string(track.channels),
                                 std::to_string(track.rate), std::to_string(gameaudio::SerialOf(job->sound->path)), "0.2"});
        outs.push_back(out);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    const bool ran = posix_spawn(&pid, encoder.c_str(), nullptr, nullptr, argv.data(), environ) == 0 &&
                     waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    for (const fs::path& out : outs) fs::remove(out.string() + ".s16");
    if (!ran) throw std::runtime_error(outs.front().string() + " and on: the encoder failed");
    for (const fs::path& out : outs) fs::rename(out.string() + ".ogg.part", out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: prismvale-gameaudio <encoder> <data-folder> <fixture-folder>\n");
        return 2;
    }
    const std::string encoder = argv[1];
    try {
        const gameaudio::FileSet data = gameaudio::MakeGameAudio();
        const gameaudio::FileSet fixtures = gameaudio::MakeFixtures();
        std::vector<Job> jobs;
        for (const auto& [root, set] : {std::pair{fs::path(argv[2]), &data}, std::pair{fs::path(argv[3]), &fixtures}}) {
            for (const std::string& folder : set->folders) {
                fs::remove_all(root / folder);
                fs::create_directories(root / folder);
            }
            for (const gameaudio::PlainFile& f : set->files) WriteFile(root / f.path, f.bytes);
            for (const gameaudio::SoundFile& s : set->sounds) jobs.push_back({root, &s});
        }
        // Batches of about a dozen sounds, each taking every so many jobs so that long and
        // short sounds mix.
        const size_t batches = (jobs.size() + 11) / 12;
        std::atomic<size_t> next{0};
        std::mutex failedLock;
        std::string failed;
        auto work = [&] {
            for (size_t b; (b = next++) < batches;) {
                std::vector<const Job*> batch;
                for (size_t i = b; i < jobs.size(); i += batches) batch.push_back(&jobs[i]);
                try {
                    Encode(encoder, batch);
                } catch (const std::exception& e) {
                    const std::lock_guard<std::mutex> lock(failedLock);
                    if (failed.empty()) failed = e.what();
                }
            }
        };
        const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
        std::vector<std::thread> threads;
        for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work);
        for (std::thread& t : threads) t.join();
        if (!failed.empty()) throw std::runtime_error(failed);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "prismvale-gameaudio: %s\n", e.what());
        return 1;
    }
    return 0;
}
