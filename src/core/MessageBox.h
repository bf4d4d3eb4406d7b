#pragma once
// Every message box of the program goes through AfxMessageBox: caption "提示", the
// text (always plain text: markup in it is shown as written, never rendered), and the
// buttons asked for. Tests install a hook that records the texts and
// answers instead of showing a window. The window itself is common's
// (common/MessageBoxWindow.h, installed by the program at start): without it a message is
// logged and answered with the answer that changes nothing.

#include <QString>
#include <functional>

enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

int AfxMessageBox(const QString& text, unsigned type = MB_OK);
// A Yes/No question (caption "提示"); true only when the answer is Yes.
bool AfxAsk(const QString& text, unsigned icon = MB_ICONINFORMATION);

using MessageBoxHook = std::function<int(const QString& text, unsigned type)>;
// Installs a hook (empty = show real boxes again); returns the previous one.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
// Installs what shows a box when no hook is installed (empty = none: the text is logged and
// the answer is the one that changes nothing); returns the previous one.
MessageBoxHook SetMessageBoxWindow(MessageBoxHook window);

// Loads Qt's own Chinese texts (standard buttons, font, colour and file dialogs) into the
// application; false when the translation file is not installed (texts stay English).
bool InstallQtTranslations();

// A message raised while a unit of work is open waits until the unit has ended: it is kept
// and shown when the CMessagesAfterUnit declared before the unit ends (shown at once when
// no unit is open).
void AfxMessageBoxAfterUnit(const QString& text);
class CMessagesAfterUnit {
public:
    CMessagesAfterUnit() = default;
    CMessagesAfterUnit(const CMessagesAfterUnit&) = delete;
    CMessagesAfterUnit& operator=(const CMessagesAfterUnit&) = delete;
    ~CMessagesAfterUnit();
};
