#pragma once
// CVendaronView: the home view in the right-hand pane of the main window. Background
// picture, company title with its shadow, the newest chat lines for the operator, the
// online operators (status-bar text, refreshed every 10 s), the twenty colour buttons of
// the open outlook folder, and for the administrator the process layout editor.
//
// The main frame:
//   view->m_pfnOpenScreen = [frame](const QString& caption) { frame->OpenScreen(caption); };
//   connect(view, &CVendaronView::StatusPaneText, …);   // pane 0: names, pane 1: "在线用户"
//   view->OnInitialUpdate();                               // once, after creation
//   on OBE_FOLDERSELECTED(f): view->ShowFolderButtons(f);
//   after 设置字体2: view->SetButtonColours(colour1, colour2);
// The base-data editor: view->SetLayoutMode(-1) when it opens; 查看工序: view->ShowProcessLayout().

#include "core/HomeViewRules.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>

class CColorButton;

class CVendaronView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtonCount = 20;
    static constexpr int kFirstButtonId = 2100;
    static constexpr int kRefreshMs = 10000;

    explicit CVendaronView(QWidget* parent = nullptr);
    ~CVendaronView() override;

    // Company title, process rows, online operators, the 10-second refresh.
    void OnInitialUpdate();

    // Called with the caption of a clicked button (the screen dispatcher).
    std::function<void(const QString& caption)> m_pfnOpenScreen;

    // Gives the buttons the captions of folder f of theApp's caption table; a folder
    // change also ends a shown process layout.
    void ShowFolderButtons(int folder);
    void SetButtonColours(const QColor& normal, const QColor& hover);
    CColorButton* Button(int i) const { return m_buttons[size_t(i)]; }

    int LayoutMode() const { return m_nLayoutMode; }
    void SetLayoutMode(int mode);
    // Reopens the process rows, shows the layout (mode 0) and hides the buttons.
    void ShowProcessLayout();
    const HomeViewRules::CProcessLayout& ProcessLayout() const { return m_layout; }
    int SelectedProcess() const { return m_nSelectedProcess; }

    const QString& OnlineText() const { return m_strOnline; }
    // The 10-second refresh: online operators (not "离线"), repaint, status text.
    void Refresh();
    // Stops and starts the 10-second refresh (while the database is being replaced).
    void StopRefresh();
    void StartRefresh();
    bool IsRefreshing() const { return m_nRefreshTimer != 0; }
    // The chat lines the view shows now (newest first).
    QVector<HomeViewRules::ChatLine> ChatLines() const;
    const QImage& Background() const { return m_picBackground; }

signals:
    void StatusPaneText(int pane, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void CreateButtons();
    // Sizes the buttons to their captions and icons and places them in rows.
    void LayoutButtons();
    void ApplyPointer(const QPoint& pos);
    // A database error while drawing or refreshing is shown once, not on every repaint.
    void ReportDbError(const QString& text);

    std::array<CColorButton*, kButtonCount> m_buttons{};
    QString m_strOnline;
    int m_nLayoutMode = HomeViewRules::ModeNone;
    int m_nSelectedProcess = 0;
    QPoint m_ptLast;
    HomeViewRules::CProcessLayout m_layout;
    QVector<HomeViewRules::ChatLine> m_chatLines; // as last read; drawn while a job holds the connection
    QImage m_picBackground;
    int m_nRefreshTimer = 0;
    QString m_strLastDbError;
};
