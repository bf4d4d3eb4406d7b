#pragma once
// What a save needs of the logged-in operator, handed to the save layer by the screen that
// saves: the connection, the operator, his warehouse, his rights, the program's home folder,
// the default unit and the pinyin code of a name. Plain data: the save layer never reaches
// the application object (CVendaronApp::SaveContext() fills one from the login's state;
// tests fill their own).

#include <QString>

#include <functional>

class CDbConnection;

struct CSaveContext {
    CDbConnection* connection = nullptr;
    QString user;          // 用户名 of the operator
    QString warehouseCode; // the operator's warehouse (仓库代号); empty: none
    int rights = 0;
    QString appDir;        // the program's writable home, with a trailing "/"
    QString defaultUnit;   // the unit a new product starts with
    std::function<QString(const QString& text)> pinyinCode; // 拼音码 of a name (empty: none)
    QString warehouseName; // the operator's warehouse (仓库名称: a journal row's 分店); empty: none

    CDbConnection& Connection() const { return *connection; }
    QString PinyinCode(const QString& text) const { return pinyinCode ? pinyinCode(text) : QString(); }
};
