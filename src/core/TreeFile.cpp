// Category tree files: indented GBK text, first line the root, depth from the indentation.
#include "core/TreeFile.h"

#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"

#include <QFile>

#include <algorithm>

namespace {

// Depth and text of one item line: ASCII blanks count one level each, then every
// two-byte character led by 0xA1 (the full-width blank among them) counts two.
void MeasureLine(const QByteArray& line, int& depth, QString& text)
{
    int pos = 0;
    depth = 0;
    // One ASCII blank followed by one full-width blank gives depth 1 + 2 = 3. The order is fixed:
    // an ASCII blank after a full-width one is not counted and stays in the text.
    while (pos < line.size() && line[pos] == ' ') {
        ++pos;
        ++depth;
    }
    // Needs both bytes of the pair, so a lone 0xA1 at the end of the line is left in the text.
    while (pos + 1 < line.size() && static_cast<unsigned char>(line[pos]) == 0xA1) {
        pos += 2;
        depth += 2;
    }
    QByteArray rest = line.mid(pos);
    // Trimming single bytes is sound here because the second byte of a GBK character is never a
    // blank or CR.
    while (!rest.isEmpty() && (rest.endsWith(' ') || rest.endsWith('\r')))
        rest.chop(1);
    text = Gbk::Decode(rest);
}

QList<QByteArray> RawLines(const QByteArray& bytes)
{
    return TextFile::SplitLines(bytes);
}

int LeadingAsciiBlanks(const QByteArray& line)
{
    int n = 0;
    while (n < line.size() && line[n] == ' ')
        ++n;
    return n;
}

} // namespace

namespace TreeFile {

QVector<int> Tree::Children(int node) const
{
    QVector<int> out;
    // Scans the whole list on each call. A leaf gives an empty list, and -1 gives the root's
    // index.
    for (int i = 0; i < nodes.size(); ++i)
        if (nodes[i].parent == node)
            out << i;
    return out;
}

Tree Read(const QString& path)
{
    Tree tree;
    const std::optional<QByteArray> bytes = TextFile::ReadBytes(path);
    if (!bytes) {
        tree.nodes << Node{QStringLiteral("全部"), -1};
        return tree;
    }
    // MeasureLine tests for the GBK byte 0xA1, so the conversion has to come before any line is
    // measured.
    const QList<QByteArray> lines = RawLines(TextFile::AsGbk(*bytes)); // an operator's UTF-8 too
    QByteArray first = lines.isEmpty() ? QByteArray() : lines.first();
    while (first.startsWith(' '))
        first.remove(0, 1);
    QString rootText = Gbk::Decode(first);
    if (rootText.isEmpty())
        rootText = QStringLiteral("全部");
    tree.nodes << Node{rootText, -1};
    constexpr int root = 0;

    int last = root;
    int lastDepth = 0;
    for (int i = 1; i < lines.size(); ++i) {
        int k = 0;
        QString t;
        MeasureLine(lines[i], k, t);
        // Skipped lines leave last and lastDepth alone, so the next item is placed as if they were
        // not there.
        if (t.isEmpty() || k == 0)
            continue;
        int parent = -1;
        if (k == lastDepth) {
            parent = tree.nodes[last].parent;
        } else if (k < lastDepth) {
            int up = last;
            // Climbs from the last item to its ancestor at depth k, whose parent the new item
            // shares. From depth 3 to k = 1 that is two steps, ending at a child of the root.
            for (int n = 0; n < lastDepth - k && tree.nodes[up].parent >= 0; ++n)
                up = tree.nodes[up].parent;
            parent = tree.nodes[up].parent >= 0 ? tree.nodes[up].parent : root;
        } else {
            parent = last;
            if (k > lastDepth + 1 && tree.warning.isEmpty())
                tree.warning = path + QStringLiteral("中“") + Gbk::Decode(lines[i]) + QStringLiteral("”前面有多余空格！");
        }
        if (parent < 0)
            parent = root;
        tree.nodes << Node{t, parent};
        last = int(tree.nodes.size()) - 1;
        // the depth of an item is its distance from the root, whatever the indentation said
        lastDepth = std::min(k, lastDepth + 1);
    }
    return tree;
}

} // namespace TreeFile

// Filters the file line by line without building a Tree. ok tells an unreadable file from one that
// merely yields no bytes.
QByteArray CVendaronApp::OperatorTreeCopyBytes(const QString& fileName, const std::array<bool, 8>& warehouseFlags,
                                               bool* ok) const
{
    const std::optional<QByteArray> bytes = TextFile::ReadBytes(m_strDataDir + fileName);
    if (ok)
        *ok = bytes.has_value();
    if (!bytes)
        return {};
    const QList<QByteArray> lines = RawLines(TextFile::AsGbk(*bytes)); // an operator's UTF-8 too
    QByteArray out;
    if (!lines.isEmpty())
        out += lines.first() + "\r\n";
    bool skipping = false;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.trimmed().isEmpty())
            continue;
        // Exactly one ASCII blank starts a new branch and decides skipping anew. Deeper lines
        // inherit the decision, so a hidden warehouse takes its whole subtree along.
        if (LeadingAsciiBlanks(line) == 1) {
            QByteArray nameBytes = line.mid(1);
            while (nameBytes.endsWith(' '))
                nameBytes.chop(1);
            const QString name = Gbk::Decode(nameBytes);
            skipping = false;
            // The flags cover the first eight warehouses by index. A branch whose name matches
            // none of them is kept.
            for (int w = 0; w < g_nWarehouseCount && w < 8; ++w)
                if (g_strWarehouseName[w] == name && !warehouseFlags[size_t(w)])
                    skipping = true;
        }
        // The line goes out as its GBK bytes, indentation included.
        if (!skipping)
            out += line + "\r\n";
    }
    return out;
}

void CVendaronApp::WriteOperatorTreeCopy(const QString& fileName, const std::array<bool, 8>& warehouseFlags)
{
    bool ok = false;
    const QByteArray out = OperatorTreeCopyBytes(fileName, warehouseFlags, &ok);
    // An unreadable source leaves the operator's existing copies untouched.
    if (!ok)
        return;
    auto write = [&](const QString& path) {
        if (!path.isEmpty())
            TextFile::WriteBytes(path, out);
    };
    write(OperatorCopyPath(m_strDataDir, fileName));
    // The folder comparison avoids writing the same file twice.
    if (m_bNetwork && m_strDataDir != m_strAppDir)
        write(OperatorCopyPath(m_strAppDir, fileName));
}

QString CVendaronApp::OperatorCopyPath(const QString& folder, const QString& fileName) const
{
    return TextFile::NamedFilePath(folder, m_strUser, fileName);
}
