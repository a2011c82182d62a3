#pragma once
// Intrusive reference counting for every object of the graphics device layer. Creation hands
// out one reference; AddRef and Release return the new count; the last Release deletes.
#include <atomic>
#include <cstdint>
#include <utility>

class GfxObject {
public:
    GfxObject() = default;
    GfxObject(const GfxObject&) = delete;
    GfxObject& operator=(const GfxObject&) = delete;

    uint32_t AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release()
    {
        const uint32_t left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) OnFinalRelease();
        return left;
    }
    uint32_t RefCount() const { return m_refs.load(std::memory_order_relaxed); }

protected:
    virtual ~GfxObject() = default;
    virtual void OnFinalRelease() { delete this; }

private:
    std::atomic<uint32_t> m_refs{1};
};

// Owning pointer that adds and drops references.
template <class T>
class GfxRef {
public:
    GfxRef() = default;
    GfxRef(std::nullptr_t) {}
    // Takes an extra reference.
    GfxRef(T* p) : m_p(p) { if (m_p) m_p->AddRef(); }
    GfxRef(const GfxRef& o) : GfxRef(o.m_p) {}
    GfxRef(GfxRef&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ~GfxRef() { if (m_p) m_p->Release(); }
    GfxRef& operator=(GfxRef o) noexcept { std::swap(m_p, o.m_p); return *this; }

    // Adopts the reference a creation call handed out.
    static GfxRef Adopt(T* p) { GfxRef r; r.m_p = p; return r; }
    // For out-parameters of creation calls: drops the old object, adopts what is written.
    T** Put() { *this = nullptr; return &m_p; }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(const GfxRef& o) const { return m_p == o.m_p; }
    bool operator==(const T* p) const { return m_p == p; }

private:
    T* m_p = nullptr;
};
