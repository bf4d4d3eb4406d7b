#pragma once
// The values of a recordset, row after row, in a compact form: one 16-byte cell per value
// (null, integer, double, yes/no, or where its bytes lie), texts and bytes kept as the
// engine gave them (UTF-8) in a byte arena. The QVariant a reader asks for is built from
// the cell when it is read, so that loading a large result copies bytes and numbers and
// allocates nothing per value.
//
// Values set by the program (editing, new rows) that are not plain numbers live whole in
// a side table; their cell points there. A cell copied out (the row as it was before an
// edit) stays valid until the store is cleared: arena bytes are never moved or reused,
// and a side-table slot is only reused after Release.
//
// Cell blocks and arena chunks given up by one store (a recordset closed or reopened) are
// kept for the next one, up to a limit, so that reopening a large recordset reuses memory
// instead of having the allocator hand pages back to the system and fault them in again.
#include "db/DbEngine.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstring>
#include <memory>
#include <vector>

struct CCell {
    enum Kind : unsigned char { Null, Integer, Double, Bool, Text, Blob, Variant };
    union {
        qint64 i;
        double d;
        bool b;
        const char* p; // Text, Blob
        quint64 slot;  // Variant: index into the side table
    };
    quint32 size; // bytes of a Text or Blob
    Kind kind;
};
static_assert(sizeof(CCell) == 16, "a cell is 16 bytes");

class CCellStore {
public:
    // 1,024 cells (16 KB) per block: small enough for the many one-row recordsets of a
    // save, and appending never moves cells already stored.
    static constexpr size_t kShift = 10;
    static constexpr size_t kBlock = size_t(1) << kShift; // cells per block
    static constexpr size_t kMask = kBlock - 1;
    // Arena chunks start small and double up to kMaxChunk; a text longer than a quarter of
    // that gets a chunk of its own.
    static constexpr size_t kFirstChunk = size_t(8) << 10;
    static constexpr size_t kMaxChunk = size_t(1) << 20;
    // What the shared pools keep at most for later stores.
    static constexpr size_t kPoolCellBytes = size_t(64) << 20;
    static constexpr size_t kPoolArenaBytes = size_t(32) << 20;

    CCellStore() = default;
    ~CCellStore() { clear(); }
    CCellStore(const CCellStore&) = delete;
    CCellStore& operator=(const CCellStore&) = delete;

    size_t size() const { return m_size; }
    // Drops every value; the memory goes back to the shared pools.
    void clear();

    const CCell& operator[](size_t i) const { return m_blocks[i >> kShift][i & kMask]; }
    CCell& operator[](size_t i) { return m_blocks[i >> kShift][i & kMask]; }

    // Appends a value read from an engine, copying its bytes.
    void Append(const CDbRawValue& v)
    {
        if ((m_size >> kShift) == m_blocks.size())
            AddBlock();
        CCell& c = (*this)[m_size++];
        c.size = 0;
        switch (v.kind) {
        case CDbRawValue::Null: c.kind = CCell::Null; c.i = 0; break;
        case CDbRawValue::Integer: c.kind = CCell::Integer; c.i = v.i; break;
        case CDbRawValue::Double: c.kind = CCell::Double; c.d = v.d; break;
        case CDbRawValue::Bool: c.kind = CCell::Bool; c.i = 0; c.b = v.b; break;
        case CDbRawValue::Text: case CDbRawValue::Blob:
            if (quint64(v.size) > 0xffffffffu) { // beyond a cell's length: keep it whole
                c.kind = CCell::Null;
                Set(m_size - 1, v.kind == CDbRawValue::Text ? QVariant(QString::fromUtf8(v.data, v.size))
                                                            : QVariant(QByteArray(v.data, v.size)));
                break;
            }
            c.kind = v.kind == CDbRawValue::Text ? CCell::Text : CCell::Blob;
            c.size = quint32(v.size);
            c.p = Copy(v.data, size_t(v.size));
            break;
        }
    }
    // Grows with null cells, or drops cells from the end (their side-table values are
    // released).
    void resize(size_t n);

    // Sets a cell to a value: plain numbers, yes/no and null in the cell itself, anything
    // else whole in the side table.
    void Set(size_t i, const QVariant& v);
    // Puts back a cell copied out earlier (the value a field held before an edit).
    void Restore(size_t i, const CCell& c) { (*this)[i] = c; }
    // The side-table value of a cell copied out is no longer needed.
    void Release(const CCell& c)
    {
        if (c.kind == CCell::Variant && c.slot < m_side.size()) {
            m_side[size_t(c.slot)] = QVariant();
            m_free.push_back(size_t(c.slot));
        }
    }

    // The value of a cell as the recordset gives it out.
    QVariant Value(const CCell& c) const
    {
        switch (c.kind) {
        case CCell::Integer: return QVariant(qlonglong(c.i));
        case CCell::Double: return QVariant(c.d);
        case CCell::Bool: return QVariant(c.b);
        case CCell::Text: return QVariant(QString::fromUtf8(c.p, qsizetype(c.size)));
        case CCell::Blob: return QVariant(QByteArray(c.p, qsizetype(c.size)));
        case CCell::Variant: return m_side[size_t(c.slot)];
        default: return {};
        }
    }
    QVariant Value(size_t i) const { return Value((*this)[i]); }

    // The memory the shared pools keep now.
    static size_t PooledCellBytes();
    static size_t PooledArenaBytes();

private:
    using Block = std::unique_ptr<CCell[]>;
    using Chunk = std::unique_ptr<char[]>;
    struct OwnedChunk {
        Chunk bytes;
        size_t size;
    };

    void AddBlock();
    const char* Copy(const char* data, size_t n)
    {
        if (n == 0) // an empty text is not a null one; a zero-length blob keeps its null data
            return data ? "" : nullptr;
        if (n > m_left) {
            if (n > kMaxChunk / 4)
                return CopyLong(data, n);
            NewChunk(n);
        }
        char* out = m_cur;
        std::memcpy(out, data, n);
        m_cur += n;
        m_left -= n;
        return out;
    }
    void NewChunk(size_t need);
    const char* CopyLong(const char* data, size_t n);

    std::vector<Block> m_blocks;
    size_t m_size = 0;
    std::vector<OwnedChunk> m_chunks;
    char* m_cur = nullptr;
    size_t m_left = 0;
    size_t m_nextChunk = kFirstChunk;
    std::vector<QVariant> m_side;
    std::vector<size_t> m_free; // side-table slots free for reuse
};
