#include "support/OnScreen.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace OnScreen {

void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool ShowAndActivate(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (window->isActiveWindow() && window->isVisible())
            break;
        Wait(20);
    }
    Wait(200); // the first paint and the events that follow the activation
    return window->isActiveWindow();
}

QImage Shot(const QWidget* widget)
{
    const QWidget* window = widget->window();
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    return screen->grabWindow(0, at.x(), at.y(), widget->width(), widget->height()).toImage();
}

double Ink(const QImage& image, const QRect& area)
{
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty())
        return 0;
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y) & 0xFFFFFF];
    int most = 0;
    for (int n : counts)
        most = std::max(most, n);
    const double all = double(r.width()) * r.height();
    return (all - most) / all;
}

bool ShowsSomething(const QImage& image, const QRect& area, double minShare)
{
    return Ink(image, area) > minShare;
}

QRect AreaOf(const QWidget* window, const QWidget* child)
{
    return QRect(child->mapTo(window, QPoint(0, 0)), child->size());
}

bool ShowsItsLists(const QImage& picture, const QWidget* window)
{
    int lists = 0;
    for (const QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        if (!view->isVisibleTo(window) || !view->model() || view->model()->rowCount(view->rootIndex()) == 0)
            continue;
        // the rows drawn, not the empty space below them
        const QAbstractItemModel* model = view->model();
        QRect rows;
        for (int r = 0; r < std::min(model->rowCount(view->rootIndex()), 50); ++r)
            rows |= view->visualRect(model->index(r, 0, view->rootIndex()));
        rows = rows.isEmpty() ? view->viewport()->rect() : QRect(0, rows.top(), view->viewport()->width(), rows.height());
        rows = rows.intersected(view->viewport()->rect());
        const QRect area = QRect(view->viewport()->mapTo(window, rows.topLeft()), rows.size()).intersected(picture.rect());
        if (area.isEmpty())
            continue;
        ++lists;
        if (!ShowsSomething(picture, area))
            return false;
    }
    return lists > 0;
}

bool ShowsItsTexts(const QImage& picture, const QWidget* window)
{
    int texts = 0;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window))
            continue;
        bool hasText = false;
        if (const auto* label = qobject_cast<const QLabel*>(w))
            hasText = !label->text().trimmed().isEmpty();
        else if (const auto* edit = qobject_cast<const QLineEdit*>(w))
            hasText = !edit->text().trimmed().isEmpty() && edit->echoMode() == QLineEdit::Normal;
        else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w))
            hasText = !plain->toPlainText().trimmed().isEmpty();
        else if (const auto* rich = qobject_cast<const QTextEdit*>(w))
            hasText = !rich->toPlainText().trimmed().isEmpty();
        if (!hasText)
            continue;
        const QRect inside = QRect(w->mapTo(window, w->contentsRect().topLeft()), w->contentsRect().size());
        const QRect area = inside.adjusted(3, 3, -3, -3).intersected(picture.rect()); // within any frame
        if (area.isEmpty())
            continue;
        ++texts;
        if (!ShowsSomething(picture, area))
            return false;
    }
    return texts > 0;
}

void Click(QWidget* widget, const QPoint& point)
{
    const QPointF local(point), global(widget->mapToGlobal(point));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
    QApplication::processEvents();
}

double ShareOf(const QImage& image, const QRect& area, const QColor& colour)
{
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty())
        return 0;
    const QRgb wanted = colour.rgb() & 0xFFFFFF;
    qint64 n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == wanted;
    return double(n) / (double(r.width()) * r.height());
}

} // namespace OnScreen
