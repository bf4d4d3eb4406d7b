/*
 * Routes each message to the first taker available: the refusal path while a unit of work is open,
 * then the installed hook, then the installed window, then the log. The three handlers are
 * process-wide, while the refused texts and the messages waiting for a unit's end are kept per
 * thread. Waiting messages go back through AfxMessageBox once no unit is open.
 */
#include "core/MessageBox.h"

#include "core/MessageGuard.h"
#include "db/OpenUnits.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <QStringList>

#include <utility>

namespace {
MessageBoxHook& Hook()
{
    // A static inside the function is built on first use, so a hook can be installed even during
    // static initialisation.
    static MessageBoxHook hook;
    return hook;
}
MessageBoxHook& Window()
{
    static MessageBoxHook window;
    return window;
}
OpenUnitHandler& UnitHandler()
{
    static OpenUnitHandler handler;
    return handler;
}

thread_local QStringList t_refused;

// The answer of a refused call: the one that changes nothing.
int SafeAnswer(unsigned type)
{
    // The low four bits choose the buttons and the icon sits above them: MB_YESNO | MB_ICONWARNING
    // is 0x34, and masking leaves 4, MB_YESNO.
    switch (type & 0xF) {
    case MB_YESNO: return IDNO;
    case MB_YESNOCANCEL:
    case MB_OKCANCEL: return IDCANCEL;
    default: return IDOK;
    }
}

} // namespace

OpenUnitHandler SetOpenUnitHandler(OpenUnitHandler handler)
{
    OpenUnitHandler old = std::move(UnitHandler());
    UnitHandler() = std::move(handler);
    return old;
}

QStringList TakeRefusedMessages()
{
    return std::exchange(t_refused, {});
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    MessageBoxHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

int AfxMessageBox(const QString& text, unsigned type)
{
    if (AnyUnitOfWorkOpen()) {
        // Only the newest 32 texts are kept, so a thread that never calls TakeRefusedMessages does
        // not grow the list without end.
        constexpr int kKept = 32;
        if (t_refused.size() >= kKept)
            t_refused.removeFirst();
        t_refused << text;
        if (UnitHandler())
            UnitHandler()(text);
        else
            qWarning("message refused inside a unit of work: %s", qUtf8Printable(text));
        return SafeAnswer(type);
    }
    if (Hook())
        return Hook()(text, type);
    if (Window())
        return Window()(text, type);
    qWarning("%s", qUtf8Printable(text));
    const unsigned buttons = type & 0xF;
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDNO : (buttons == MB_OKCANCEL ? IDCANCEL : IDOK);
}

MessageBoxHook SetMessageBoxWindow(MessageBoxHook window)
{
    MessageBoxHook old = std::move(Window());
    Window() = std::move(window);
    return old;
}

bool InstallQtTranslations()
{
    // Set only after a successful load, so a failed or too early call can be repeated, while later
    // calls do not install a second translator.
    static QTranslator* installed = nullptr;
    if (installed)
        return true;
    if (!QCoreApplication::instance())
        return false;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

bool AfxAsk(const QString& text, unsigned icon)
{
    return AfxMessageBox(text, MB_YESNO | icon) == IDYES;
}

namespace {
thread_local QStringList t_afterUnit;

void ShowKeptMessages()
{
    if (AnyUnitOfWorkOpen())
        return;
    // The list is emptied before the first box shows: a message raised while a box is open then
    // finds only new texts and shows none twice.
    const QStringList kept = std::exchange(t_afterUnit, {});
    for (const QString& text : kept)
        AfxMessageBox(text, MB_OK);
}
} // namespace

void AfxMessageBoxAfterUnit(const QString& text)
{
    // Appended before showing, so texts already waiting come out first, in the order they were
    // raised.
    t_afterUnit << text;
    ShowKeptMessages();
}

CMessagesAfterUnit::~CMessagesAfterUnit()
{
    // Locals are destroyed in reverse order, so this object must be declared before the unit to
    // run after it. If an outer unit is still open, the texts stay for a later call.
    ShowKeptMessages();
}
