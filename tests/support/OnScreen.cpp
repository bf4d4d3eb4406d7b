/*
 * Shows windows on a real screen and judges the pixels that come back. A test activates a window,
 * grabs it with Shot, locates a child with AreaOf and measures that rectangle with Ink or
 * ShowsSomething. The waits run the event loop, so painting and window system events go on
 * meanwhile.
 */
#include "support/OnScreen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QScreen>
#include <QTimer>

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
    // Also keeps the division below from meeting an area of zero pixels.
    if (r.isEmpty())
        return 0;
    QHash<QRgb, int> counts;
    // The mask drops alpha, so pixels differing only in opacity count as one colour.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y) & 0xFFFFFF];
    int most = 0;
    for (int n : counts)
        most = std::max(most, n);
    const double all = double(r.width()) * r.height();
    // With 97 white and 3 black pixels this is (100 - 97) / 100 = 0.03, above ShowsSomething's
    // default of 0.005.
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

} // namespace OnScreen
