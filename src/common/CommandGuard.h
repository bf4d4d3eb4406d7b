#pragma once
// Every command of a screen runs through RunCommand: a database failure (a list's read that
// failed, a connection dropped, a refused text) or any other exception thrown by the command
// is shown in Chinese and the screen stays as it was; no exception leaves the command's slot
// into the event loop (through which it would unwind a dialog's own loop under it).
//
//   ConnectCommand(Button(1019), this, [this] { OnPrint(); });
//   ConnectCommand(m_box, this, &CMyDlg::OnBox);             // a slot with or without `bool checked`
//
// ConnectCommand connects a button's clicked signal through RunCommand; Guarded(owner, f) is
// the slot of any other command's signal (a menu's action) run through it.

#include <QAbstractButton>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

// Runs work; a failure is shown (CommandFailureText) and false returned.
bool RunCommand(const std::function<void()>& work);
// The Chinese text of a command's failure: a database failure's own description, else what
// the program says of it (never an engine's or the library's raw text).
QString CommandFailureText(const std::exception_ptr& failure);

namespace CommandGuardDetail {
template <class Owner, class F>
void Invoke(Owner* owner, F& f, bool checked)
{
    if constexpr (std::is_member_function_pointer_v<F>) {
        if constexpr (std::is_invocable_v<F, Owner*, bool>)
            (owner->*f)(checked);
        else
            (owner->*f)();
    } else if constexpr (std::is_invocable_v<F&, bool>) {
        f(checked);
    } else {
        f();
    }
}
} // namespace CommandGuardDetail

template <class Button, class Owner, class F>
QMetaObject::Connection ConnectCommand(Button* button, Owner* owner, F f)
{
    static_assert(std::is_base_of_v<QAbstractButton, Button>);
    return QObject::connect(button, &QAbstractButton::clicked, owner, [owner, f = std::move(f)](bool checked) mutable {
        RunCommand([&] { CommandGuardDetail::Invoke(owner, f, checked); });
    });
}

template <class Owner, class F>
auto Guarded(Owner* owner, F f)
{
    return [owner, f = std::move(f)](bool checked = false) mutable {
        RunCommand([&] { CommandGuardDetail::Invoke(owner, f, checked); });
    };
}
