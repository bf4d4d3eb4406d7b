/*
 * Shows one job row as a fixed-size modal card and keeps its wage in step with the typing. The
 * opener fills the inherited card members, by Read() and the 合格数 choice, before exec(), which
 * loads them into the edits. From then on each change of a rate or count takes all texts into the
 * members, recomputes the wage and writes the members back. One flag marks that exchange, so that
 * the edits' own change signals do not start another. 确定 takes the texts a last time, and the
 * opener then writes them into its row.
 */
#include "workshop/WorkRecordDlg.h"

#include "common/CommandGuard.h"
#include "common/DlgItem.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

// Dialog units of the card's font (宋体 9 points: 6 × 12 pixels per base unit at 96 dpi).
QRect Dlu(int x, int y, int w, int h)
{
    // Integer arithmetic that drops fractions: a width of 60 units becomes 90 pixels, an x of 51
    // becomes 76 (from 76.5).
    auto px = [](int v) { return v * 6 / 4; };
    auto py = [](int v) { return v * 12 / 8; };
    return {px(x), py(y), px(w), py(h)};
}

struct Place {
    int x, y, w;
};
// The edits' places, in the order of CWorkRecordCard::Fields().
constexpr Place kPlaces[CWorkRecordCard::kFields] = {
    {51, 7, 60},   {163, 7, 60},  {51, 20, 60},  {164, 20, 60}, {51, 33, 60},  {164, 33, 60}, {51, 46, 60},
    {164, 46, 60}, {51, 59, 60},  {164, 59, 60}, {51, 72, 60},  {51, 85, 60},  {164, 85, 60}, {51, 98, 60},
    {164, 98, 60}, {51, 111, 60}, {51, 124, 174}, {51, 137, 174}, {51, 150, 174},
};

} // namespace

CWorkRecordDlg::CWorkRecordDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("工作记录"));
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    setFont(f);
    setFixedSize(Dlu(0, 0, 244, 195).size());

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    SetDlgCtrlID(ok, 1);
    ok->setDefault(true);
    ok->setGeometry(Dlu(63, 174, 50, 14));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    SetDlgCtrlID(cancel, 2);
    // Keeps 确定 the default button even while 取消 has the focus.
    cancel->setAutoDefault(false);
    cancel->setGeometry(Dlu(131, 174, 50, 14));
    ConnectCommand(ok, this, [this] { OnOK(); });
    ConnectCommand(cancel, this, [this] { reject(); });

    for (int i = 0; i < kFields; ++i) {
        const Field& field = Fields()[i];
        const Place p = kPlaces[i];
        auto* edit = new QLineEdit(this);
        SetDlgCtrlID(edit, field.id);
        edit->setGeometry(Dlu(p.x, p.y, p.w, 12));
        edit->setReadOnly(field.readOnly);
        if (field.member == &CWorkRecordCard::m_strWage)
            edit->setAlignment(Qt::AlignRight);
        auto* label = new QLabel(QString::fromUtf8(field.label), this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Edits left of x 100 belong to the left column, whose labels start at 4; the others get
        // labels from 116. The label ends 3 units before its edit: for x 51 it is 51 - 4 - 3 = 44
        // units wide.
        const int lx = p.x < 100 ? 4 : 116;
        label->setGeometry(Dlu(lx, p.y + 1, p.x - lx - 3, 10));
        m_edits[i] = edit;
    }
    // tab order: 确定, 取消, then the edits by id
    QList<QLineEdit*> byId(std::begin(m_edits), std::end(m_edits));
    // Sorts a copy, since m_edits itself must stay in the order of Fields() for the exchange by
    // index.
    std::sort(byId.begin(), byId.end(), [](QLineEdit* a, QLineEdit* b) { return GetDlgCtrlID(a) < GetDlgCtrlID(b); });
    QWidget* prev = cancel;
    setTabOrder(ok, cancel);
    for (QLineEdit* e : byId) {
        setTabOrder(prev, e);
        prev = e;
    }
    // textChanged also fires when the program sets a text, not only on typing; m_bExchanging is
    // what keeps UpdateData() from setting off the calculation.
    for (int i = 0; i < kFields; ++i)
        if (Fields()[i].recalculates)
            connect(m_edits[i], &QLineEdit::textChanged, this, [this] { OnRecalcWage(); });
}

QLineEdit* CWorkRecordDlg::Edit(int id) const
{
    for (QLineEdit* e : m_edits)
        if (GetDlgCtrlID(e) == id)
            return e;
    return nullptr;
}

void CWorkRecordDlg::OnInitDialog()
{
    // Set again here because the constructor runs before a record is read and knows only the fixed
    // read-only fields; an accepted record locks more of them.
    for (int i = 0; i < kFields; ++i)
        m_edits[i]->setReadOnly(!MayChange(Fields()[i]));
    UpdateData(false);
    // Must follow UpdateData(false), as it first takes the edits' texts back into the members;
    // before the loading these would be empty and wipe the record.
    OnRecalcWage();
}

int CWorkRecordDlg::exec()
{
    OnInitDialog();
    // A hook that is set stands in for the modal loop and gets the card already filled.
    if (ModalHookSet())
        return ModalHookSet()(*this);
    return QDialog::exec();
}

void CWorkRecordDlg::UpdateData(bool take)
{
    // Without this flag the first setText() of a recalculating field would take the edits not yet
    // loaded into the members and lose their values.
    m_bExchanging = true;
    for (int i = 0; i < kFields; ++i) {
        QString& member = this->*Fields()[i].member;
        if (take)
            member = m_edits[i]->text();
        else if (m_edits[i]->text() != member) {
            // Only a differing text is set, so the edit being typed in keeps its cursor position
            // during a recalculation.
            m_edits[i]->setText(member);
            m_edits[i]->setCursorPosition(0); // a long text shows its beginning
        }
    }
    m_bExchanging = false;
}

void CWorkRecordDlg::OnRecalcWage()
{
    if (m_bExchanging)
        return;
    UpdateData(true);
    // The qualified name is needed: this class's method hides the card's, and a plain call would
    // call itself without end.
    CWorkRecordCard::OnRecalcWage();
    UpdateData(false);
}

void CWorkRecordDlg::OnOK()
{
    UpdateData(true);
    accept();
}
