#pragma once
// Tests that need a real window system: focus, activation, the events a shown window gets
// from the system and pictures of what it draws. Their suites are named OnScreen… and run as
// the ctest entries labelled "xvfb" (a virtual X server, QT_QPA_PLATFORM=xcb); in the
// offscreen runs they skip themselves.
//
//   TEST_F(OnScreenAttendance, OpensOnAllEmployees) { VENDARON_ON_SCREEN(); … }
#include <QGuiApplication>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <gtest/gtest.h>

#define VENDARON_ON_SCREEN()                                                                                      \
    do {                                                                                                          \
        if (QGuiApplication::platformName() != QLatin1String("xcb"))                                             \
            GTEST_SKIP() << "needs a real window system: runs in the ctest entries labelled xvfb";                \
    } while (0)

namespace OnScreen {

// Shows the window, makes it the active one and lets the window system's events arrive
// (at most a few seconds). False when the window never became active.
bool ShowAndActivate(QWidget* window);

// Runs the event loop for ms milliseconds.
void Wait(int ms);

// What the window system shows of widget now (a grab of the screen, not a rendering of the
// widget by itself: a window that does not paint shows as blank here).
QImage Shot(const QWidget* widget);

// Whether picture (of window, as Shot(window) or window->grab() gives it) shows the rows of
// the window's lists: it has at least one visible list (table, tree or list view) with rows,
// and the rows area of every such list shows something drawn. A window whose lists were never
// filled or never painted fails.
bool ShowsItsLists(const QImage& picture, const QWidget* window);

// Whether picture (of window) shows the texts of the window's boxes: it has at least one
// visible label, line edit or text box with a text, and the text area of every such box shows
// something drawn.
bool ShowsItsTexts(const QImage& picture, const QWidget* window);

// A click of the left mouse button at point of widget, as the window system sends it (a
// press, then a release).
void Click(QWidget* widget, const QPoint& point);

// The share (0..1) of the pixels of area in image whose colour differs from the area's most
// common colour: about 0 for a blank area, well above it where text or lines are drawn.
double Ink(const QImage& image, const QRect& area);

// Whether the picture shows something drawn in area: more than minShare of its pixels
// differ from its background.
bool ShowsSomething(const QImage& image, const QRect& area, double minShare = 0.005);

// The rectangle of child within the picture of window (as Shot(window) gives it).
QRect AreaOf(const QWidget* window, const QWidget* child);

// Whether picture (of window, as Shot(window) or window->grab() gives it) shows the rows of
// the window's lists: it has at least one visible list (table, tree or list view) with rows,
// and the rows area of every such list shows something drawn. A window whose lists were never
// filled or never painted fails.
bool ShowsItsLists(const QImage& picture, const QWidget* window);

// Whether picture (of window) shows the texts of the window's boxes: it has at least one
// visible label, line edit or text box with a text, and the text area of every such box shows
// something drawn.
bool ShowsItsTexts(const QImage& picture, const QWidget* window);

// A click of the left mouse button at point of widget, as the window system sends it (a
// press, then a release).
void Click(QWidget* widget, const QPoint& point);

// The share (0..1) of the pixels of area in image that have exactly colour (a highlight, a
// filled box).
double ShareOf(const QImage& image, const QRect& area, const QColor& colour);

} // namespace OnScreen
