// prismvale-gameproject: the game's whole project for the data tool, from the committed project,
// the fragments other build tools wrote and the compiled game linked into this program.
#include <cstdio>
#include <string>
#include <vector>

#include "game/data/Resources.h"
#include "tools/gameproject/GameProject.h"

namespace {

// The caller owns the answer. A failure is printed here, so callers need not report a null again.
json_object* ReadJson(const std::string& path)
{
    json_object* root = json_object_from_file(path.c_str());
    if (!root) std::fprintf(stderr, "%s: %s\n", path.c_str(), json_util_get_last_err());
    return root;
}

// "a/b/p.json" gives "a/b" and "p.json" gives ".". "/p.json" gives an empty text, which still
// works because a slash is put between folder and file when they are joined.
std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: prismvale-gameproject <out.json> <project.json> [<fragment.json>...]\n");
        return 2;
    }
    json_object* project = ReadJson(argv[2]);
    if (!project) return 1;
    // Done before the fragments are joined, so that only the project's own shader paths are
    // resolved against its folder.
    gameproject::AbsoluteShaderSources(project, Folder(argv[2]));
    std::string error;
    for (int i = 3; i < argc; ++i) {
        json_object* fragment = ReadJson(argv[i]);
        const bool ok = fragment && gameproject::AddFragment(project, fragment, Folder(argv[i]), &error);
        // The joined members hold references of their own, so the fragment can go whether or not
        // joining succeeded.
        if (fragment) json_object_put(fragment);
        if (!ok) {
            // The error is empty when the file could not be read, which ReadJson has already
            // reported.
            if (!error.empty()) std::fprintf(stderr, "%s: %s\n", argv[i], error.c_str());
            json_object_put(project);
            return 1;
        }
    }
    ksl::CompiledGame game;
    if (!ksl::BuildCompiledGame(ksl::LibraryProvider({"game"}), &game, &error)) {
        std::fprintf(stderr, "the compiled game does not build: %s\n", error.c_str());
        json_object_put(project);
        return 1;
    }
    std::vector<std::string> objects;
    // The order of kObjects is the order of the objects in the project.
    for (const game::Resource& o : game::kObjects) objects.push_back(o.name);
    json_object* generated = gameproject::GeneratedPart(game, objects);
    // The generated part names no files, so the folder given here has no effect. A project or
    // fragment that already has "code", "scripts", "global_init" or "objects" fails at this point.
    const bool ok = gameproject::AddFragment(project, generated, ".", &error);
    json_object_put(generated);
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
        json_object_put(project);
        return 1;
    }
    // Without the no-escape flag every '/' in the paths would be written as "\/".
    const int written = json_object_to_file_ext(argv[1], project, JSON_C_TO_STRING_PRETTY | JSON_C_TO_STRING_NOSLASHESCAPE);
    json_object_put(project);
    if (written != 0) {
        std::fprintf(stderr, "%s: %s\n", argv[1], json_util_get_last_err());
        return 1;
    }
    return 0;
}
