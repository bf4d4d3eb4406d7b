#include "db/CellStore.h"

#include <algorithm>
#include <mutex>

namespace {

// Memory given up by stores, kept for the next ones. Arena chunks are kept by size
// (kFirstChunk, twice that, … kMaxChunk); chunks of one long text are not kept.
struct Pool {
    std::mutex mutex;
    std::vector<std::unique_ptr<CCell[]>> blocks;
    std::vector<std::unique_ptr<char[]>> chunks[16];
    size_t arenaBytes = 0;
};

Pool& SharedPool()
{
    // never destroyed: stores that live in static objects give their memory back at exit
    static Pool* pool = new Pool;
    return *pool;
}

// The pool class of a chunk size, or -1 when chunks of that size are not kept.
int ChunkClass(size_t size)
{
    int k = 0;
    for (size_t s = CCellStore::kFirstChunk; s <= CCellStore::kMaxChunk; s <<= 1, ++k)
        if (s == size)
            return k;
    return -1;
}

} // namespace

void CCellStore::AddBlock()
{
    Pool& pool = SharedPool();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (!pool.blocks.empty()) {
            m_blocks.push_back(std::move(pool.blocks.back()));
            pool.blocks.pop_back();
            return;
        }
    }
    // not value-initialised: cells are written before they are read
    m_blocks.push_back(Block(new CCell[kBlock]));
}

void CCellStore::NewChunk(size_t need)
{
    size_t size = m_nextChunk;
    while (size < need)
        size <<= 1;
    m_nextChunk = std::min(kMaxChunk, size << 1);
    Chunk chunk;
    const int k = ChunkClass(size);
    if (k >= 0) {
        Pool& pool = SharedPool();
        std::lock_guard<std::mutex> lock(pool.mutex);
        auto& kept = pool.chunks[k];
        if (!kept.empty()) {
            chunk = std::move(kept.back());
            kept.pop_back();
            pool.arenaBytes -= size;
        }
    }
    if (!chunk)
        chunk = Chunk(new char[size]); // not zeroed: bytes are written before they are read
    m_cur = chunk.get();
    m_left = size;
    m_chunks.push_back({std::move(chunk), size});
}

const char* CCellStore::CopyLong(const char* data, size_t n)
{
    // A long text (a picture) gets a chunk of its own; the chunk being filled stays current.
    Chunk chunk(new char[n]);
    std::memcpy(chunk.get(), data, n);
    const char* out = chunk.get();
    m_chunks.push_back({std::move(chunk), n});
    return out;
}

void CCellStore::resize(size_t n)
{
    while (m_size > n)
        Release((*this)[--m_size]);
    while (m_blocks.size() * kBlock < n)
        AddBlock();
    for (; m_size < n; ++m_size) {
        CCell& c = (*this)[m_size];
        c.kind = CCell::Null;
        c.i = 0;
        c.size = 0;
    }
}

void CCellStore::Set(size_t i, const QVariant& v)
{
    CCell& c = (*this)[i];
    CCell cell;
    cell.size = 0;
    cell.i = 0;
    switch (v.isValid() ? v.typeId() : QMetaType::UnknownType) {
    case QMetaType::UnknownType:
        cell.kind = CCell::Null;
        break;
    case QMetaType::LongLong:
        cell.kind = CCell::Integer;
        cell.i = v.toLongLong();
        break;
    case QMetaType::Double:
        cell.kind = CCell::Double;
        cell.d = v.toDouble();
        break;
    case QMetaType::Bool:
        cell.kind = CCell::Bool;
        cell.b = v.toBool();
        break;
    default:
        cell.kind = CCell::Variant;
        if (!m_free.empty()) {
            cell.slot = m_free.back();
            m_free.pop_back();
            m_side[size_t(cell.slot)] = v;
        } else {
            cell.slot = m_side.size();
            m_side.push_back(v);
        }
        break;
    }
    c = cell;
}

void CCellStore::clear()
{
    Pool& pool = SharedPool();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        for (Block& b : m_blocks)
            if (pool.blocks.size() * kBlock * sizeof(CCell) < kPoolCellBytes)
                pool.blocks.push_back(std::move(b));
        for (OwnedChunk& c : m_chunks) {
            const int k = ChunkClass(c.size);
            if (k >= 0 && pool.arenaBytes + c.size <= kPoolArenaBytes) {
                pool.chunks[k].push_back(std::move(c.bytes));
                pool.arenaBytes += c.size;
            }
        }
    }
    // whatever the pools did not take is freed here
    m_blocks.clear();
    m_chunks.clear();
    m_size = 0;
    m_cur = nullptr;
    m_left = 0;
    m_nextChunk = kFirstChunk;
    m_side.clear();
    m_free.clear();
}

size_t CCellStore::PooledCellBytes()
{
    Pool& pool = SharedPool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.blocks.size() * kBlock * sizeof(CCell);
}

size_t CCellStore::PooledArenaBytes()
{
    Pool& pool = SharedPool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.arenaBytes;
}
