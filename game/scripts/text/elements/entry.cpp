// `lettering`: the text element for a string and a unique id, the same one from call to call
// while the element cache holds it alive and unflushed.
#include <string>

#include "game/ksl/Objects.h"
#include "game/scripts/text/elements/element.h"

using ksl::Value;

// (string, unique id); the id defaults to "default". Both go into the key in their text forms,
// unescaped.
KSL_SCRIPT_DECLARED(lettering)
{
    // The text is read where it stands: a copy of a string would take and drop a reference.
    static const RValue kNone = RValue_Undefined();
    const RValue& string = c.argc() > 0 ? *c.args()[0] : kNone;
    const Value id = c.arg(1);
    if (RValue_GetKind(&string) == KIND_OBJECT) {
        const Value object = Value::Copy(string);
        if (bool(ksl::is_struct(c, object)) && ksl::instanceof(c, object) == "__lettering_class_element") {
            __lettering_error(c, "lettering() should not be used to access/draw text elements\nPlease instead call "
                                 "the .draw() method on a text element e.g. lettering(\"text\").draw(x, y);");
            return {};
        }
    }
    // A text is its own text form. The key is assembled in a buffer kept from call to call, so a
    // hit makes the key's string and nothing else.
    const bool isText = RValue_GetKind(&string) == KIND_STRING;
    const Value converted = isText ? Value() : ksl::string(c, Value::Copy(string));
    const Value idText = id.isUndefined() ? Value() : id.isString() ? id : ksl::string(c, id);
    static std::string key;
    key.assign(isText ? RValue_GetStringOrEmpty(&string) : converted.text())
        .append(":")
        .append(id.isUndefined() ? "default" : idText.text());
    const Value weak = ksl::variable_struct_get(c, c.global()[v::__lettering_ecache_dict], key.c_str());
    if (!weak.isUndefined() && bool(ksl::weak_ref_alive(c, weak))) {
        // The cache's own weak reference: its target is what its "ref" reads.
        const Value element = ksl::WeakTarget(weak);
        if (!bool(Value(ksl::at(element, v::__flushed)))) return element;
    }
    return __lettering_class_element(c, isText ? Value::Copy(string) : converted,
                                     id.isUndefined() ? Value("default") : idText);
}
