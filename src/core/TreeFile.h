#pragma once
// Category tree files: indented GBK text, the first line the root, each further line an item
// whose depth comes from its indentation (an ASCII blank counts one level, a two-byte
// character led by 0xA1, the full-width blank among them, two). Read here without a window;
// common/TreeWidgetFile.h shows one in a tree widget.

#include <QString>
#include <QVector>

namespace TreeFile {

struct Node {
    QString text;
    int parent = -1; // index of the parent node; -1 for the root
};

struct Tree {
    QVector<Node> nodes; // in file order; nodes[0] is the root
    // The message for the first line indented more than one level below the line before it
    // ("<path>中“<line>”前面有多余空格！"); empty when there is none. Such a line still
    // becomes a child of the line before it.
    QString warning;

    // The indices of the children of node, in file order.
    QVector<int> Children(int node) const;
};

// The tree of the file at path: a root "全部" alone when the file cannot be read; the root
// is "全部" too when the first line is empty. Empty lines and lines without indentation
// below the first are left out.
Tree Read(const QString& path);

} // namespace TreeFile
