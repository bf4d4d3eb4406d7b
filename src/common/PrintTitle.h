#pragma once
// The company part of a printed title: the first line of Info.txt without the system's
// name ("生产管理系统", "进销存管理系统", "进销存系统", "管理系统") where it follows the
// company's own name; a line that starts with such a name keeps it whole ("生产管理系统" stays
// "生产管理系统", its "管理系统" included). Every printed bill and
// list puts its own word after it ("木作" + "销售单").

#include <QString>

QString CompanyTitle(const QString& infoLine);
