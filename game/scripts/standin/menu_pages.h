#pragma once
// Stand-in page builders: the page record with its page script and parent, no buttons. A page
// script not built yet is a layout doing nothing, bound to its name unless its owner bound it.
#include "game/scripts/standin/standin.h"

KSL_VAR(create_menu_page)

namespace standin {

inline void MenuPage(ksl::Frame& c, int page, const ksl::Var& layout, int parent)
{
    ksl::call(c, c.global()[v::create_menu_page], page, ksl::Value(c.global()[layout]), parent);
}

}  // namespace standin

#define STANDIN_MENU_PAGE(builder, page, layout, parent) \
    KSL_VAR(builder)                                     \
    KSL_SCRIPT(standin_##builder)                        \
    {                                                    \
        standin::MenuPage(c, page, v::layout, parent);   \
        return {};                                       \
    }
#define STANDIN_NOTHING(name)    \
    KSL_VAR(name)                \
    KSL_SCRIPT(standin_##name) { return {}; }
