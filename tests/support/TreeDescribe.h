#pragma once
// A tree as a flat list: "text<parent text" for every item, top-down.
#include <QStringList>
#include <QTreeWidget>

inline void DescribeItem(QTreeWidgetItem* item, QStringList& out)
{
    out << (item->parent() ? item->text(0) + QLatin1Char('<') + item->parent()->text(0) : item->text(0));
    for (int i = 0; i < item->childCount(); ++i)
        DescribeItem(item->child(i), out);
}

inline QStringList DescribeTree(QTreeWidget* tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        DescribeItem(tree->topLevelItem(i), out);
    return out;
}
