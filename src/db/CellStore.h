#pragma once
// The cells of a recordset, row after row, in fixed-size blocks: appending never moves
// cells already stored, so large results fill without repeated copying.
//
// Blocks given up by one store (a recordset closed or reopened) are kept for the next
// one, up to kPoolBlocks, so that reopening a large recordset reuses memory instead of
// having the allocator hand pages back to the system and fault them in again.
#include <QVariant>

#include <memory>
#include <mutex>
#include <vector>

class CCellStore {
public:
    // 1,024 cells (32 KB) per block: small enough for the allocator to reuse freed blocks,
    // so that the many one-row recordsets of a save do not each map fresh memory.
    static constexpr size_t kShift = 10;
    static constexpr size_t kBlock = size_t(1) << kShift; // cells per block
    static constexpr size_t kMask = kBlock - 1;
    static constexpr size_t kPoolBlocks = 128;            // 32 MB of cells at most

    CCellStore() = default;
    ~CCellStore() { clear(); }
    CCellStore(const CCellStore&) = delete;
    CCellStore& operator=(const CCellStore&) = delete;

    size_t size() const { return m_size; }
    void clear()
    {
        for (size_t b = 0; b < m_blocks.size(); ++b) {
            // cells past m_size are null already
            const size_t used = m_size > b * kBlock ? std::min(kBlock, m_size - b * kBlock) : 0;
            for (size_t i = 0; i < used; ++i)
                m_blocks[b][i] = QVariant();
            GiveBack(std::move(m_blocks[b]));
        }
        m_blocks.clear();
        m_size = 0;
    }
    QVariant& operator[](size_t i) { return m_blocks[i >> kShift][i & kMask]; }
    const QVariant& operator[](size_t i) const { return m_blocks[i >> kShift][i & kMask]; }
    void push_back(QVariant&& v)
    {
        if ((m_size >> kShift) == m_blocks.size())
            m_blocks.push_back(TakeBlock());
        (*this)[m_size++] = std::move(v);
    }
    // Grows with null cells, or drops cells from the end. Cells past the end are always
    // null (new blocks start null, dropped cells are cleared), so growing writes nothing.
    void resize(size_t n)
    {
        while (m_blocks.size() * kBlock < n)
            m_blocks.push_back(TakeBlock());
        while (m_size > n)
            (*this)[--m_size] = QVariant();
        m_size = n;
    }

private:
    using Block = std::unique_ptr<QVariant[]>;
    struct Pool {
        std::mutex mutex;
        std::vector<Block> blocks; // all cells null
    };
    static Pool& SharedPool()
    {
        // never destroyed: stores that live in static objects give their blocks back at exit
        static Pool* pool = new Pool;
        return *pool;
    }
    static Block TakeBlock()
    {
        Pool& pool = SharedPool();
        {
            std::lock_guard<std::mutex> lock(pool.mutex);
            if (!pool.blocks.empty()) {
                Block b = std::move(pool.blocks.back());
                pool.blocks.pop_back();
                return b;
            }
        }
        return std::make_unique<QVariant[]>(kBlock);
    }
    static void GiveBack(Block&& block)
    {
        Pool& pool = SharedPool();
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (pool.blocks.size() < kPoolBlocks)
            pool.blocks.push_back(std::move(block));
        // otherwise the block is freed when the caller's pointer goes
    }

    std::vector<Block> m_blocks;
    size_t m_size = 0;
};
