/*
 * Makes the "C" locale on the first call and returns that same handle from then on; callers must
 * not free it.
 */
#include "runner/Base/CLocale.h"

locale_t CLocale_Get()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}
