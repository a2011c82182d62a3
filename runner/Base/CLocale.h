#pragma once
// The "C" locale for number text, made once and used per thread, so that no process-wide
// locale setting changes how numbers read or print.
#include <locale.h>

locale_t CLocale_Get();

// Makes the "C" locale current on this thread for its lifetime.
class CLocaleScope {
public:
    CLocaleScope() : m_previous(uselocale(CLocale_Get())) {}
    ~CLocaleScope() { uselocale(m_previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous;
};
