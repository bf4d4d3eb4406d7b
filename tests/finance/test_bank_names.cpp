// The bank display names: the default file, reading an edited file back (empty lines,
// refused names, fewer than five names), 修改银行 with the user's editor, and what the bank
// choice gives its opener.
#include "PostingFixture.h"

#include "core/Gbk.h"
#include "core/BankColumn.h"
#include "finance/AddIncomeRules.h"
#include "finance/BankNames.h"
#include "finance/LedgerActions.h"
#include "finance/SelectBankDlg.h"
#include "common/DlgItem.h"

#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

class BankNamesTest : public PostingFixture {
protected:
    // Takes raw bytes so that each test decides the encoding and the line ends itself. The path
    // follows the current account set prefix.
    void Write(const QByteArray& bytes)
    {
        QFile f(BankNames::FilePath(theApp.m_strDataDir, theApp.m_strSetPrefix));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QStringList Names() const
    {
        QStringList out;
        for (const QString& n : theApp.m_strBankName)
            out << n;
        return out;
    }
    // The reference to an array of five lets the compiler reject a list of any other length.
    void Start(const char* const (&names)[5])
    {
        for (int i = 0; i < 5; ++i)
            theApp.m_strBankName[i] = U(names[i]);
    }
};

// A fake editor: a script named by $VISUAL that replaces the file with the given bytes.
class FakeEditor {
public:
    // The new content goes into a file of its own and the script copies it over the path it is
    // given. That way the text needs no shell quoting, whatever bytes it holds.
    explicit FakeEditor(const QByteArray& content)
    {
        const QString script = m_dir.filePath(QStringLiteral("editor.sh"));
        const QString data = m_dir.filePath(QStringLiteral("new.txt"));
        QFile d(data);
        d.open(QIODevice::WriteOnly);
        d.write(content);
        d.close();
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        // The short sleep makes the editor finish late. A caller that didn't wait for it would
        // read the file before the new content is there.
        f.write("#!/bin/sh\nsleep 0.2\ncat \"" + data.toLocal8Bit() + "\" > \"$1\"\n");
        f.close();
        // A file created by QFile isn't executable, and the script is started as a program.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_old = qgetenv("VISUAL");
        qputenv("VISUAL", script.toLocal8Bit());
    }
    // A null value means that VISUAL wasn't set before, so it is removed again instead of being
    // left behind as an empty variable.
    ~FakeEditor()
    {
        if (m_old.isNull())
            qunsetenv("VISUAL");
        else
            qputenv("VISUAL", m_old);
    }

private:
    // Deletes the script and its data together with the object, so a FakeEditor has to live until
    // the edit has returned.
    QTemporaryDir m_dir;
    QByteArray m_old;
};

// These differ from the names in the test files, so a position that kept its old name can be told
// from one that was filled.
const char* const kStart[5] = {"活期", "定期", "信用卡", "银行1", "银行2"};

} // namespace

TEST_F(BankNamesTest, AMissingFileGetsTheDefaultNames)
{
    const QString path = BankNames::FilePath(theApp.m_strDataDir, theApp.m_strSetPrefix);
    EXPECT_TRUE(path.endsWith(U("/银行名称.txt")));
    QFile::remove(path);
    ASSERT_TRUE(BankNames::EnsureFile(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The default file is GBK with CRLF between the names and no line end after the last one.
    EXPECT_EQ(f.readAll(), Gbk::Encode(U("工行\r\n农行\r\n建行\r\n中行\r\n交行")));
    f.close();

    // an existing file is left alone
    Write(Gbk::Encode(U("招行")));
    // One name instead of five shows that EnsureFile didn't write its defaults over the existing
    // file.
    ASSERT_TRUE(BankNames::EnsureFile(path));
    EXPECT_EQ(BankNames::Read(path).names, QStringList{U("招行")});

    // the account set's own copy
    theApp.m_strSetPrefix = U("2号");
    EXPECT_TRUE(BankNames::FilePath(theApp.m_strDataDir, theApp.m_strSetPrefix).endsWith(U("/2号银行名称.txt")));
    theApp.m_strSetPrefix.clear();
}

TEST_F(BankNamesTest, ReadingBackAnEditedFile)
{
    struct Case {
        const char* label;
        const char* file;
        std::vector<const char*> names;    // the five afterwards
        std::vector<const char*> refusals; // the names refused
    };
    // Refused and empty lines use up no position: in 甲, 银行1, 乙 the name 乙 becomes the second bank.
    // Positions without a name keep theirs. Reading ends with the fifth name, so the 银行1 further
    // down isn't even reported as refused.
    const Case cases[] = {
        {"five names", "工行\r\n农行\r\n建行\r\n中行\r\n交行", {"工行", "农行", "建行", "中行", "交行"}, {}},
        {"three names keep positions 3 and 4", "甲\r\n乙\r\n丙\r\n", {"甲", "乙", "丙", "银行1", "银行2"}, {}},
        {"an empty line is skipped", "甲\r\n\r\n乙", {"甲", "乙", "信用卡", "银行1", "银行2"}, {}},
        {"银行1 on line 2", "甲\r\n银行1\r\n乙\r\n", {"甲", "乙", "信用卡", "银行1", "银行2"}, {"银行1"}},
        {"the words of the journal", "现金\r\n债权\r\n债务\r\n银行2\r\n甲",
         {"甲", "定期", "信用卡", "银行1", "银行2"}, {"现金", "债权", "债务", "银行2"}},
        {"only five count", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n银行1", {"1", "2", "3", "4", "5"}, {}},
        {"LF line ends", "甲\n乙\n", {"甲", "乙", "信用卡", "银行1", "银行2"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Needed for each case, since Apply leaves unfilled positions alone and names of the
        // previous case would otherwise show through.
        Start(kStart);
        Write(Gbk::Encode(U(c.file)));
        const BankNames::CReading r = BankNames::Read(BankNames::FilePath(theApp.m_strDataDir, theApp.m_strSetPrefix));
        ASSERT_TRUE(r.read);
        // Read only collects the names and the refusals; the application's five names change here
        // and not before.
        BankNames::Apply(r, theApp.m_strBankName);
        QStringList names, refusals;
        for (const char* n : c.names)
            names << U(n);
        for (const char* n : c.refusals)
            refusals << U("不能用“") + U(n) + U("”作银行名称！");
        EXPECT_EQ(Names(), names);
        EXPECT_EQ(r.refusals, refusals);
    }

    // a file that cannot be read leaves the names
    Start(kStart);
    const BankNames::CReading none = BankNames::Read(theApp.m_strDataDir + U("无此文件.txt"));
    // The flag tells an unreadable file from one without usable names. Apply must then change
    // nothing.
    EXPECT_FALSE(none.read);
    BankNames::Apply(none, theApp.m_strBankName);
    EXPECT_EQ(Names().first(), U("活期"));
}

TEST_F(BankNamesTest, EditBanksWaitsForTheEditorAndReadsTheFileBack)
{
    Start(kStart);
    // With no file there, the edit has to create one before the editor can be given a path.
    QFile::remove(BankNames::FilePath(theApp.m_strDataDir, theApp.m_strSetPrefix));
    {
        // the editor leaves the default file as it is
        FakeEditor editor(Gbk::Encode(U("工行\r\n农行\r\n建行\r\n中行\r\n交行")));
        // The file's text is the same before and after this edit, yet the names change from the
        // starting ones to the file's. So it is read back whether or not the editor changed it.
        EXPECT_TRUE(LedgerActions::RunEditBanks(nullptr));
    }
    EXPECT_EQ(Names(), (QStringList{U("工行"), U("农行"), U("建行"), U("中行"), U("交行")}));
    EXPECT_TRUE(m_messages.isEmpty());
    {
        FakeEditor editor(Gbk::Encode(U("招行\r\n银行1\r\n浦发\r\n")));
        EXPECT_TRUE(LedgerActions::RunEditBanks(nullptr));
    }
    // 浦发 moves up to second place because 银行1 was refused. The last three come from the edit
    // before, as this file has only two usable names.
    EXPECT_EQ(Names(), (QStringList{U("招行"), U("浦发"), U("建行"), U("中行"), U("交行")}));
    EXPECT_EQ(m_messages, QStringList{U("不能用“银行1”作银行名称！")});

    // only the administrator
    m_messages.clear();
    // With these rights the call is refused. The fake editor would have put 甲 in first place, so
    // 招行 still standing there shows that nothing was read back.
    g_nRights = 0x1000;
    {
        FakeEditor editor(Gbk::Encode(U("甲")));
        EXPECT_FALSE(LedgerActions::RunEditBanks(nullptr));
    }
    EXPECT_EQ(m_messages, QStringList{U("无此操作权限!")});
    EXPECT_EQ(Names().first(), U("招行"));
}

// ---- the bank choice -------------------------------------------------------------------------

TEST_F(BankNamesTest, BankChoiceGivesTheOpenerTheChosenAccount)
{
    struct Case {
        const char* label;
        int choose;      // the button set; -1: none
        int answer;      // IDOK or IDCANCEL
        int result;      // DoModal
        int bank;        // m_nBank afterwards
        const char* column;
        const char* name;
        int index;       // m_nLastBankIndex afterwards (4 before)
    };
    // The result is looked up by name. Button 3 carries 工行 as button 0 does, so m_nBank is 3 while
    // column and index are those of position 0. 债权 isn't accepted as a bank: column and name end
    // up empty and the index keeps its 4. Cancelling does the same and leaves m_nBank at -1.
    const Case cases[] = {
        {"工行", 0, IDOK, IDOK, 0, "活期", "工行", 0},
        {"交行", 4, IDOK, IDOK, 4, "银行2", "交行", 4},
        {"cancelled after a choice", 1, IDCANCEL, IDCANCEL, -1, "", "", 4},
        {"债权 as a name", 2, IDOK, IDOK, 2, "", "", 4},
        {"an equal name further down", 3, IDOK, IDOK, 3, "活期", "工行", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const char* const names[5] = {"工行", "农行", "债权", "工行", "交行"};
        Start(names);
        // Values from an earlier choice, none of them empty, so that clearing them can be seen.
        theApp.m_strLastBankColumn = U("定期");
        theApp.m_strLastBankName = U("农行");
        theApp.m_nLastBankIndex = 4;
        // Installed anew for each case, because it refers to that case's names, choice and answer.
        CSelectBankDlg::SetModalHook([&](CSelectBankDlg& dlg) {
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(dlg.Radio(i)->text(), U(names[i]));
            EXPECT_EQ(GetDlgCtrlID(dlg.Radio(0)), 1077);
            EXPECT_EQ(GetDlgCtrlID(dlg.Radio(4)), 1081);
            if (c.choose >= 0)
                dlg.Radio(c.choose)->setChecked(true);
            return c.answer;
        });
        CSelectBankDlg dlg;
        EXPECT_EQ(dlg.m_nBank, -1);
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_EQ(dlg.m_nBank, c.bank);
        EXPECT_EQ(theApp.m_strLastBankColumn, U(c.column));
        EXPECT_EQ(theApp.m_strLastBankName, U(c.name));
        EXPECT_EQ(theApp.m_nLastBankIndex, c.index);
    }
    // The hook refers to variables of the loop, which are gone now, so it must not stay installed.
    CSelectBankDlg::SetModalHook({});
}

TEST_F(BankNamesTest, BankChoiceWithoutABankStaysOpen)
{
    CSelectBankDlg::SetModalHook([this](CSelectBankDlg& dlg) {
        // Without a choice OnOK shows its message and returns with the dialog still open, so a
        // bank can be chosen in the same run and accepted through IDOK.
        dlg.OnOK();
        EXPECT_EQ(m_messages, QStringList{U("请选择一个银行")});
        EXPECT_EQ(dlg.m_nBank, -1);
        dlg.Radio(1)->setChecked(true);
        return IDOK;
    });
    CSelectBankDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nBank, 1);
    // The column belongs to the position: the second button gives 定期, whatever the bank is called.
    EXPECT_EQ(theApp.m_strLastBankColumn, U("定期"));
    CSelectBankDlg::SetModalHook({});
}

// The journal column of an account name: the cash-book entry's posting and the application's
// lookup (the bank last chosen) give the same column for every kind of name.
TEST_F(BankNamesTest, EntryAndApplicationGiveTheSameJournalColumn)
{
    // 工行 stands at positions 0 and 3 to show that a repeated name resolves to the first. The
    // others contain words such as 定期, but it is the position that gives the column.
    const char* const names[5] = {"工行", "建行定期", "招行卡", "工行", "农行"};
    Start(names);
    CAddIncomeForm form;
    for (int i = 0; i < 5; ++i)
        form.m_bankNames[i] = U(names[i]);
    // Both directions are in use for this kind, so one form can check the paying and the spending
    // column together.
    form.m_nKind = CAddIncomeForm::Both;
    // 债权 and 债务 are columns of their own without being banks. An unknown or empty name falls back
    // to 现金, also with position -1.
    const struct {
        const char* name;
        const char* column;
        int position; // -1: not a bank
    } cases[] = {
        {"工行", "活期", 0},     {"建行定期", "定期", 1}, {"招行卡", "信用卡", 2}, {"农行", "银行2", 4},
        {"债权", "债权", -1},    {"债务", "债务", -1},    {"现金", "现金", -1},    {"无此行", "现金", -1},
        {"", "现金", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 7 is neither a position nor -1, so a lookup that left it unset would be noticed.
        int position = 7;
        EXPECT_EQ(BankColumnOf(U(c.name), theApp.m_strBankName, &position), U(c.column));
        EXPECT_EQ(position, c.position);
        form.m_strPayWay = U(c.name);
        form.m_strSpendWay = U(c.name);
        EXPECT_EQ(form.Entry().payColumn, U(c.column));
        EXPECT_EQ(form.Entry().spendColumn, U(c.column));
        // Set just before the application's lookup, so any change comes from that call. 农行
        // replaces them with its own name and 4; 债权 must leave 之前 and 3 standing.
        theApp.m_strLastBankName = U("之前");
        theApp.m_nLastBankIndex = 3;
        EXPECT_EQ(theApp.GetBankColumn(U(c.name)), U(c.column));
        // only a bank becomes the bank last chosen; a repeated name is the first one's
        EXPECT_EQ(theApp.m_strLastBankName, c.position >= 0 ? U(c.name) : U("之前"));
        EXPECT_EQ(theApp.m_nLastBankIndex, c.position >= 0 ? c.position : 3);
    }
}
