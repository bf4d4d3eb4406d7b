#pragma once
// "打印预览": the manufacturing sheet of one line as the operator checks it before printing,
// painted in the dialog's client area in its own pixels and font. 确定 closes it with IDOK
// (the opener then prints), 取消 with IDCANCEL.

#include "common/ModalHook.h"
#include "common/ResizableDlg.h"
#include "production/ManufacturingSheet.h"

#include <QImage>
#include <QString>

#include <array>
#include <functional>

class CGridCtrl;

class CPrintPreviewDlg : public CResizableDlg, public CModalHook<CPrintPreviewDlg> {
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
    // The line's fields when there is no grid (a production plan row).
    LINE_FIELDS m_fields;

    // What the client area shows.
    PREVIEW_PAGE Page() const;
    // The client area painted on an image (tests and the picture of the preview).
    QImage RenderPage() const;
    // Paints the page on a painter with the dialog's font.
    void PaintPage(QPainter& painter) const;

private:
    QWidget* m_page = nullptr;
};
