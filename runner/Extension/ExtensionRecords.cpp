/*
 * Manages the ownership tree of extension records, from package to files to functions, with
 * private copies of their texts. Counts are set first, which creates default records, and callers
 * then fill those in through the index getters. Shrinking or resetting a level destroys everything
 * beneath it.
 */
#include "runner/Extension/ExtensionRecords.h"

#include <cstdio>
#include <cstring>

#include "runner/Base/Common.h"

namespace {

// Records from count on are destroyed; new slots get default records. Negative counts as 0.
template <class T>
void ResizeOwned(std::vector<std::unique_ptr<T>>& records, int32_t count)
{
    const size_t n = count > 0 ? size_t(count) : 0;
    const size_t old = records.size();
    // Growing adds null pointers, which the loop replaces, so FindFunction can use each file
    // unchecked. Records sit in their own allocations: pointers to them survive growth but not
    // removal.
    records.resize(n);
    for (size_t i = old; i < n; ++i) records[i] = std::make_unique<T>();
}

template <class T>
T* OwnedAt(const std::vector<std::unique_ptr<T>>& records, int32_t index)
{
    return index >= 0 && size_t(index) < records.size() ? records[size_t(index)].get() : nullptr;
}

}  // namespace

void ExtensionText::Set(const char* text)
{
    // The old copy is gone before text is read, so text must not point into it.
    m_text.reset();
    if (!text) return;
    const size_t n = std::strlen(text) + 1;
    m_text = std::make_unique<char[]>(n);
    std::memcpy(m_text.get(), text, n);
}

CExtensionFunction::CExtensionFunction()
{
    for (int32_t& type : m_argumentTypes) type = EXTENSION_TYPE_NUMBER;
}

CExtensionFunction::~CExtensionFunction() = default;

void CExtensionFunction::SetArgumentType(int32_t index, int32_t type)
{
    if (index >= 0 && index < EXTENSION_ARGUMENT_TYPES) m_argumentTypes[index] = type;
}

int32_t CExtensionFunction::GetArgumentType(int32_t index) const
{
    return index >= 0 && index < EXTENSION_ARGUMENT_TYPES ? m_argumentTypes[index] : EXTENSION_TYPE_NUMBER;
}

CExtensionFile::CExtensionFile() = default;
CExtensionFile::~CExtensionFile() = default;

void CExtensionFile::Reset()
{
    m_fileName.Set(nullptr);
    m_initFunction.Set(nullptr);
    m_finalFunction.Set(nullptr);
    m_kind = 0;
    m_functions.clear();
}

void CExtensionFile::SetFunctionCount(int32_t count) { ResizeOwned(m_functions, count); }
CExtensionFunction* CExtensionFile::GetFunction(int32_t index) const { return OwnedAt(m_functions, index); }

CExtensionPackage::CExtensionPackage() { Reset(); }
CExtensionPackage::~CExtensionPackage() = default;

// Also run by the constructor, so a new package has a temporary name until the real one is set.
void CExtensionPackage::Reset()
{
    char name[16];
    std::snprintf(name, sizeof name, "temp%d", Random_Int(999));
    m_name.Set(name);
    m_secondText.Set(nullptr);
    m_thirdText.Set(nullptr);
    m_files.clear();
}

void CExtensionPackage::SetFileCount(int32_t count) { ResizeOwned(m_files, count); }
CExtensionFile* CExtensionPackage::GetFile(int32_t index) const { return OwnedAt(m_files, index); }

CExtensionFunction* CExtensionPackage::FindFunction(const char* name) const
{
    if (!name) return nullptr;
    for (const auto& file : m_files)
        for (int32_t i = 0; i < file->GetFunctionCount(); ++i) {
            CExtensionFunction* f = file->GetFunction(i);
            // Functions whose name is not set are passed over, as strcmp needs two texts. The
            // comparison is case-sensitive.
            if (f->GetName() && std::strcmp(f->GetName(), name) == 0) return f;
        }
    return nullptr;
}
