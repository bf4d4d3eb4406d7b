#pragma once
// The cells of a recordset, row after row, in fixed-size blocks: appending never moves
// cells already stored, so large results fill without repeated copying.
#include <QVariant>

#include <memory>
#include <vector>

class CCellStore {
public:
    // 1,024 cells (32 KB) per block: small enough for the allocator to reuse freed blocks,
    // so that the many one-row recordsets of a save do not each map fresh memory.
    static constexpr size_t kShift = 10;
    static constexpr size_t kBlock = size_t(1) << kShift; // cells per block
    static constexpr size_t kMask = kBlock - 1;

    size_t size() const { return m_size; }
    void clear()
    {
        m_blocks.clear();
        m_size = 0;
    }
    QVariant& operator[](size_t i) { return m_blocks[i >> kShift][i & kMask]; }
    const QVariant& operator[](size_t i) const { return m_blocks[i >> kShift][i & kMask]; }
    void push_back(QVariant&& v)
    {
        if ((m_size >> kShift) == m_blocks.size())
            m_blocks.push_back(std::make_unique<QVariant[]>(kBlock));
        (*this)[m_size++] = std::move(v);
    }
    // Grows with null cells, or drops cells from the end. Cells past the end are always
    // null (new blocks start null, dropped cells are cleared), so growing writes nothing.
    void resize(size_t n)
    {
        while (m_blocks.size() * kBlock < n)
            m_blocks.push_back(std::make_unique<QVariant[]>(kBlock));
        while (m_size > n)
            (*this)[--m_size] = QVariant();
        m_size = n;
    }

private:
    std::vector<std::unique_ptr<QVariant[]>> m_blocks;
    size_t m_size = 0;
};
