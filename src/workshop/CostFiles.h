#pragma once
// Composition files by hand on the cost screen (打开, 另存为, 导入, 用记事本编辑) and the labour
// cost taken from the process wage rates (人工费用).

#include "common/BomFile.h"

#include <QString>
#include <QStringList>

#include <optional>

class CDbConnection;

namespace CostFiles {

// The entry a chosen file names: its name without the folder, every ".txt" removed.
QString EntryOfFile(const QString& path);

// 打开: the composition and cost files of the entry in the mode folder (whatever folder the
// file was chosen in).
struct Opened {
    bool found = false;
    QString text;
    CostRecord costs; // four zeros when there is no cost file
};
Opened OpenEntry(const QString& dataDir, const QString& mode, const QString& entry);

// 导入: the text with entry + CR LF in front of it unless it begins with the entry.
QString ImportedText(const QString& text, const QString& entry);

// 用记事本编辑: the editor's command for the file (the path one argument); empty when no editor
// is known.
QStringList EditorCommandFor(const QString& path);

// 人工费用: the sum of 计件工资 and 工时工资 over the product's wage rows; none without rows or
// when the code is no whole number.
std::optional<double> LabourCost(CDbConnection& conn, const QString& code);

} // namespace CostFiles
