/*
 * Turns assembly text for the virtual machine into instruction words and adds them to a data-file
 * description as one code entry. Assemble drives an Assembly object, whose Run feeds each source
 * line through Line to Instruction, which finds the opcode in a table, parses the operands by
 * shape and passes the finished word to Emit. Branches to labels go out with distance zero and are
 * patched once all lines are read, so a label may be used before it is defined. Variable and
 * function names are collected with their word positions, and Assemble turns them into reference
 * lists after Run has succeeded.
 */
#include "tools/assembler/Assembler.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "runner/Base/DataFormat.h"
#include "runner/Code/Code_Opcodes.h"
#include "tools/assembler/AssemblerText.h"

namespace assembler {
namespace {

// Decides how Instruction reads the operands of an opcode. A new opcode with a familiar operand
// form needs just a table row, while a new shape also needs a case in Instruction's switch.
enum class Shape {
    PushValue,
    PushNamed,
    PushV,
    PushImmediate,
    Pop,
    PopV,
    Dup,
    Arithmetic,
    Set,
    Branch,
    PushEnv,
    PopEnv,
    Call,
    CallV,
    TypeOnly,
    Break,
};

constexpr int8_t kRequired = -1;  // the suffix must be written
constexpr int8_t kNone = -2;      // no suffix is taken
// Marks the plain break form, which takes its sub-operation from its first operand. Written
// sub-operations are limited to 16 bits, so INT32_MIN cannot be mistaken for one.
constexpr int32_t kRawBreak = INT32_MIN;

// One row of the opcode table. The type fields hold either the type used when a suffix is left out
// or one of the negative markers above, so call alone means call.i, while conv without suffixes is
// refused.
struct Mnemonic {
    const char* name;
    uint8_t top;  // the top byte: flags and opcode
    Shape shape;
    int8_t type1;  // default first type, kRequired or kNone
    int8_t type2;
    int32_t fixed = 0;  // pushloc/pushglb/pushbltn: the implied scope; break forms: the sub-operation
};

// Rows may share a top byte: the break forms all use VM_TOP_BREAK and let the last field pick the
// sub-operation. A row with kNone as its first type has kNone as its second too, which Types
// relies on when it counts the suffixes allowed. Names must be unique, because the lookup keeps
// the last match.
const Mnemonic kMnemonics[] = {
    {"push", VM_TOP_PUSH, Shape::PushValue, kRequired, kNone},
    {"pushv", VM_TOP_PUSHV, Shape::PushV, VM_TYPE_VARIABLE, kNone},
    {"pushloc", VM_TOP_PUSH_LOCAL, Shape::PushNamed, VM_TYPE_VARIABLE, kNone, VM_SCOPE_LOCAL},
    {"pushglb", VM_TOP_PUSH_GLOBAL, Shape::PushNamed, VM_TYPE_VARIABLE, kNone, VM_SCOPE_GLOBAL},
    {"pushbltn", VM_TOP_PUSH_BUILTIN, Shape::PushNamed, VM_TYPE_VARIABLE, kNone, VM_SCOPE_BUILTIN},
    {"pushi", VM_TOP_PUSH_IMMEDIATE, Shape::PushImmediate, VM_TYPE_INT16, kNone},
    {"pop", VM_TOP_POP, Shape::Pop, kRequired, kRequired},
    {"popv", VM_TOP_POPV, Shape::PopV, VM_TYPE_VARIABLE, kRequired},
    {"dup", VM_TOP_DUP, Shape::Dup, kRequired, kNone},
    {"conv", VM_TOP_CONV, Shape::Arithmetic, kRequired, kRequired},
    {"mul", VM_OP_MUL, Shape::Arithmetic, kRequired, kRequired},
    {"div", VM_OP_DIV, Shape::Arithmetic, kRequired, kRequired},
    {"rem", VM_OP_REM, Shape::Arithmetic, kRequired, kRequired},
    {"mod", VM_OP_MOD, Shape::Arithmetic, kRequired, kRequired},
    {"add", VM_OP_ADD, Shape::Arithmetic, kRequired, kRequired},
    {"sub", VM_OP_SUB, Shape::Arithmetic, kRequired, kRequired},
    {"and", VM_OP_AND, Shape::Arithmetic, kRequired, kRequired},
    {"or", VM_OP_OR, Shape::Arithmetic, kRequired, kRequired},
    {"xor", VM_OP_XOR, Shape::Arithmetic, kRequired, kRequired},
    {"neg", VM_OP_NEG, Shape::Arithmetic, kRequired, kNone},
    {"not", VM_OP_NOT, Shape::Arithmetic, kRequired, kNone},
    {"shl", VM_OP_SHL, Shape::Arithmetic, kRequired, kRequired},
    {"shr", VM_OP_SHR, Shape::Arithmetic, kRequired, kRequired},
    {"set", VM_TOP_SET, Shape::Set, kRequired, kRequired},
    {"b", VM_TOP_B, Shape::Branch, kNone, kNone},
    {"bt", VM_TOP_BT, Shape::Branch, kNone, kNone},
    {"bf", VM_TOP_BF, Shape::Branch, kNone, kNone},
    {"call", VM_TOP_CALL, Shape::Call, VM_TYPE_INT32, kNone},
    {"callv", VM_TOP_CALLV, Shape::CallV, VM_TYPE_VARIABLE, kNone},
    {"pushenv", VM_TOP_PUSHENV, Shape::PushEnv, kNone, kNone},
    {"popenv", VM_TOP_POPENV, Shape::PopEnv, kNone, kNone},
    {"ret", VM_TOP_RET, Shape::TypeOnly, kRequired, kNone},
    {"exit", VM_TOP_EXIT, Shape::TypeOnly, VM_TYPE_INT32, kNone},
    {"popz", VM_TOP_POPZ, Shape::TypeOnly, kRequired, kNone},
    {"break", VM_TOP_BREAK, Shape::Break, VM_TYPE_INT16, kNone, kRawBreak},
    {"chkindex", VM_TOP_BREAK, Shape::Break, VM_TYPE_INT16, kNone, VM_BREAK_CHKINDEX},
    {"pushaf", VM_TOP_BREAK, Shape::Break, VM_TYPE_INT16, kNone, VM_BREAK_PUSHAF},
    {"popaf", VM_TOP_BREAK, Shape::Break, VM_TYPE_INT16, kNone, VM_BREAK_POPAF},
    {"pushac", VM_TOP_BREAK, Shape::Break, VM_TYPE_INT16, kNone, VM_BREAK_PUSHAC},
    {"setowner", VM_TOP_BREAK, Shape::Break, VM_TYPE_INT16, kNone, VM_BREAK_SETOWNER},
    {"isstaticok", VM_TOP_BREAK, Shape::Break, VM_TYPE_INT16, kNone, VM_BREAK_ISSTATICOK},
    {"setstatic", VM_TOP_BREAK, Shape::Break, VM_TYPE_INT16, kNone, VM_BREAK_SETSTATIC},
    {"savearef", VM_TOP_BREAK, Shape::Break, VM_TYPE_INT16, kNone, VM_BREAK_SAVEAREF},
    {"restorearef", VM_TOP_BREAK, Shape::Break, VM_TYPE_INT16, kNone, VM_BREAK_RESTOREAREF},
    {"isnullval", VM_TOP_BREAK, Shape::Break, VM_TYPE_INT16, kNone, VM_BREAK_ISNULLVAL},
};

const struct {
    const char* suffix;
    uint8_t type;
} kTypes[] = {
    {"d", VM_TYPE_DOUBLE},  {"f", VM_TYPE_FLOAT},        {"i", VM_TYPE_INT32},  {"l", VM_TYPE_INT64},
    {"b", VM_TYPE_BOOL},    {"v", VM_TYPE_VARIABLE},     {"s", VM_TYPE_STRING}, {"ds", VM_TYPE_DEBUG_STRING},
    {"~", VM_TYPE_DELETE},  {"u", VM_TYPE_UNDEFINED},    {"e", VM_TYPE_INT16},
};

const struct {
    const char* name;
    int32_t scope;
} kScopes[] = {
    {"self", VM_SCOPE_SELF},
    {"other", VM_SCOPE_OTHER},
    {"all", VM_SCOPE_ALL},
    {"noone", VM_SCOPE_NOONE},
    {"global", VM_SCOPE_GLOBAL},
    {"builtin", VM_SCOPE_BUILTIN},
    {"local", VM_SCOPE_LOCAL},
    {"localorself", VM_SCOPE_LOCAL_OR_SELF},
    {"target", VM_SCOPE_STACKTOP},
    {"member", VM_SCOPE_MEMBER},
    {"globalchain", VM_SCOPE_GLOBAL_CHAIN},
    {"localchain", VM_SCOPE_LOCALS_CHAIN},
    {"arg", VM_SCOPE_ARGUMENT},
    {"unset", VM_SCOPE_UNSET},
    {"arguments", VM_SCOPE_ARGUMENTS},
    {"static", VM_SCOPE_STATIC},
};

const struct {
    const char* name;
    uint8_t kind;
} kCompares[] = {
    {"lt", VM_CMP_LT},
    {"le", VM_CMP_LE},
    {"eq", VM_CMP_EQ},
    {"ne", VM_CMP_NE},
    {"ge", VM_CMP_GE},
    {"gt", VM_CMP_GT},
    {"script_lt", VM_CMP_JS_LT},
    {"script_gt", VM_CMP_JS_GT},
    {"script_le", VM_CMP_JS_LE},
    {"script_ge", VM_CMP_JS_GE},
    {"in", VM_CMP_JS_IN},
    {"script_eq", VM_CMP_JS_EQ},
    {"script_ne", VM_CMP_JS_NE},
    {"strict_eq", VM_CMP_JS_STRICT_EQ},
    {"strict_ne", VM_CMP_JS_STRICT_NE},
};

const char* TypeSuffix(uint8_t type)
{
    for (const auto& t : kTypes) {
        if (t.type == type) return t.suffix;
    }
    return "?";
}

// A named operand to be listed in the description later. The word index counts within this code
// alone; Assemble pairs it with the index of the code entry once assembly has succeeded. For
// functions kind is just 0.
struct PendingRef {
    bool function;
    std::string name;
    int32_t kind;   // variables: the instance kind written in VARI
    uint32_t word;  // the instruction's word index
};

struct LabelUse {
    std::string label;
    uint32_t word;
    int line;
};

// A branch written as a byte distance.
struct OffsetUse {
    // In bytes from the branch's own word: 8 written at word 3 means word 5.
    int64_t offset;
    uint32_t word;
    int line;
};

// A variable operand as written: [scope.]name[flags].
struct VariableRef {
    int32_t scope = VM_SCOPE_SELF;
    bool scopeInWord = true;
    // Set when the scope was written as an instance id; scope then holds the id minus
    // VM_INSTANCE_ID_BASE.
    bool instanceId = false;
    bool index = false;
    bool reference = false;
    std::string name;  // empty: a numeric id
    int32_t id = 0;
};

// State for assembling one source text. Run is good for one call per object: nothing is reset, so
// words, labels and line numbers would carry on from the first text. The options are held by
// reference and must outlive the object. After a failed Run the public results are partial, and
// Assemble drops them.
class Assembly {
public:
    explicit Assembly(const AssembleOptions& options)
        : m_options(options), m_old(!DataFormat::NewCodeLayout(options.bytecodeVersion))
    {
    }

    bool Run(const std::string& source, AssembleError* error);

    std::vector<uint32_t> words;
    std::vector<PendingRef> refs;
    // In order of first use: their slots.
    std::vector<std::string> locals;
    std::vector<std::pair<int32_t, int32_t>> lineRecords;

private:
    // Returns false so that a parser can report and leave in one statement. A later call replaces
    // the message, which lets a caller put a clearer text over a helper's, as the Set case does.
    bool Fail(const std::string& message)
    {
        m_error = message;
        return false;
    }
    bool Line(const std::string& text);
    bool Instruction(const std::string& mnemonicText, const std::string& operandText);
    bool Types(const Mnemonic& m, const std::vector<std::string>& suffixes, uint8_t* type1, uint8_t* type2);
    bool Integer(const std::string& text, int64_t min, int64_t max, const char* what, int64_t* value);
    bool TypedValue(uint8_t type, const std::string& text, uint16_t* low, std::vector<uint32_t>* operand);
    bool Scope(const std::string& text, VariableRef* ref);
    bool Variable(const std::string& text, int32_t impliedScope, VariableRef* ref);
    bool StackDistance(const std::string& text, int8_t* units);
    bool Emit(uint32_t word, const std::vector<uint32_t>& operand);
    void Reference(const VariableRef& v, int32_t kind);
    bool VariableWord(const VariableRef& v, int32_t kind, uint32_t* operand);

    const AssembleOptions& m_options;
    const bool m_old;
    std::string m_error;
    int m_line = 0;
    std::map<std::string, uint32_t> m_labels;
    std::vector<LabelUse> m_labelUses;
    std::vector<OffsetUse> m_offsetUses;
    std::vector<bool> m_starts;  // per word: an instruction starts there
};

// Reads all lines first, then fills in label branches, then checks branches written as distances.
// A bad line is therefore reported before an undefined label, even one used higher up.
bool Assembly::Run(const std::string& source, AssembleError* error)
{
    if (m_options.bytecodeVersion < int32_t(DataFormat::OLDEST_VERSION) ||
        m_options.bytecodeVersion > int32_t(DataFormat::NEWEST_VERSION)) {
        error->line = 0;
        error->message = "bytecode version " + std::to_string(m_options.bytecodeVersion) + " is not written (7 to 17)";
        return false;
    }
    size_t at = 0;
    // The <= lets an empty source through once. A source that ends in a newline gets one extra
    // empty line, which emits nothing.
    while (at <= source.size()) {
        size_t end = source.find('\n', at);
        if (end == std::string::npos) end = source.size();
        ++m_line;
        std::string line = source.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t before = words.size();
        if (!Line(line)) {
            error->line = m_line;
            error->message = m_error;
            return false;
        }
        // Lines with just a label or comment add no words and get no record. A record pairs a byte
        // offset in the code with one in the source: if the first instruction takes two words, the
        // next is recorded at byte 8.
        if (words.size() > before) lineRecords.emplace_back(int32_t(before * 4), int32_t(at));
        at = end + 1;
    }
    for (const LabelUse& use : m_labelUses) {
        const auto found = m_labels.find(use.label);
        if (found == m_labels.end()) {
            error->line = use.line;
            error->message = "undefined label '" + use.label + "'";
            return false;
        }
        // Distances are in bytes from the branch's own word: a branch at word 2 to a label at word
        // 5 gets 12, and a label further up gives a negative value. The indexes are unsigned, so
        // they are widened before the subtraction.
        const int64_t offset = (int64_t(found->second) - int64_t(use.word)) * 4;
        if (!VM_BranchOffsetFits(int32_t(offset))) {
            error->line = use.line;
            error->message = "label '" + use.label + "' is too far for a branch";
            return false;
        }
        words[use.word] = VM_BranchWord(words[use.word], int32_t(offset));
    }
    // A distance must land on an instruction of this code, or just past its end.
    for (const OffsetUse& use : m_offsetUses) {
        const int64_t target = int64_t(use.word) + use.offset / 4;
        const bool outside = target < 0 || target > int64_t(words.size());
        // A target equal to words.size() is the allowed spot past the end and has no entry in
        // m_starts, hence the size test before the lookup.
        if (outside || (target < int64_t(words.size()) && !m_starts[size_t(target)])) {
            error->line = use.line;
            error->message = "branch target " + std::to_string(use.offset) +
                             (outside ? " lies outside the code" : " is inside an instruction");
            return false;
        }
    }
    return true;
}

// Handles one line: an optional label, then an optional instruction. The label is bound to the
// current word count, so it names the next instruction emitted, even one on a later line, and
// labels on separate lines can share a position.
bool Assembly::Line(const std::string& raw)
{
    std::string text = Trim(StripComment(raw));
    if (text.empty()) return true;
    size_t split = text.find_first_of(" \t");
    std::string first = text.substr(0, split);
    // The colon is searched for in the first word alone, so one inside a string operand makes no
    // label. After a label the rest is not searched again: a second label on the same line ends up
    // as an unknown opcode.
    const size_t colon = first.find(':');
    if (colon != std::string::npos) {
        // "label:" possibly followed by an instruction on the same line.
        const std::string label = first.substr(0, colon);
        if (!IsIdentifier(label)) return Fail("bad label name '" + label + "'");
        if (!m_labels.emplace(label, uint32_t(words.size())).second) {
            return Fail("label '" + label + "' is defined twice");
        }
        text = Trim(text.substr(colon + 1));
        if (text.empty()) return true;
        split = text.find_first_of(" \t");
        first = text.substr(0, split);
    }
    const std::string rest = split == std::string::npos ? std::string() : text.substr(split);
    return Instruction(first, rest);
}

// Turns suffixes into type codes, checks their number and fills missing ones from the defaults.
// They fill from the left, so popv.i sets the first type and still lacks the second, which is
// required. A type the mnemonic does not take comes out as 0.
bool Assembly::Types(const Mnemonic& m, const std::vector<std::string>& suffixes, uint8_t* type1, uint8_t* type2)
{
    const size_t allowed = m.type1 == kNone ? 0 : (m.type2 == kNone ? 1 : 2);
    if (suffixes.size() > allowed) {
        if (allowed == 0) return Fail(std::string(m.name) + " takes no type suffix");
        return Fail(std::string(m.name) + " takes " + (allowed == 1 ? "one type suffix" : "two type suffixes"));
    }
    uint8_t parsed[2] = {0, 0};
    for (size_t i = 0; i < suffixes.size(); ++i) {
        bool found = false;
        for (const auto& t : kTypes) {
            if (suffixes[i] == t.suffix) {
                parsed[i] = t.type;
                found = true;
            }
        }
        if (!found) return Fail("unknown type suffix '." + suffixes[i] + "'");
    }
    const int8_t defaults[2] = {m.type1, m.type2};
    for (size_t i = 0; i < allowed; ++i) {
        if (i >= suffixes.size()) {
            if (defaults[i] == kRequired) {
                return Fail(std::string(m.name) + " needs " + (allowed == 1 ? "a type suffix" : "two type suffixes"));
            }
            parsed[i] = uint8_t(defaults[i]);
        }
    }
    *type1 = parsed[0];
    *type2 = parsed[1];
    return true;
}

// Reads a number or, when the text is not one, looks it up among the constants in the options.
// Both ends of the range are included, and constants must fit it too. On failure *value is left
// alone.
bool Assembly::Integer(const std::string& text, int64_t min, int64_t max, const char* what, int64_t* value)
{
    int64_t v = 0;
    if (!ParseInteger(text, &v)) {
        auto found = m_options.constants.find(text);
        if (found == m_options.constants.end()) {
            return Fail(IsIdentifier(text) ? "unknown name '" + text + "'"
                                           : std::string("bad ") + what + " '" + text + "'");
        }
        v = found->second;
    }
    if (v < min || v > max) {
        return Fail(std::string(what) + " " + std::to_string(v) + " is out of range (" + std::to_string(min) + " to " +
                    std::to_string(max) + ")");
    }
    *value = v;
    return true;
}

bool Assembly::Scope(const std::string& text, VariableRef* ref)
{
    if (text == "stack") {
        ref->scopeInWord = false;
        ref->scope = 0;
        return true;
    }
    for (const auto& s : kScopes) {
        if (text == s.name) {
            ref->scope = s.scope;
            return true;
        }
    }
    int64_t v = 0;
    // Two ranges are accepted: indexes that fit in 16 signed bits, and instance ids from
    // VM_INSTANCE_ID_BASE up. The base is taken off, so base + 5 is stored as 5 with instanceId
    // set; numbers between the ranges are refused.
    if (!Integer(text, INT16_MIN, VM_INSTANCE_ID_BASE + INT16_MAX, "scope", &v)) return false;
    if (v > INT16_MAX) {
        if (v < VM_INSTANCE_ID_BASE) return Fail("scope " + std::to_string(v) + " is neither an index nor an instance id");
        ref->instanceId = true;
        v -= VM_INSTANCE_ID_BASE;
    }
    ref->scope = int32_t(v);
    return true;
}

// Parses a variable operand into ref, which must come in with its default fields, since those the
// text does not mention are left alone. impliedScope is 0 when the opcode fixes no scope, and a
// missing scope then means self. As an example, global.score[] gives the global scope, index set
// and the name score, while self.12 gives id 12 and an empty name.
bool Assembly::Variable(const std::string& text, int32_t impliedScope, VariableRef* ref)
{
    std::string body = text;
    if (body.size() >= 3 && body.compare(body.size() - 3, 3, "[&]") == 0) {
        ref->index = ref->reference = true;
        body.resize(body.size() - 3);
    } else if (body.size() >= 2 && body.compare(body.size() - 2, 2, "[]") == 0) {
        ref->index = true;
        body.resize(body.size() - 2);
    } else if (!body.empty() && body.back() == '&') {
        ref->reference = true;
        body.pop_back();
    }
    const size_t dot = body.find('.');
    std::string name = body;
    if (dot != std::string::npos) {
        if (impliedScope != 0) return Fail("the scope of this push is fixed; write the variable name alone");
        if (!Scope(body.substr(0, dot), ref)) return false;
        name = body.substr(dot + 1);
    } else if (impliedScope != 0) {
        ref->scope = impliedScope;
    }
    int64_t id = 0;
    if (IsIdentifier(name)) {
        ref->name = name;
    } else if (ParseInteger(name, &id) && id >= 0 && id <= int64_t(VM_VAR_ID_MASK)) {
        ref->id = int32_t(id);
    } else {
        return Fail("bad variable '" + text + "'");
    }
    if (m_old && ref->reference && !ref->name.empty()) {
        // Before version 15 the reference chain uses bit 28 of a named operand.
        return Fail("array references of named variables need bytecode version 15 or later");
    }
    return true;
}

// Notes a named variable at the word about to be emitted, so it must run before Emit for the same
// instruction. A numeric id gets no reference and takes no local slot. A local gets its slot at
// first use: after a, b, a the slots are a = 0 and b = 1.
void Assembly::Reference(const VariableRef& v, int32_t kind)
{
    if (v.name.empty()) return;
    refs.push_back({false, v.name, kind, uint32_t(words.size())});
    if (kind == VM_SCOPE_LOCAL && std::find(locals.begin(), locals.end(), v.name) == locals.end()) {
        locals.push_back(v.name);
    }
}

// Builds the operand word and records the name through Reference. A named variable is written with
// id 0, while a numeric id goes into the word itself. The first flag is inverted: it is set when
// there is no index.
bool Assembly::VariableWord(const VariableRef& v, int32_t kind, uint32_t* operand)
{
    uint32_t flags = 0;
    if (!v.index) flags |= VM_VAR_NO_INDEX;
    if (v.reference) flags |= VM_VAR_ARRAY_REF;
    if (v.scopeInWord) flags |= VM_VAR_SCOPE_IN_WORD;
    if (v.instanceId) flags |= VM_VAR_INSTANCE_ID;
    *operand = VM_VariableOperand(v.name.empty() ? v.id : 0, flags);
    Reference(v, kind);
    return true;
}

// The instance kind a named variable is listed under: where it lives (global, built-in,
// local), else an instance variable, whichever instance the instruction reaches it through.
int32_t KindOf(const VariableRef& v)
{
    // An instance id is ruled out first because its scope field holds an id with the base removed,
    // not a scope constant.
    if (v.scopeInWord && !v.instanceId &&
        (v.scope == VM_SCOPE_GLOBAL || v.scope == VM_SCOPE_BUILTIN || v.scope == VM_SCOPE_LOCAL)) {
        return v.scope;
    }
    return VM_SCOPE_SELF;
}

uint16_t ScopeLow(const VariableRef& v) { return v.scopeInWord ? uint16_t(int16_t(v.scope)) : 0; }

// Encodes one operand of the given type. An int16 goes into low, a variable puts its scope in low
// and its word in operand, and the other types that take a value append to operand. Names are
// recorded against words.size(), so the instruction must not be emitted before this returns.
bool Assembly::TypedValue(uint8_t type, const std::string& text, uint16_t* low, std::vector<uint32_t>* operand)
{
    int64_t i = 0;
    double d = 0;
    switch (type) {
    case VM_TYPE_DOUBLE: {
        if (!ParseReal(text, &d)) return Fail("bad double '" + text + "'");
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        // Low word first: 1.0, with the bits 0x3FF0000000000000, becomes 0x00000000 and then
        // 0x3FF00000.
        operand->push_back(uint32_t(bits));
        operand->push_back(uint32_t(bits >> 32));
        return true;
    }
    case VM_TYPE_FLOAT: {
        if (!ParseReal(text, &d)) return Fail("bad float '" + text + "'");
        const float f = float(d);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        operand->push_back(bits);
        return true;
    }
    case VM_TYPE_INT32:
        if (text.size() > 1 && text[0] == '@' && IsIdentifier(text.substr(1))) {
            refs.push_back({true, text.substr(1), 0, uint32_t(words.size())});
            operand->push_back(0);
            return true;
        }
        // Hexadecimal up to 0xFFFFFFFF spells a bit pattern.
        if (!Integer(text, INT32_MIN, UINT32_MAX, "int32", &i)) return false;
        // The test looks at the text as written: 0xFFFFFFFF yields the same word as -1, while
        // 4294967295 is refused.
        if (i > INT32_MAX && text.find("0x") == std::string::npos && text.find("0X") == std::string::npos) {
            return Fail("int32 " + text + " is out of range");
        }
        operand->push_back(uint32_t(i));
        return true;
    case VM_TYPE_INT64:
        if (!Integer(text, INT64_MIN, INT64_MAX, "int64", &i)) return false;
        operand->push_back(uint32_t(uint64_t(i)));
        operand->push_back(uint32_t(uint64_t(i) >> 32));
        return true;
    case VM_TYPE_BOOL:
        if (text == "true") i = 1;
        else if (text == "false") i = 0;
        else if (!Integer(text, 0, 1, "bool", &i)) return false;
        operand->push_back(uint32_t(i));
        return true;
    case VM_TYPE_VARIABLE: {
        VariableRef v;
        if (!Variable(text, 0, &v)) return false;
        uint32_t word = 0;
        VariableWord(v, KindOf(v), &word);
        *low = ScopeLow(v);
        operand->push_back(word);
        return true;
    }
    case VM_TYPE_STRING: {
        std::string value, why;
        if (!ParseStringLiteral(text, &value, &why)) return Fail(why);
        if (!m_options.stringIndex) return Fail("string constants need a string pool");
        operand->push_back(m_options.stringIndex(value));
        return true;
    }
    case VM_TYPE_DEBUG_STRING:
        if (m_old) return Fail("the .ds type carries no operand before bytecode version 15");
        if (!Integer(text, 0, INT32_MAX, "debugger string index", &i)) return false;
        operand->push_back(uint32_t(i));
        return true;
    case VM_TYPE_INT16:
        if (!Integer(text, INT16_MIN, INT16_MAX, "int16", &i)) return false;
        *low = uint16_t(int16_t(i));
        return true;
    default:
        return Fail(std::string("the .") + TypeSuffix(type) + " type takes no value");
    }
}

// Reads a distance for pop.e in 4-byte units, either as a number from -128 to 127 or as a
// bracketed list of entry types. The list adds up stack sizes in bytes, so 24 bytes give 6. A type
// without a stack size is refused.
bool Assembly::StackDistance(const std::string& text, int8_t* units)
{
    int64_t v = 0;
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
        // Entry types whose stack widths add up to the distance (strings are pointer-wide).
        std::vector<std::string> parts;
        std::string why;
        if (!SplitOperands(text.substr(1, text.size() - 2), &parts, &why)) return Fail(why);
        int64_t bytes = 0;
        for (const std::string& p : parts) {
            bool found = false;
            for (const auto& t : kTypes) {
                if (p == t.suffix && VM_StackEntrySize(t.type) > 0) {
                    bytes += VM_StackEntrySize(t.type);
                    found = true;
                }
            }
            if (!found) return Fail("'" + p + "' is no stack entry type");
        }
        v = bytes / 4;
        if (v > INT8_MAX) return Fail("stack distance " + text + " is too large");
    } else if (!Integer(text, INT8_MIN, INT8_MAX, "stack distance", &v)) {
        return false;
    }
    *units = int8_t(v);
    return true;
}

// Appends one instruction. Branches and references were already recorded against words.size(), so
// the word must land exactly there, with nothing put in front of it. The conversion for older
// versions comes first, so a refused word leaves words and m_starts unchanged.
bool Assembly::Emit(uint32_t word, const std::vector<uint32_t>& operand)
{
    if (m_old) {
        uint32_t old = 0;
        if (!VM_WordToOld(word, &old)) return Fail("this instruction has no form before bytecode version 15");
        word = old;
    }
    m_starts.resize(words.size());
    m_starts.push_back(true);
    words.push_back(word);
    words.insert(words.end(), operand.begin(), operand.end());
    // Operand words are filled in as false: an instruction with two of them adds true, false,
    // false.
    m_starts.resize(words.size());
    return true;
}

// Splits the opcode at its dots, looks it up, resolves the types and lets the shape decide how
// operands fill low and operand. Shapes that break out of the switch share the Emit call at the
// end; branches emit on their own because their word is built from a distance.
bool Assembly::Instruction(const std::string& mnemonicText, const std::string& operandText)
{
    std::vector<std::string> parts;
    size_t from = 0;
    while (true) {
        const size_t dot = mnemonicText.find('.', from);
        parts.push_back(mnemonicText.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    const Mnemonic* m = nullptr;
    for (const Mnemonic& candidate : kMnemonics) {
        if (parts[0] == candidate.name) m = &candidate;
    }
    if (!m) return Fail("unknown opcode '" + parts[0] + "'");
    const std::string name = m->name;
    uint8_t type1 = 0, type2 = 0;
    if (!Types(*m, std::vector<std::string>(parts.begin() + 1, parts.end()), &type1, &type2)) return false;
    std::vector<std::string> ops;
    std::string why;
    if (!SplitOperands(operandText, &ops, &why)) return Fail(why);
    auto count = [&](size_t min, size_t max) {
        if (ops.size() >= min && ops.size() <= max) return true;
        std::string expected = min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max);
        return Fail(name + " takes " + expected + " operand" + (max == 1 && min == max ? "" : "s") + ", not " +
                    std::to_string(ops.size()));
    };
    // A table row cannot limit a suffix to one type, so pushloc.i passes Types and is stopped
    // here.
    auto needType = [&](uint8_t actual, uint8_t wanted, const char* which) {
        if (actual == wanted) return true;
        return Fail(name + " takes the ." + TypeSuffix(wanted) + " type" + which);
    };

    uint16_t low = 0;
    std::vector<uint32_t> operand;
    switch (m->shape) {
    case Shape::PushValue:
        // Some types carry no value, and the opcode then stands alone. An int16 is named apart
        // because its value sits in the low half and needs a written operand all the same.
        if (VM_OperandSize(type1) == 0 && type1 != VM_TYPE_INT16) {
            if (!count(0, 0)) return false;
        } else {
            if (!count(1, 1) || !TypedValue(type1, ops[0], &low, &operand)) return false;
        }
        break;
    case Shape::PushNamed: {
        if (!needType(type1, VM_TYPE_VARIABLE, "") || !count(1, 1)) return false;
        VariableRef v;
        if (!Variable(ops[0], m->fixed, &v)) return false;
        uint32_t word = 0;
        VariableWord(v, m->fixed, &word);
        low = ScopeLow(v);
        operand.push_back(word);
        break;
    }
    case Shape::PushV:
    case Shape::PopV: {
        if (!needType(type1, VM_TYPE_VARIABLE, "") || !count(1, 1)) return false;
        VariableRef v;
        if (!Scope(ops[0], &v)) return false;
        if (!v.scopeInWord) return Fail(name + " names its scope in the instruction");
        low = ScopeLow(v);
        break;
    }
    case Shape::PushImmediate:
        if (!needType(type1, VM_TYPE_INT16, "") || !count(1, 1) || !TypedValue(type1, ops[0], &low, &operand)) {
            return false;
        }
        break;
    case Shape::Pop:
        if (type1 == VM_TYPE_INT16) {
            // Stack rearrangement: D and S in 4-byte units.
            int8_t d = 0, s = 0;
            if (!count(2, 2) || !StackDistance(ops[0], &d) || !StackDistance(ops[1], &s)) return false;
            // D goes in the low byte and S in the high one: 5 and 2 give 0x0205. The uint8_t casts
            // stop a negative D from spreading its sign bits over S.
            low = uint16_t(uint8_t(d) | uint16_t(uint8_t(s)) << 8);
        } else if (type1 == VM_TYPE_INT32 || type1 == VM_TYPE_VARIABLE) {
            if (!count(1, 1)) return false;
            VariableRef v;
            if (!Variable(ops[0], 0, &v)) return false;
            uint32_t word = 0;
            VariableWord(v, KindOf(v), &word);
            low = ScopeLow(v);
            operand.push_back(word);
        } else {
            return Fail("pop's first type is .v, .i or .e");
        }
        break;
    case Shape::Dup: {
        int64_t a = 0, b = 0;
        if (!count(1, 2)) return false;
        // One operand is a plain count up to 0x7FFF, which leaves bit 15 clear. With two, the
        // first takes bits 0 to 10 and the second bits 11 to 14: 3 and 2 give 0x1003, combined
        // with VM_DUP_SWAP.
        if (ops.size() == 1) {
            if (!Integer(ops[0], 0, 0x7FFF, "dup count", &a)) return false;
            low = uint16_t(a);
        } else {
            if (!Integer(ops[0], 0, 0x7FF, "entries moved", &a) || !Integer(ops[1], 0, 0xF, "entries passed", &b)) {
                return false;
            }
            low = uint16_t(VM_DUP_SWAP | uint32_t(a) | uint32_t(b) << 11);
        }
        break;
    }
    case Shape::Arithmetic:
        if (!count(0, 2)) return false;
        for (const std::string& o : ops) {
            int64_t mode = 0;
            if (o == "unsigned" && m->top == VM_OP_SHR) {
                low |= uint16_t(VM_SHR_UNSIGNED);
            } else if (Integer(o, 0, 15, "mode", &mode)) {
                low |= uint16_t(mode << VM_MODE_SHIFT);
            } else {
                return false;
            }
        }
        break;
    case Shape::Set: {
        if (!count(1, 1)) return false;
        int64_t kind = 0;
        bool found = false;
        for (const auto& c : kCompares) {
            if (ops[0] == c.name) {
                kind = c.kind;
                found = true;
            }
        }
        // Integer leaves its own message on failure; Fail replaces it, so a misspelt name is
        // reported as a comparison.
        if (!found && !Integer(ops[0], VM_CMP_LT, VM_CMP_JS_STRICT_NE, "comparison kind", &kind)) {
            return Fail("unknown comparison '" + ops[0] + "'");
        }
        low = uint16_t(kind << 8);
        break;
    }
    case Shape::Branch:
    case Shape::PushEnv:
    case Shape::PopEnv: {
        uint32_t top = uint32_t(m->top) << 24;
        if (m->shape == Shape::PushEnv) {
            if (!count(1, 2)) return false;
            if (ops.size() == 2) {
                if (ops[1] != "struct") return Fail("pushenv's second operand can only be 'struct'");
                top |= VM_PUSHENV_STRUCT;
            }
        } else if (!count(1, 1)) {
            return false;
        }
        // The exit form carries a fixed bit pattern instead of a distance, so popenv cannot reach
        // a label called exit, though the other branches can.
        if (m->shape == Shape::PopEnv && ops[0] == "exit") {
            return Emit(top | uint32_t(VM_POPENV_EXIT_TYPES) << 16, {});
        }
        int64_t offset = 0;
        // An identifier is taken as a label without asking the constants, and its distance stays 0
        // until Run patches it. A number goes out as written and is checked in Run, once all
        // instruction starts are known.
        if (IsIdentifier(ops[0])) {
            m_labelUses.push_back({ops[0], uint32_t(words.size()), m_line});
        } else if (!ParseInteger(ops[0], &offset) || !VM_BranchOffsetFits(int32_t(offset)) ||
                   offset != int64_t(int32_t(offset))) {
            return Fail("bad branch target '" + ops[0] + "'");
        } else {
            m_offsetUses.push_back({offset, uint32_t(words.size()), m_line});
        }
        return Emit(VM_BranchWord(top, int32_t(offset)), {});
    }
    case Shape::Call: {
        if (!needType(type1, VM_TYPE_INT32, " (callv calls a value)") || !count(2, 2)) return false;
        int64_t argc = 0, id = 0;
        // "@name" is always a function; a bare name unless it is a constant.
        const bool marked = ops[0].size() > 1 && ops[0][0] == '@';
        const std::string function = marked ? ops[0].substr(1) : ops[0];
        // A named function is written with id 0 and a reference. If a constant has the same bare
        // name, its number is used and no reference is made; the @ forces the function.
        if (IsIdentifier(function) && (marked || m_options.constants.find(function) == m_options.constants.end())) {
            refs.push_back({true, function, 0, uint32_t(words.size())});
        } else if (!Integer(function, 0, INT32_MAX, "function id", &id)) {
            return false;
        }
        if (!Integer(ops[1], 0, UINT16_MAX, "argument count", &argc)) return false;
        low = uint16_t(argc);
        operand.push_back(uint32_t(id));
        break;
    }
    case Shape::CallV: {
        int64_t argc = 0;
        if (!needType(type1, VM_TYPE_VARIABLE, "") || !count(1, 1) ||
            !Integer(ops[0], 0, UINT16_MAX, "argument count", &argc)) {
            return false;
        }
        low = uint16_t(argc);
        break;
    }
    case Shape::TypeOnly:
        if (!count(0, 0)) return false;
        break;
    case Shape::Break: {
        size_t next = 0;
        int64_t sub = m->fixed;
        if (m->fixed == kRawBreak) {
            if (ops.empty()) return Fail("break needs its sub-operation number");
            if (!Integer(ops[0], INT16_MIN, INT16_MAX, "break sub-operation", &sub)) return false;
            next = 1;
        }
        const size_t values = VM_OperandSize(type1) > 0 ? 1 : 0;
        if (!count(next + values, next + values)) return false;
        // The low half from TypedValue is dropped, because that field holds the sub-operation.
        uint16_t ignored = 0;
        if (values && !TypedValue(type1, ops[next], &ignored, &operand)) return false;
        low = uint16_t(int16_t(sub));
        break;
    }
    }
    const bool oneType = (m->top & 0x80) != 0;
    return Emit(VM_Word(m->top, type1, oneType ? 0 : type2, low), operand);
}

}  // namespace

std::string AssembleError::Text() const { return "line " + std::to_string(line) + ": " + message; }

// The result keeps a reference to the writer, which must outlive it. String constants reach the
// writer while lines are being read, so they have been looked up even if a later line fails.
std::function<uint32_t(const std::string&)> StringPool(datawriter::DataWriter& writer)
{
    return [&writer](const std::string& text) { return writer.StringIndex(text); };
}

// Returns the index of the new entry in desc.code, or -1 with the error filled in; error may be
// null. The description is not touched until Run has succeeded and the number of locals fits in 16
// bits.
int32_t Assemble(const std::string& source, const AssembleOptions& options, datawriter::CodeChunksDesc& desc,
                 AssembleError* error)
{
    AssembleError scratch;
    if (!error) error = &scratch;
    Assembly a(options);
    if (!a.Run(source, error)) return -1;
    if (a.locals.size() > UINT16_MAX) {
        *error = {0, "more than 65535 locals"};
        return -1;
    }

    if (options.lineRecords) *options.lineRecords = std::move(a.lineRecords);
    // Taken before the push, this is the index the new entry will have; references and the return
    // value use it.
    const uint32_t code = uint32_t(desc.code.size());
    datawriter::CodeEntryDesc entry;
    entry.name = options.name;
    entry.words = std::move(a.words);
    entry.localsCount = uint16_t(a.locals.size());
    entry.argumentWord = options.argumentWord;
    desc.code.push_back(std::move(entry));
    // Older layouts get no name table, though localsCount is set for them as well.
    if (!a.locals.empty() && DataFormat::NewCodeLayout(options.bytecodeVersion)) {
        datawriter::CodeLocalsDesc table;
        table.codeName = options.name;
        for (size_t i = 0; i < a.locals.size(); ++i) table.locals.emplace_back(uint32_t(i), a.locals[i]);
        desc.codeLocals.push_back(std::move(table));
    }

    for (const PendingRef& r : a.refs) {
        const datawriter::CodeRef at{code, r.word};
        if (r.function) {
            // A function already listed gains another reference, so a name used in several code
            // entries keeps one list. The pointer is looked up afresh for each reference, as
            // emplace_back may move the elements.
            datawriter::FunctionDesc* f = nullptr;
            for (auto& known : desc.functions) {
                if (known.name == r.name) f = &known;
            }
            if (!f) f = &desc.functions.emplace_back(datawriter::FunctionDesc{r.name, {}});
            f->refs.push_back(at);
            continue;
        }
        datawriter::VariableDesc* v = nullptr;
        // Counts the variables of this kind already listed, which becomes the stored id of a new
        // one: with two globals present, the third gets 2. Built-ins store VM_SCOPE_BUILTIN
        // instead. The same name under another kind is a separate variable.
        int32_t sameKind = 0;
        for (auto& known : desc.variables) {
            if (known.instanceKind == r.kind) {
                if (known.name == r.name) v = &known;
                ++sameKind;
            }
        }
        if (!v) {
            datawriter::VariableDesc added;
            added.name = r.name;
            added.instanceKind = r.kind;
            added.storedId = r.kind == VM_SCOPE_BUILTIN ? VM_SCOPE_BUILTIN : sameKind;
            v = &desc.variables.emplace_back(std::move(added));
        }
        v->refs.push_back(at);
    }

    // These counts cover the whole description, earlier code entries included, and max keeps a
    // larger value set before.
    uint32_t globals = 0, instance = 0;
    for (const auto& v : desc.variables) {
        if (v.instanceKind == VM_SCOPE_GLOBAL) ++globals;
        if (v.instanceKind == VM_SCOPE_SELF) ++instance;
    }
    desc.globalCount = std::max(desc.globalCount, globals);
    desc.instanceCount = std::max(desc.instanceCount, instance);
    desc.maxLocals = std::max(desc.maxLocals, uint32_t(desc.code.back().localsCount));
    return int32_t(code);
}

}  // namespace assembler
