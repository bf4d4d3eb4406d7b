#pragma once
// The one drawing interface of the printed forms (manufacturing sheets, certificate, cutting
// list, flow cards, vouchers, the sheet preview). Coordinates are device units of the
// surface; a text is placed by the top of its line (not its baseline); font heights are
// pixel heights, 0 meaning the device's default (12 points).
//
// Three surfaces: CPainterSurface draws with a QPainter on a printer, a PDF writer, an image
// or a widget; CRecordingSurface keeps what was drawn (for layout checks) and measures a
// text as its GBK bytes times half the font height, so positions come out exact;
// CExtentSurface draws nothing and tells the rectangle a form's pages cover on a device.

#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

class IGridPrintSource;
class QPainter;

enum class FormFont { Head, Body, Small };

class CFormSurface {
public:
    virtual ~CFormSurface() = default;

    // The three fonts of a form: head (bold), body and small (height 20).
    void SetFontHeights(int head, int body);
    void Select(FormFont font) { m_font = font; }
    FormFont Selected() const { return m_font; }
    int FontHeight(FormFont font) const;

    virtual void Text(int x, int y, const QString& text) = 0;
    virtual void Line(int x1, int y1, int x2, int y2) = 0;
    virtual void Rectangle(const QRect& r) = 0;
    // The picture stretched into the rectangle.
    virtual void Image(const QRect& r, const QImage& image) = 0;
    // Width and height of a text in the selected font.
    virtual QSize TextExtent(const QString& text) const = 0;
    // Horizontal resolution in dots per inch.
    virtual int Dpi() const = 0;
    // Closes the page; drawing after it goes on a new page.
    virtual void EndPage() = 0;
    // One page of a grid through the grid page renderer (title, headings, rows first..end-1).
    virtual void GridPage(const IGridPrintSource* grid, int firstRow, int endRow, const QString& title, int left, int top) = 0;

    // The default height of a font of height 0.
    static int DefaultHeight(int dpi) { return dpi * 12 / 72; }

protected:
    int m_head = 0, m_body = 0;
    FormFont m_font = FormFont::Body;
};

class CPainterSurface : public CFormSurface {
public:
    // dpi 0: the painter's device resolution.
    explicit CPainterSurface(QPainter& painter, int dpi = 0);
    // The widget's own font for every text (the preview paints with the dialog's font).
    void UseFixedFont(const QFont& font);
    // Every page drawn at this scale (a form wider than the page, shrunk to fit it).
    void SetScale(double scale);

    void Text(int x, int y, const QString& text) override;
    void Line(int x1, int y1, int x2, int y2) override;
    void Rectangle(const QRect& r) override;
    void Image(const QRect& r, const QImage& image) override;
    QSize TextExtent(const QString& text) const override;
    int Dpi() const override { return m_dpi; }
    void EndPage() override;
    void GridPage(const IGridPrintSource* grid, int firstRow, int endRow, const QString& title, int left, int top) override;

private:
    QFont Font() const;
    void StartPendingPage();

    QPainter& m_painter;
    int m_dpi;
    double m_scale = 1;
    bool m_bPending = false;
    bool m_bFixed = false;
    QFont m_fixed;
};

class CRecordingSurface : public CFormSurface {
public:
    enum Kind { KText, KLine, KRect, KImage, KGrid };
    struct Item {
        Kind kind = KText;
        int page = 0;
        int x = 0, y = 0, x2 = 0, y2 = 0;
        QString text;
        FormFont font = FormFont::Body;
    };

    explicit CRecordingSurface(int dpi = 180) : m_dpi(dpi) {}

    void Text(int x, int y, const QString& text) override;
    void Line(int x1, int y1, int x2, int y2) override;
    void Rectangle(const QRect& r) override;
    void Image(const QRect& r, const QImage& image) override;
    QSize TextExtent(const QString& text) const override;
    int Dpi() const override { return m_dpi; }
    void EndPage() override { ++m_nPage; }
    void GridPage(const IGridPrintSource* grid, int firstRow, int endRow, const QString& title, int left, int top) override;

    const QVector<Item>& Items() const { return m_items; }
    int PagesEnded() const { return m_nPage; }
    // The first text item equal to (or, with prefix, starting with) text; null when none.
    const Item* Find(const QString& text, bool prefix = false) const;
    QStringList Texts() const;
    bool HasLine(int x1, int y1, int x2, int y2) const;

private:
    int m_dpi;
    int m_nPage = 0;
    QVector<Item> m_items;
};

class QPaintDevice;

class CExtentSurface : public CFormSurface {
public:
    // Texts measured in the print fonts on device; dpi 0: the device's resolution.
    explicit CExtentSurface(QPaintDevice* device, int dpi = 0);

    void Text(int x, int y, const QString& text) override;
    void Line(int x1, int y1, int x2, int y2) override;
    void Rectangle(const QRect& r) override;
    void Image(const QRect& r, const QImage& image) override;
    QSize TextExtent(const QString& text) const override;
    int Dpi() const override { return m_dpi; }
    void EndPage() override {}
    void GridPage(const IGridPrintSource* grid, int firstRow, int endRow, const QString& title, int left, int top) override;

    // What every page drawn so far covers (each page counted from its own top).
    QRect Extent() const { return m_extent; }

private:
    QPaintDevice* m_pDevice;
    int m_dpi;
    QRect m_extent;
};
