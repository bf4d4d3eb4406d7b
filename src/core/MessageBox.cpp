#include "core/MessageBox.h"

#include "core/MessageGuard.h"
#include "db/OpenUnits.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QMessageBox>

#include <QStringList>

#include <utility>

namespace {
MessageBoxHook& Hook()
{
    static MessageBoxHook hook;
    return hook;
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
    const unsigned buttons = type & 0xF;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qWarning("%s", qUtf8Printable(text));
        return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDNO : (buttons == MB_OKCANCEL ? IDCANCEL : IDOK);
    }
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QStringLiteral("提示"));
    // the text is shown as it is: a value quoted from a file or a row is never markup
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (buttons) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    default: return IDOK;
    }
}

bool InstallQtTranslations()
{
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
    const QStringList kept = std::exchange(t_afterUnit, {});
    for (const QString& text : kept)
        AfxMessageBox(text, MB_OK);
}
} // namespace

void AfxMessageBoxAfterUnit(const QString& text)
{
    t_afterUnit << text;
    ShowKeptMessages();
}

CMessagesAfterUnit::~CMessagesAfterUnit()
{
    ShowKeptMessages();
}
