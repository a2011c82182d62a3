/*
 * Nests offset tables three deep in one chunk: a package record ends in a table of its files, and
 * a file record in a table of its functions. Each Put function writes its fixed words first and
 * opens the next table right behind them, so moving one field shifts all that follows it. Absent
 * packages and functions keep a zero slot, which leaves later indices unchanged; files are all
 * written.
 */
#include "tools/datawriter/ExtensionWriter.h"

#include "runner/Base/DataFormat.h"
#include "tools/datawriter/OffsetTable.h"

namespace datawriter {

namespace {

void PutFunction(DataWriter& w, const ExtensionFunctionDesc& f)
{
    w.StringRef(f.name, true);
    w.Int(f.id);
    w.Int(f.kind);
    w.Int(f.returnType);
    w.StringRef(f.externalName, true);
    w.Word(uint32_t(f.argumentTypes.size()));
    for (int32_t type : f.argumentTypes) w.Int(type);
}

void PutFile(DataWriter& w, const ExtensionFileDesc& file)
{
    w.StringRef(file.fileName, true);
    w.StringRef(file.finalFunction, true);
    w.StringRef(file.initFunction, true);
    w.Int(file.kind);
    OffsetTable(
        w, file.functions, [&w](const ExtensionFunctionDesc& f) { PutFunction(w, f); },
        [](const ExtensionFunctionDesc& f) { return f.present; });
}

void PutPackage(DataWriter& w, const ExtensionPackageDesc& package)
{
    w.StringRef(package.name, true);
    w.StringRef(package.secondText, true);
    w.StringRef(package.thirdText, true);
    OffsetTable(w, package.files, [&w](const ExtensionFileDesc& file) { PutFile(w, file); });
}

}  // namespace

void WriteExtn(DataWriter& w, const std::vector<ExtensionPackageDesc>& packages)
{
    w.BeginChunk(DataFormat::CHUNK_EXTN.text);
    SlotTable(w, packages, [&w](const ExtensionPackageDesc& p) { PutPackage(w, p); });
    w.EndChunk();
}

}  // namespace datawriter
