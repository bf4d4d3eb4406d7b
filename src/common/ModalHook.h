#pragma once
// The test hook of a dialog's modal loop. A dialog D derives from CModalHook<D>: tests set a
// hook with D::SetModalHook, and D's DoModal calls it (after OnInitDialog) in place of the
// modal loop; its answer is the dialog's. One hook per dialog class.
//
//   class CMyDlg : public CResizableDlg, public CModalHook<CMyDlg> { … };
//   int CMyDlg::DoModal() { return RunOkModal(*this, m_bOk); }
//   // a test:
//   auto old = CMyDlg::SetModalHook([](CMyDlg& dlg) { …; return int(IDOK); });

#include "core/MessageBox.h"

#include <functional>
#include <utility>

template <class D>
class CModalHook {
public:
    using ModalHook = std::function<int(D& dlg)>;
    // Sets the hook (an empty one: the modal loop runs); returns the one set before.
    static ModalHook SetModalHook(ModalHook hook)
    {
        ModalHook old = std::move(Slot());
        Slot() = std::move(hook);
        return old;
    }

protected:
    // The hook set, or an empty one.
    static const ModalHook& ModalHookSet() { return Slot(); }
    // The modal loop of a dialog whose answer is its ok flag (set by its OnOK): the flag
    // cleared and the dialog readied, then the hook (whose IDOK presses OK) or the loop.
    // IDOK when ok, else IDCANCEL.
    static int RunOkModal(D& dlg, bool& ok)
    {
        ok = false;
        dlg.OnInitDialog();
        if (const ModalHook& hook = Slot()) {
            if (hook(dlg) == IDOK)
                dlg.OnOK();
        } else {
            dlg.exec();
        }
        return ok ? IDOK : IDCANCEL;
    }

private:
    static ModalHook& Slot()
    {
        static ModalHook hook;
        return hook;
    }
};
