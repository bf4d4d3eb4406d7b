// The window of AfxMessageBox.
#include "common/MessageBoxWindow.h"
#include "core/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

// A refusal that quotes a value from a received file or a row shows it as written: the real
// box shows plain text, never markup.
TEST(MessageBoxText, TheBoxShowsPlainTextNeverMarkup)
{
    const MessageBoxHook old = SetMessageBoxHook({});
    const MessageBoxHook oldWindow = SetMessageBoxWindow(ShowMessageBoxWindow);
    const QString text = QStringLiteral("产品<h1>大字</h1><a href='x'>链接</a><img src='/etc/passwd'>数据中有非法字符!");
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            format = box->textFormat();
            for (QLabel* label : box->findChildren<QLabel*>())
                if (label->text() == text)
                    shown = label->textFormat() == Qt::PlainText ? label->text() : QString();
            box->accept();
        }
    });
    QTimer::singleShot(5000, [] { // never left open, whatever happened above
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                box->reject();
    });
    AfxMessageBox(text);
    SetMessageBoxWindow(oldWindow);
    SetMessageBoxHook(old);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, text);
}

// Without the window (a program that did not install it) a message is logged and answered
// with the answer that changes nothing, never shown.
TEST(MessageBoxText, WithoutTheWindowTheAnswerChangesNothing)
{
    const MessageBoxHook old = SetMessageBoxHook({});
    const MessageBoxHook oldWindow = SetMessageBoxWindow({});
    EXPECT_EQ(AfxMessageBox(QStringLiteral("确实要删除吗？"), MB_YESNO), IDNO);
    EXPECT_EQ(AfxMessageBox(QStringLiteral("继续？"), MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(AfxMessageBox(QStringLiteral("保存成功")), IDOK);
    EXPECT_FALSE(AfxAsk(QStringLiteral("确实要退出吗？")));
    SetMessageBoxWindow(oldWindow);
    SetMessageBoxHook(old);
}
