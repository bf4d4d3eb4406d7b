#pragma once
// The order entry screen "销售": sales bills (销售单), production orders (生产单), decoration
// orders (装修单) and parts orders (配件单). The category tree on the left with the logo
// under it, the product catalogue above the bill lines on the right (for decoration orders
// the door-size grid below the lines), the header fields, settlement boxes and buttons at
// the bottom. The opener sets m_strMode (and m_strEditCode to add goods to an existing
// document) before the modal run.
//
// The rules live in CSalesBill (sales/SalesBill.h), which the screen derives from; the
// screen adds the controls, the splitter bars, the dialogs it opens and the queued line
// card.

#include "common/ResizableDlg.h"
#include "core/WorkBeside.h"
#include "sales/SalesBill.h"

#include <QImage>
#include <QString>

#include <memory>
#include <vector>

class CSplitterBar;
class CTreeCtrlEx;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidgetItem;
struct SPLITTER_NMHDR;

class CSalesDlg : public CResizableDlg, public CSalesBill {
    Q_OBJECT
public:
    enum { IDD = 136 };
    explicit CSalesDlg(QWidget* parent = nullptr);
    ~CSalesDlg() override;

    // The openers run the screen with exec(); it runs OnInitDialog first.
    int exec() override;

    bool OnInitDialog() override;
    void OnOK() override;     // 增加新名称 (the dialog's OK command)
    void OnCancel() override; // 返回: totals, the kind's save, the settings file, close
    void OnTreeSelChanged(QTreeWidgetItem* item);
    void OnEditCategories();
    void OnDoorSizeFocus(int row, int col);
    void OnVertBarMoved(int d);
    void OnHorzBarMoved(int d);
    void OnSize(unsigned nType, int cx, int cy) override;

    // ---- CSalesBill hooks ----------------------------------------------------------------
    void UpdateData(bool saveAndValidate) override;
    void ShowControl(int id, bool show) override;
    void EnableControl(int id, bool enable) override;
    void ShowPicture(const QByteArray& bytes) override;
    void PostLineEditor() override;
    void FocusFind() override;
    void RedrawCatalogue() override;
    void FillCatalogue(const SqlText& query) override;
    int SearchCatalogue(const QString& text) override;
    bool NarrowCatalogue(const QString& text) override;
    void RefillCustomers(const QStringList& names) override;

    QString GetCategoryPath(QTreeWidgetItem* item) const;
    void LoadCategoryTree();

    CTreeCtrlEx* m_tree = nullptr;
    QTreeWidgetItem* m_hTreeRoot = nullptr;
    QComboBox* m_comboCustomer = nullptr;
    CSplitterBar* m_barVert = nullptr;
    CSplitterBar* m_barHorz = nullptr;
    QImage m_picture;
    bool m_bOpened = false; // the opening went through (nothing to save otherwise)

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* Edit(int id) const;
    QCheckBox* Check(int id) const;
    QPushButton* Button(int id) const;
    void PlaceBars();
    QLabel* m_logoFrame = nullptr;
    QTimer* m_fillTimer = nullptr; // fills the catalogue in steps after its first rows
    // The middle-unit notes written beside the window, on a connection of their own, a short
    // unit at a time (stopped between two units, never waited for, when the screen goes).
    void WriteNotesBeside(CSalesCatalogue::NoteWrites writes);
    CWorkBeside m_noteWriters;
};
