#pragma once
// 生成EXCEL表 of the cost screen: builds the sheet (CostSheet.h), asks for the file, writes
// and opens it.

#include "workshop/CostSheet.h"

#include <functional>
#include <optional>

class CDbConnection;
class QWidget;

namespace CostSheet {

// The figures for the screen's boxes, or nothing when the operator cancelled or something
// failed (told in a message box).
std::optional<Sheet> Run(QWidget* parent, CDbConnection& conn, const Input& input);

// Tests answer the file dialog here (an empty path is a cancelled dialog).
namespace Hooks {
extern std::function<QString(const QString& suggested)> chooseFile;
} // namespace Hooks

} // namespace CostSheet
