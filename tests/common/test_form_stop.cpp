// 停止 on a form's print (a bill, a card, a sheet of many pages): pressed while the form is
// measured or while its pages are painted, it ends the job there; the PDF printed before stays
// as it was, nothing is left beside it and nothing is said.
#include "common/FormFrame.h"
#include "common/FormSurface.h"
#include "common/JobWindow.h"
#include "common/PrintGlobals.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPrinter>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

class FormStopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldAppDir = theApp.m_strAppDir;
        theApp.m_strAppDir = m_home.Dir();
        g_hPrintDC.reset();
        m_oldBoxHook = SetMessageBoxHook([this](const QString& text, unsigned) {
            m_messages << text;
            return IDOK;
        });
        SetPrinterDialogHook([this](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_home.File(QStringLiteral("out.pdf")));
            return true;
        });
    }
    void TearDown() override
    {
        CJobDlg::SetTickHook({});
        SetPrinterDialogHook({});
        SetMessageBoxHook(m_oldBoxHook);
        g_hPrintDC.reset();
        theApp.m_strAppDir = m_oldAppDir;
    }
    QStringList Beside() const
    {
        return QDir(m_home.Dir()).entryList({QStringLiteral("*.pdf*")}, QDir::Files | QDir::Hidden);
    }

    CTempHome m_home;
    QString m_oldAppDir;
    MessageBoxHook m_oldBoxHook;
    QStringList m_messages;
};

// The form's drawing waits, at its first text of the given pass (1: measured, 2: painted),
// until the job window has been closed (停止), then draws the rest of its 50 pages.
TEST_F(FormStopTest, StopWhileTheFormIsDrawnKeepsTheOldFile)
{
    for (const int stopAtPass : {1, 2}) {
        SCOPED_TRACE(stopAtPass);
        m_messages.clear();
        m_home.WriteBytes(QStringLiteral("out.pdf"), "the print of yesterday");
        std::atomic<bool> drawing{false}, closed{false};
        CJobDlg::SetTickHook([&](CJobDlg& dlg) {
            if (drawing && !closed) {
                dlg.close(); // the close box: 停止
                closed = true;
            }
        });
        int pass = 0;
        const bool printed = Forms::Run(nullptr, QStringLiteral("合格证"), [&](CFormSurface& s) {
            ++pass;
            for (int page = 0; page < 50; ++page) {
                for (int line = 0; line < 40; ++line) {
                    if (pass == stopAtPass && page == 0 && line == 1) {
                        drawing = true;
                        QElapsedTimer waited; // a hang guard: the window closes within a tick
                        waited.start();
                        while (!closed && waited.elapsed() < 30000)
                            QThread::msleep(5);
                    }
                    s.Text(10, 10 + line * 20, QStringLiteral("合格证第%1页第%2行").arg(page).arg(line));
                }
                s.EndPage();
            }
        });
        ASSERT_TRUE(closed) << "the job window never ticked while the form was drawn";
        EXPECT_FALSE(printed);
        EXPECT_EQ(pass, stopAtPass) << "the form was drawn again after 停止";
        EXPECT_EQ(m_home.ReadBytes(QStringLiteral("out.pdf")), QByteArray("the print of yesterday"));
        EXPECT_EQ(Beside(), QStringList{QStringLiteral("out.pdf")});
        EXPECT_EQ(m_messages, QStringList());
    }
}

} // namespace
