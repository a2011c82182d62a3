/*
 * Checks the "extensions" member and turns it into package descriptions, which are later written
 * as one chunk. Read goes down from packages through File to Function, each returning a finished
 * description that its caller appends, so the order of the JSON lists is kept. Read has to come
 * before Write, which depends on what Read left in m_any and m_packages. The first bad field
 * throws out of the whole read.
 */
#include "tools/project/ExtensionProject.h"

#include "runner/Base/DataFormat.h"
#include "tools/project/JsonFields.h"

namespace project {

using namespace datawriter;

namespace {

// "real" (2) or "string" (1), as the runner numbers argument and result types.
int32_t Type(json_object* v, const std::string& path)
{
    // Fail does not return, so a name other than these two ends the read and needs no result here.
    const std::string name = String(v, path);
    if (name == "real") return 2;
    if (name == "string") return 1;
    Fail(path, "must be \"real\" or \"string\"");
}

ExtensionFunctionDesc Function(json_object* o, const std::string& path)
{
    NeedObject(o, path);
    OnlyKeys(o, path, {"name", "id", "kind", "return", "arguments", "export"});
    ExtensionFunctionDesc f;
    f.name = Name(o, path);
    json_object* id = Member(o, "id");
    if (!id) Fail(Join(path, "id"), "is missing");
    // The id has no default: it must be given, and negative numbers are refused.
    f.id = int32_t(Int(id, Join(path, "id"), 0, INT32_MAX));
    Opt(o, path, "kind", &f.kind, INT32_MIN, INT32_MAX);
    if (json_object* r = Member(o, "return")) f.returnType = Type(r, Join(path, "return"));
    // The exported name is the function's own unless "export" replaces it, so this must come
    // before the optional read.
    f.externalName = f.name;
    OptString(o, path, "export", &f.externalName);
    if (json_object* args = Member(o, "arguments")) {
        const std::string at = Join(path, "arguments");
        const size_t n = NeedArray(args, at);
        // The message spells out the limit as 16, so it has to change together with the constant.
        if (n > DataFormat::EXTENSION_MAX_ARGUMENTS) Fail(at, "must hold at most 16 types");
        for (size_t i = 0; i < n; ++i) f.argumentTypes.push_back(Type(json_object_array_get_idx(args, i), At(at, i)));
    }
    return f;
}

ExtensionFileDesc File(json_object* o, const std::string& path)
{
    NeedObject(o, path);
    OnlyKeys(o, path, {"file_name", "initialise", "finalise", "kind", "functions"});
    ExtensionFileDesc file;
    json_object* name = Member(o, "file_name");
    if (!name) Fail(Join(path, "file_name"), "is missing");
    // Read as free text and not through Name, which would refuse the dot in a file name such as
    // "a.dll".
    file.fileName = String(name, Join(path, "file_name"));
    OptString(o, path, "initialise", &file.initFunction);
    OptString(o, path, "finalise", &file.finalFunction);
    Opt(o, path, "kind", &file.kind, INT32_MIN, INT32_MAX);
    if (json_object* list = Member(o, "functions")) {
        const std::string at = Join(path, "functions");
        const size_t n = NeedArray(list, at);
        for (size_t i = 0; i < n; ++i) file.functions.push_back(Function(json_object_array_get_idx(list, i), At(at, i)));
    }
    return file;
}

}  // namespace

void ExtensionProject::Read(json_object* root)
{
    json_object* list = Member(root, "extensions");
    if (!list) return;
    // Set before the list is looked at, so an empty "extensions" array still gets its chunk, while
    // a project without the member gets none.
    m_any = true;
    const size_t n = NeedArray(list, "extensions");
    for (size_t i = 0; i < n; ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        const std::string path = At("extensions", i);
        NeedObject(o, path);
        OnlyKeys(o, path, {"name", "files"});
        ExtensionPackageDesc package;
        package.name = Name(o, path);
        if (json_object* files = Member(o, "files")) {
            const std::string at = Join(path, "files");
            const size_t m = NeedArray(files, at);
            for (size_t k = 0; k < m; ++k) package.files.push_back(File(json_object_array_get_idx(files, k), At(at, k)));
        }
        m_packages.push_back(std::move(package));
    }
}

void ExtensionProject::Write(DataWriter& w) const
{
    if (m_any) WriteExtn(w, m_packages);
}

}  // namespace project
