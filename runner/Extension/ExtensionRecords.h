#pragma once
// The records of the game's extensions as the data file describes them: a package owns its
// files, a file owns its functions, every record owns copies of its texts. The extension
// loader fills them and binds the functions to the native libraries.
#include <cstdint>
#include <memory>
#include <vector>

class CExtensionPackage;

constexpr int32_t EXTENSION_ARGUMENT_TYPES = 16;
constexpr int32_t EXTENSION_TYPE_STRING = 1;
constexpr int32_t EXTENSION_TYPE_NUMBER = 2;

// A text copy that may be null; setting frees the old copy first.
class ExtensionText {
public:
    ExtensionText() = default;
    ExtensionText(const ExtensionText&) = delete;
    ExtensionText& operator=(const ExtensionText&) = delete;
    void Set(const char* text);
    const char* Get() const { return m_text.get(); }

private:
    std::unique_ptr<char[]> m_text;
};

class CExtensionFunction {
public:
    CExtensionFunction();
    virtual ~CExtensionFunction();

    void SetName(const char* name) { m_name.Set(name); }
    const char* GetName() const { return m_name.Get(); }
    void SetExternalName(const char* name) { m_externalName.Set(name); }
    const char* GetExternalName() const { return m_externalName.Get(); }
    void SetKind(int32_t kind) { m_kind = kind; }
    int32_t GetKind() const { return m_kind; }
    void SetId(int32_t id) { m_id = id; }
    int32_t GetId() const { return m_id; }
    void SetArgumentCount(int32_t count) { m_argumentCount = count; }
    int32_t GetArgumentCount() const { return m_argumentCount; }
    // Indices outside 0..15 are ignored; they read as a number.
    void SetArgumentType(int32_t index, int32_t type);
    int32_t GetArgumentType(int32_t index) const;
    void SetReturnType(int32_t type) { m_returnType = type; }
    int32_t GetReturnType() const { return m_returnType; }
    // The loader's work block, freed with the function.
    void SetWorkBlock(std::unique_ptr<uint8_t[]> block) { m_workBlock = std::move(block); }
    uint8_t* GetWorkBlock() const { return m_workBlock.get(); }
    void SetPackage(CExtensionPackage* package) { m_package = package; }
    CExtensionPackage* GetPackage() const { return m_package; }

private:
    ExtensionText m_name, m_externalName;
    int32_t m_kind = 0;
    // -1 until bound, so a function the loader skips cannot alias function 0.
    int32_t m_id = -1;
    int32_t m_argumentCount = -1;
    int32_t m_argumentTypes[EXTENSION_ARGUMENT_TYPES];
    int32_t m_returnType = EXTENSION_TYPE_NUMBER;
    std::unique_ptr<uint8_t[]> m_workBlock;
    CExtensionPackage* m_package = nullptr;
};

class CExtensionFile {
public:
    CExtensionFile();
    virtual ~CExtensionFile();
    CExtensionFile(const CExtensionFile&) = delete;
    CExtensionFile& operator=(const CExtensionFile&) = delete;

    // Texts and kind cleared, every function destroyed.
    void Reset();
    void SetFileName(const char* name) { m_fileName.Set(name); }
    const char* GetFileName() const { return m_fileName.Get(); }
    void SetInitFunction(const char* name) { m_initFunction.Set(name); }
    const char* GetInitFunction() const { return m_initFunction.Get(); }
    void SetFinalFunction(const char* name) { m_finalFunction.Set(name); }
    const char* GetFinalFunction() const { return m_finalFunction.Get(); }
    void SetKind(int32_t kind) { m_kind = kind; }
    int32_t GetKind() const { return m_kind; }

    // Functions from n on are destroyed, new ones take the defaults; a negative n counts as 0.
    void SetFunctionCount(int32_t count);
    int32_t GetFunctionCount() const { return int32_t(m_functions.size()); }
    // Null outside 0..count - 1.
    CExtensionFunction* GetFunction(int32_t index) const;

private:
    ExtensionText m_fileName, m_initFunction, m_finalFunction;
    int32_t m_kind = 0;
    std::vector<std::unique_ptr<CExtensionFunction>> m_functions;
};

class CExtensionPackage {
public:
    CExtensionPackage();
    virtual ~CExtensionPackage();
    CExtensionPackage(const CExtensionPackage&) = delete;
    CExtensionPackage& operator=(const CExtensionPackage&) = delete;

    // Texts cleared, the name "temp<n>" with n below 999, every file destroyed.
    void Reset();
    void SetName(const char* name) { m_name.Set(name); }
    const char* GetName() const { return m_name.Get(); }
    void SetSecondText(const char* text) { m_secondText.Set(text); }
    const char* GetSecondText() const { return m_secondText.Get(); }
    void SetThirdText(const char* text) { m_thirdText.Set(text); }
    const char* GetThirdText() const { return m_thirdText.Get(); }

    // Files from n on are destroyed, new ones are empty; a negative n counts as 0.
    void SetFileCount(int32_t count);
    int32_t GetFileCount() const { return int32_t(m_files.size()); }
    // Null outside 0..count - 1.
    CExtensionFile* GetFile(int32_t index) const;
    // The first function of that name, files in order and each file's functions in order.
    CExtensionFunction* FindFunction(const char* name) const;

private:
    ExtensionText m_name, m_secondText, m_thirdText;
    std::vector<std::unique_ptr<CExtensionFile>> m_files;
};
