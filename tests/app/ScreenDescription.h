#pragma once
// A screen object described as "<class> <member>=<value> …", so that tests compare the
// class and the mode members of the screens the main window and the dispatcher open.
#include <QDialog>
#include <QString>

QString DescribeScreen(QDialog* dlg);
