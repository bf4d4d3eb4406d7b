#pragma once
// Screens outside the production folder that its screens open. The cost screen belongs to
// the workshop folder, which production does not link, so the application installs the
// opener when it starts; without one the command does nothing.

#include <functional>

class QWidget;

namespace ProductionHooks {

// 用料计算: runs the cost screen in its mode 成本核算 (it reads 成本核算名称.txt).
std::function<void(QWidget* parent)>& CostScreenOpener();

} // namespace ProductionHooks
