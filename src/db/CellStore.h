#pragma once
// The cells of a recordset, row after row, in fixed-size blocks: appending never moves
// cells already stored, so large results fill without repeated copying.
//
// Blocks are raw memory: a cell is built when it is appended and destroyed when it is
// dropped, so a block costs one allocation and no pass over cells not yet used. The first
// kSmallBlocks blocks are small (what most recordsets need); a large result continues in
// big blocks, so that it asks the allocator for a few big pieces instead of thousands of
// mid-sized ones.
//
// Small blocks given up by one store (a recordset closed or reopened) are kept for the
// next one, up to kPoolBlocks, so that the many small recordsets of a save reuse memory
// instead of having the allocator hand pages back to the system and fault them in again.
#include <QVariant>

#include <mutex>
#include <new>
#include <vector>

class CCellStore {
public:
    // 1,024 cells (32 KB) per small block.
    static constexpr size_t kShift = 10;
    static constexpr size_t kBlock = size_t(1) << kShift; // cells per small block
    static constexpr size_t kMask = kBlock - 1;
    static constexpr size_t kSmallBlocks = 16;
    static constexpr size_t kSmallCells = kBlock * kSmallBlocks;
    // 32,768 cells (1 MB) per big block.
    static constexpr size_t kBigShift = 15;
    static constexpr size_t kBig = size_t(1) << kBigShift;
    static constexpr size_t kBigMask = kBig - 1;
    static constexpr size_t kPoolBlocks = 128; // 4 MB of small blocks at most

    CCellStore() = default;
    ~CCellStore() { clear(); }
    CCellStore(const CCellStore&) = delete;
    CCellStore& operator=(const CCellStore&) = delete;

    size_t size() const { return m_size; }
    void clear()
    {
        DestroyFrom(0);
        for (size_t b = 0; b < m_blocks.size(); ++b) {
            if (b < kSmallBlocks)
                GiveBack(m_blocks[b]);
            else
                Free(m_blocks[b]);
        }
        m_blocks.clear();
        m_size = 0;
    }
    QVariant& operator[](size_t i) { return *Cell(i); }
    const QVariant& operator[](size_t i) const { return *Cell(i); }
    void push_back(QVariant&& v)
    {
        if (m_size == Capacity())
            AddBlock();
        new (Cell(m_size)) QVariant(std::move(v));
        ++m_size;
    }
    // Grows with null cells, or drops cells from the end.
    void resize(size_t n)
    {
        while (Capacity() < n)
            AddBlock();
        if (n < m_size) {
            DestroyFrom(n);
        } else {
            for (; m_size < n; ++m_size)
                new (Cell(m_size)) QVariant();
        }
        m_size = n;
    }

private:
    QVariant* Cell(size_t i) const
    {
        if (i < kSmallCells)
            return m_blocks[i >> kShift] + (i & kMask);
        const size_t j = i - kSmallCells;
        return m_blocks[kSmallBlocks + (j >> kBigShift)] + (j & kBigMask);
    }
    size_t Capacity() const
    {
        const size_t n = m_blocks.size();
        return n <= kSmallBlocks ? n * kBlock : kSmallCells + (n - kSmallBlocks) * kBig;
    }
    void AddBlock()
    {
        m_blocks.push_back(m_blocks.size() < kSmallBlocks ? TakeBlock() : Allocate(kBig));
    }
    // Destroys the cells from index first to the end.
    void DestroyFrom(size_t first)
    {
        for (size_t i = first; i < m_size; ++i)
            Cell(i)->~QVariant();
        m_size = first;
    }

    static QVariant* Allocate(size_t cells)
    {
        return static_cast<QVariant*>(::operator new(cells * sizeof(QVariant)));
    }
    static void Free(QVariant* block) { ::operator delete(static_cast<void*>(block)); }

    struct Pool {
        std::mutex mutex;
        std::vector<QVariant*> blocks; // raw small blocks, no cells built
    };
    static Pool& SharedPool()
    {
        // never destroyed: stores that live in static objects give their blocks back at exit
        static Pool* pool = new Pool;
        return *pool;
    }
    static QVariant* TakeBlock()
    {
        Pool& pool = SharedPool();
        {
            std::lock_guard<std::mutex> lock(pool.mutex);
            if (!pool.blocks.empty()) {
                QVariant* b = pool.blocks.back();
                pool.blocks.pop_back();
                return b;
            }
        }
        return Allocate(kBlock);
    }
    static void GiveBack(QVariant* block)
    {
        Pool& pool = SharedPool();
        {
            std::lock_guard<std::mutex> lock(pool.mutex);
            if (pool.blocks.size() < kPoolBlocks) {
                pool.blocks.push_back(block);
                return;
            }
        }
        Free(block);
    }

    std::vector<QVariant*> m_blocks;
    size_t m_size = 0;
};
