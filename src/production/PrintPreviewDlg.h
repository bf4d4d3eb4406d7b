#pragma once
// "打印预览": the manufacturing sheet of one order line on the screen, at the screen's
// resolution. 打印 closes it with IDOK (the opener then prints), 关闭 with IDCANCEL.

#include "common/ResizableDlg.h"

#include <QImage>
#include <QString>

#include <array>
#include <functional>

class CGridCtrl;
class QLabel;

class CPrintPreviewDlg : public CResizableDlg {
    Q_OBJECT
public:
    enum { IDD = 177 };
    explicit CPrintPreviewDlg(QWidget* pParent = nullptr);

    bool OnInitDialog() override;
    int DoModal();

    CGridCtrl* m_pGrid = nullptr;
    int m_nRow = 1;
    QString m_strCustomer;
    QString m_strNoSuffix;
    std::array<int, 39> m_nColumnMap{};
    bool m_bTwoLines = false;
    QString m_strTitle;

    // The sheet as shown (for tests and the picture of the preview).
    QImage RenderPage() const;

    // Tests answer the preview through a hook (IDOK or IDCANCEL).
    using ModalHook = std::function<int(CPrintPreviewDlg& dlg)>;
    static ModalHook SetModalHook(ModalHook hook);

private:
    QLabel* m_page = nullptr;
};
