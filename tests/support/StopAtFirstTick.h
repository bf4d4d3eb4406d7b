#pragma once
// Tests of jobs beside the window: runs a command and presses its job window's close box
// (停止) at the window's first tick; the ticks seen (0: no job window showed).

#include "common/JobWindow.h"

#include <functional>

inline int RunStoppedAtFirstTick(const std::function<void()>& command)
{
    int ticks = 0;
    CJobDlg::SetTickHook([&](CJobDlg& dlg) {
        if (ticks++ == 0)
            dlg.close(); // the close box: 停止
    });
    command();
    CJobDlg::SetTickHook({});
    return ticks;
}
