#pragma once
// Tests that need a real window system: focus, activation, the events a shown window gets
// from the system and pictures of what it draws. Their suites are named OnScreen… and run as
// the ctest entries labelled "xvfb" (a virtual X server, QT_QPA_PLATFORM=xcb); in the
// offscreen runs they skip themselves.
//
//   TEST_F(OnScreenAttendance, OpensOnAllEmployees) { VENDARON_ON_SCREEN(); … }
#include <QGuiApplication>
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

// The share (0..1) of the pixels of area in image whose colour differs from the area's most
// common colour: about 0 for a blank area, well above it where text or lines are drawn.
double Ink(const QImage& image, const QRect& area);

// Whether the picture shows something drawn in area: more than minShare of its pixels
// differ from its background.
bool ShowsSomething(const QImage& image, const QRect& area, double minShare = 0.005);

// The rectangle of child within the picture of window (as Shot(window) gives it).
QRect AreaOf(const QWidget* window, const QWidget* child);

} // namespace OnScreen
