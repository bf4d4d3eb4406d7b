#pragma once
// The screens a test opens in another folder (common/ScreenOpeners): a scope that keeps the
// registered entries and puts them back when it ends, so a test can register its own
// stand-ins (or the application's real screens) without leaking them into the next test.
//
//   ScreenOpenerScope openers;
//   openers->openTradeHistory = [&](QWidget*, int code) { opened = code; };

#include "common/ScreenOpeners.h"

class ScreenOpenerScope {
public:
    ScreenOpenerScope() : m_saved(ScreenOpeners::Registered()) {}
    ~ScreenOpenerScope() { ScreenOpeners::Registered() = m_saved; }
    ScreenOpenerScope(const ScreenOpenerScope&) = delete;
    ScreenOpenerScope& operator=(const ScreenOpenerScope&) = delete;

    ScreenOpeners::Entries* operator->() { return &ScreenOpeners::Registered(); }
    ScreenOpeners::Entries& operator*() { return ScreenOpeners::Registered(); }

private:
    ScreenOpeners::Entries m_saved;
};
