#pragma once
// Free lists of layer and element records. Taking from an empty pool makes a batch of
// growth-count records at once and doubles the batch; a returned record is reset to its
// kind's defaults. Records live until the program ends.
#include <cstdint>

template <class T>
class LayerPool {
public:
    explicit LayerPool(int32_t initialCount) : m_growth(initialCount) {}
    ~LayerPool()
    {
        while (m_head) {
            T* next = static_cast<T*>(m_head->next);
            delete m_head;
            m_head = next;
        }
    }
    LayerPool(const LayerPool&) = delete;
    LayerPool& operator=(const LayerPool&) = delete;

    // The first fill; later calls do nothing.
    void Fill()
    {
        if (m_filled) return;
        m_filled = true;
        Grow();
    }
    T* Take()
    {
        if (!m_head) Grow();
        T* record = m_head;
        m_head = static_cast<T*>(record->next);
        record->next = nullptr;
        m_count -= 1;
        return record;
    }
    void Give(T* record)
    {
        *record = T{};
        record->next = m_head;
        m_head = record;
        m_count += 1;
    }
    int32_t Count() const { return m_count; }

private:
    void Grow()
    {
        for (int32_t k = 0; k < m_growth; ++k) {
            T* record = new T{};
            record->next = m_head;
            m_head = record;
        }
        m_count += m_growth;
        m_growth *= 2;
    }

    T* m_head = nullptr;
    int32_t m_count = 0;
    int32_t m_growth;
    bool m_filled = false;
};
