// Qt's own texts (standard buttons of the message boxes) are Chinese once the translations
// are installed.
#include "core/MessageBox.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

// Looks for Qt's own Chinese catalogue, installs the translations and then reads the texts of four
// standard buttons; without the catalogue the test is skipped, not failed.
TEST(QtTranslations, MessageBoxButtonsAreChinese)
{
    const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm");
    if (!QFileInfo::exists(file))
        GTEST_SKIP() << "qt6-translations-l10n is not installed";
    ASSERT_TRUE(InstallQtTranslations());
    // Built after the installation, because a standard button gets its text when it is created.
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    // Asks for containment, not equality: Qt's translation may add a mnemonic, as in 是(&Y).
    EXPECT_TRUE(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("是"))) << qPrintable(box.button(QMessageBox::Yes)->text());
    EXPECT_TRUE(box.button(QMessageBox::No)->text().contains(QStringLiteral("否")));
    EXPECT_TRUE(box.button(QMessageBox::Ok)->text().contains(QStringLiteral("确定")));
    EXPECT_TRUE(box.button(QMessageBox::Cancel)->text().contains(QStringLiteral("取消")));
}
