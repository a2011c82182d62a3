/*
 * Loads the extension packages from the game data and makes their functions callable by number.
 * Extension_Load reads the packages and replaces the old set only when the whole chunk is valid.
 * Extension_Prepare must follow: it defines each numbered function with the DLL layer, fills
 * s_functions by function id and hands the runner interface to the libraries. Only then can
 * Extension_Initialise, Extension_Finalise and script calls reach native code through
 * Extension_Call. The slots in s_functions point into s_packages, so the two tables are cleared
 * together.
 */
#include "runner/Extension/Extension_Main.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runner/Base/DataFormat.h"
#include "runner/Base/DataReader.h"
#include "runner/Code/RValue.h"
#include "runner/VM/VM_Exec.h"
#include "runner/Extension/ExtensionRecords.h"
#include "runner/Extension/Extension_DLL.h"
#include "runner/Extension/Extension_Interface.h"
#include "runner/Function/Function_Registry.h"
#include "runner/Object/Instance.h"
#include "runner/Object/Object_Main.h"
#include "runner/Option/OptionsIni.h"
#include "runner/Base/GameHeader.h"
#include "runner/Code/ScriptError.h"
#include "runner/Script/Script_Main.h"

using namespace DataFormat;

namespace {

// An entry may be null: a package position of 0 in the chunk keeps its place in the list, and
// loops over the packages have to skip it.
std::vector<std::unique_ptr<CExtensionPackage>> s_packages;

// Indexed by function id. An id that no function uses keeps the default kind -1, and
// Extension_Call refuses it.
struct FunctionSlot {
    int32_t nativeIndex = -1;
    int32_t kind = -1;  // -1 none, 0 a native library function
    CExtensionFunction* function = nullptr;
};
std::vector<FunctionSlot> s_functions;

constexpr const char* kUnnumberedPackage = "QuibGames";
// Extension_Prepare sizes its tables by the largest id; a game numbers its functions from 0, so
// an id is below the chunk's word count, and below this bound whatever the chunk's size.
constexpr int64_t kMaxFunctionIds = int64_t(1) << 16;
// The mangled name of QBExtensionInitialise(const QBRunnerInterface*, unsigned). It is complete
// already, so it is found when the export is looked up by its plain name.
constexpr const char* kInitialiseExport = "_Z21QBExtensionInitialisePK17QBRunnerInterfacej";

bool Damaged(const char* what, uint32_t index)
{
    return LoadGame_Fail("EXTN chunk: %s (record %u)\n", what, index);
}

bool ReadFunction(const DataFormat::Reader& r, uint32_t at, CExtensionFunction* f)
{
    // The fixed part is checked before the count is read from it, and the count before the words
    // that follow. The bound on count also keeps SetArgumentType within EXTENSION_MAX_ARGUMENTS.
    if (!r.Words(at, EXTENSION_FUNCTION_HEAD_WORDS)) return false;
    const uint32_t count = r.U32Or(at + EXTENSION_FUNCTION_ARGUMENT_COUNT);
    if (count > EXTENSION_MAX_ARGUMENTS || !r.Words(at, EXTENSION_FUNCTION_HEAD_WORDS + count)) return false;
    const char* name;
    const char* external;
    if (!r.Text(r.U32Or(at + EXTENSION_FUNCTION_NAME), &name) ||
        !r.Text(r.U32Or(at + EXTENSION_FUNCTION_EXTERNAL), &external))
        return false;
    f->SetName(name);
    f->SetId(int32_t(r.U32Or(at + EXTENSION_FUNCTION_ID)));
    f->SetKind(int32_t(r.U32Or(at + EXTENSION_FUNCTION_KIND)));
    f->SetReturnType(int32_t(r.U32Or(at + EXTENSION_FUNCTION_RETURN)));
    f->SetExternalName(external);
    f->SetArgumentCount(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) f->SetArgumentType(int32_t(i), int32_t(r.U32Or(at + EXTENSION_FUNCTION_ARGUMENTS + 4 * i)));
    return true;
}

bool ReadFile(const DataFormat::Reader& r, uint32_t at, CExtensionFile* file)
{
    if (!r.Words(at, EXTENSION_FILE_HEAD_WORDS)) return false;
    const uint32_t count = r.U32Or(at + EXTENSION_FILE_FUNCTIONS);
    // Adding in size_t keeps a count near the 32-bit limit from wrapping to a small sum on a
    // 64-bit build and passing the check.
    if (!r.Words(at, EXTENSION_FILE_HEAD_WORDS + size_t(count))) return false;
    const char *name, *final, *init;
    if (!r.Text(r.U32Or(at + EXTENSION_FILE_NAME), &name) || !r.Text(r.U32Or(at + EXTENSION_FILE_FINAL), &final) ||
        !r.Text(r.U32Or(at + EXTENSION_FILE_INIT), &init))
        return false;
    file->SetFileName(name);
    file->SetFinalFunction(final);
    file->SetInitFunction(init);
    file->SetKind(int32_t(r.U32Or(at + EXTENSION_FILE_KIND)));
    file->SetFunctionCount(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        // The count word is followed by one position per function, so function 2 is read 4 + 8 =
        // 12 bytes after the count.
        const uint32_t position = r.U32Or(at + EXTENSION_FILE_FUNCTIONS + 4 + 4 * i);
        // Position 0 marks an empty place: the function stays as it was constructed, and the
        // others keep their index.
        if (position != 0 && !ReadFunction(r, position, file->GetFunction(int32_t(i)))) return false;
    }
    return true;
}

bool ReadPackage(const DataFormat::Reader& r, uint32_t at, CExtensionPackage* package)
{
    if (!r.Words(at, EXTENSION_PACKAGE_HEAD_WORDS)) return false;
    const uint32_t count = r.U32Or(at + EXTENSION_PACKAGE_FILES);
    if (!r.Words(at, EXTENSION_PACKAGE_HEAD_WORDS + size_t(count))) return false;
    const char *name, *second, *third;
    if (!r.Text(r.U32Or(at + EXTENSION_PACKAGE_NAME), &name) || !r.Text(r.U32Or(at + EXTENSION_PACKAGE_SECOND), &second) ||
        !r.Text(r.U32Or(at + EXTENSION_PACKAGE_THIRD), &third))
        return false;
    package->SetName(name);
    package->SetSecondText(second);
    package->SetThirdText(third);
    package->SetFileCount(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        // A file's position is not tested for 0, unlike those of packages and functions; it goes
        // straight to ReadFile. One unreadable file fails the whole package.
        if (!ReadFile(r, r.U32Or(at + EXTENSION_PACKAGE_FILES + 4 + 4 * i), package->GetFile(int32_t(i)))) return false;
    }
    return true;
}

// A package with the reserved name takes no part in function ids, so Extension_Prepare passes over
// it. A package without a name counts as numbered.
bool Numbered(const CExtensionPackage& package)
{
    const char* name = package.GetName();
    return !name || std::strcmp(name, kUnnumberedPackage) != 0;
}

template <class Visit>
void ForEachFunction(const CExtensionPackage& package, Visit visit)
{
    for (int32_t f = 0; f < package.GetFileCount(); ++f) {
        CExtensionFile* file = package.GetFile(f);
        for (int32_t k = 0; k < file->GetFunctionCount(); ++k) visit(*file, *file->GetFunction(k));
    }
}

void GiveInterface(const char* library)
{
    // The export is optional: without it the index is -1, DLL_GetDefinition gives null and nothing
    // happens.
    const int32_t index = DLL_Define(library, kInitialiseExport, 0, 0, nullptr, false);
    const DllDefinition* d = DLL_GetDefinition(index);
    if (!d || !d->function) return;
    // Called directly and not through DLL_Call, because a definition can describe only numbers and
    // texts, not a pointer to the table. The size tells the library how much of the table exists.
    reinterpret_cast<QBExtensionInitialiseRoutine>(d->function)(&Extension_RunnerInterface(),
                                                               unsigned(sizeof(QBRunnerInterface)));
}

// One file's initialisation or finalisation name: a script of that name first, else the
// package's function.
bool RunNamed(const CExtensionPackage& package, const char* name, const char* missing)
{
    // The plain name or its "ksl_Script_" form, as scripts are stored.
    const int32_t script = Script_FindIdByName(name);
    // Not entered in the container: the collector takes it once the code has run.
    auto* instance = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
    RValue result = RValue_Undefined();
    bool found = true;
    if (script >= 0) {
        Script_Run(script, instance, instance, 0, &result, nullptr);
    } else if (const CExtensionFunction* function = package.FindFunction(name)) {
        // The function runs by its id, so it must already have a slot from Extension_Prepare.
        Extension_Call(instance, instance, function->GetId(), 0, nullptr, &result);
    } else {
        found = false;
    }
    RValue_Free(&result);
    // It may outlive the object table; it is in none of the object's lists.
    instance->object = nullptr;
    // The error comes last, after the result is freed and the instance detached, so the cleanup
    // does not depend on VM_Error returning.
    if (!found) VM_Error(missing, name);
    return found;
}

// Goes through packages and files in load order, for finalisation too. A file without a name to
// run is skipped, and the first name that cannot be found stops the rest.
bool RunAll(bool initialise)
{
    for (const auto& package : s_packages) {
        if (!package) continue;
        for (int32_t f = 0; f < package->GetFileCount(); ++f) {
            const CExtensionFile* file = package->GetFile(f);
            const char* name = initialise ? file->GetInitFunction() : file->GetFinalFunction();
            if (!name || !*name) continue;
            const char* missing =
                initialise ? "Could not locate initialization function %s" : "Could not locate finalization function %s";
            if (!RunNamed(*package, name, missing)) return false;
        }
    }
    return true;
}

// Fits Extension_Call to the hook type of the VM, which has no return value. After a refused call
// the result is as the VM passed it in.
void CallFromCode(CInstance* self, CInstance* other, int32_t id, int argc, RValue* args, RValue* result)
{
    Extension_Call(self, other, id, argc, args, result);
}

void PreGraphicsCall(const char* library, const char* function, const char* argument)
{
    DLL_LoadAndCall(library, function, argument);
}

}  // namespace

bool Extension_Load(const uint8_t* body, size_t bodySize, const uint8_t* file, size_t fileSize)
{
    // Clearing first means that a failed load leaves no packages, and that no slot points into the
    // packages about to be replaced.
    Extension_Free();
    if (bodySize < 4) return LoadGame_Fail("EXTN chunk: too short for its count\n");
    uint32_t count;
    std::memcpy(&count, body, 4);
    // Dividing the space avoids an overflow that multiplying the count could cause. A body of 16
    // bytes has room for (16 - 4) / 4 = 3 packages.
    if (count > (bodySize - 4) / 4) return LoadGame_Fail("EXTN chunk: %u packages do not fit in the chunk\n", count);
    // Positions in the chunk count from the start of the data file, so the reader spans the whole
    // file and not just the body.
    const DataFormat::Reader reader(file, fileSize);
    std::vector<std::unique_ptr<CExtensionPackage>> packages(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t position;
        std::memcpy(&position, body + 4 + 4 * size_t(i), 4);
        if (position == 0) continue;
        packages[i] = std::make_unique<CExtensionPackage>();
        if (!ReadPackage(reader, position, packages[i].get()))
            return Damaged("a count, position or text lies outside the data file", i);
    }
    // A body of 4000 bytes allows the ids 0 to 999; from 262144 bytes on the fixed bound of 65536
    // applies. This caps the table that Extension_Prepare allocates. Negative ids pass here and
    // are left out there.
    const int64_t idLimit = std::min<int64_t>(kMaxFunctionIds, int64_t(bodySize / 4));
    for (uint32_t i = 0; i < count; ++i) {
        if (!packages[i]) continue;
        bool inRange = true;
        ForEachFunction(*packages[i], [&inRange, idLimit](const CExtensionFile&, const CExtensionFunction& f) {
            inRange = inRange && f.GetId() < idLimit;
        });
        if (!inRange) return Damaged("a function id is larger than the chunk can number", i);
    }
    s_packages = std::move(packages);
    return true;
}

bool Extension_Prepare()
{
    // Starting at -1 makes the table empty when there is no numbered function. With the ids 0, 2
    // and 5 it gets six slots, and 1, 3 and 4 stay unused.
    int32_t largest = -1;
    for (const auto& package : s_packages) {
        if (!package || !Numbered(*package)) continue;
        ForEachFunction(*package, [&largest](const CExtensionFile&, const CExtensionFunction& f) {
            if (f.GetId() > largest) largest = f.GetId();
        });
    }
    s_functions.assign(size_t(largest + 1), FunctionSlot{});
    for (const auto& package : s_packages) {
        if (!package || !Numbered(*package)) continue;
        ForEachFunction(*package, [&package](const CExtensionFile& file, CExtensionFunction& f) {
            // Set before the id test, so a function with a negative id still knows its package.
            f.SetPackage(package.get());
            if (f.GetId() < 0) return;
            // If two functions share an id, the later one takes over the slot.
            FunctionSlot& slot = s_functions[size_t(f.GetId())];
            slot.function = &f;
            bool isString[EXTENSION_ARGUMENT_TYPES + 1] = {};
            for (int32_t i = 0; i <= EXTENSION_ARGUMENT_TYPES; ++i) isString[i] = f.GetArgumentType(i) == EXTENSION_TYPE_STRING;
            // A library or export that cannot be used leaves -1 here. Loading goes on, and
            // Extension_Call returns false for that id.
            slot.nativeIndex = DLL_Define(file.GetFileName(), f.GetExternalName(), 0, f.GetArgumentCount(), isString,
                                          f.GetReturnType() == EXTENSION_TYPE_STRING);
            slot.kind = 0;
        });
        // Runs once the package's functions are defined. A library that already has definitions is
        // reused, and it stays loaded even if it lacks this export.
        for (int32_t f = 0; f < package->GetFileCount(); ++f) GiveInterface(package->GetFile(f)->GetFileName());
    }
    return true;
}

bool Extension_Initialise() { return RunAll(true); }

bool Extension_Finalise() { return RunAll(false); }

int32_t Extension_FindFunctionId(const char* name)
{
    if (!name) return -1;
    // The first match in package order wins when several packages have a function of the same
    // name.
    for (const auto& package : s_packages) {
        if (!package) continue;
        if (const CExtensionFunction* f = package->FindFunction(name)) return f->GetId();
    }
    return -1;
}

// False means that the id has no usable native function, and result is then untouched. True says
// only that the call was passed to DLL_Call, which leaves the real 0 when, for instance, the
// argument count is wrong.
bool Extension_Call(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args, RValue* result)
{
    if (id < 0 || size_t(id) >= s_functions.size()) return false;
    const FunctionSlot& slot = s_functions[size_t(id)];
    if (slot.kind != 0 || slot.nativeIndex < 0) return false;
    DLL_Call(self, other, slot.nativeIndex, argc, args, result);
    return true;
}

// Counts the empty places too, so Extension_GetPackage can return null for an index below this
// number.
int32_t Extension_PackageCount() { return int32_t(s_packages.size()); }

CExtensionPackage* Extension_GetPackage(int32_t index)
{
    return index >= 0 && size_t(index) < s_packages.size() ? s_packages[size_t(index)].get() : nullptr;
}

void Extension_Free()
{
    // The slots go first because they point at functions owned by the packages. The definitions in
    // the DLL layer stay, so preparing the same library and export again finds the same index.
    s_functions.clear();
    s_packages.clear();
}

// Connects name lookup, calls from script code and the library calls of the options file to the
// functions here. Until it has run, those three places do not reach extensions through this code.
void Extension_InstallHooks()
{
    Function_SetExtensionLookup(Extension_FindFunctionId);
    VM_SetExtensionCall(CallFromCode);
    OptionsIni_SetLibraryCall(PreGraphicsCall);
}
