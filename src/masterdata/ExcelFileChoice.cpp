/*
 * Picks a workbook path through Qt's file dialogs, or through an installed hook, which then
 * replaces the dialog altogether.
 */
#include "masterdata/ExcelFileChoice.h"

#include "core/VendaronApp.h"

#include <QFileDialog>

namespace ExcelFileChoice {

namespace {

// Shared by Choose() and SetHook(); it starts empty, so the dialogs are used.
Hook& TheHook()
{
    static Hook hook;
    return hook;
}

} // namespace

QString Folder()
{
    return theApp.m_strDataDir;
}

QString Choose(QWidget* parent, bool save, const QString& title, const QString& name, const QString& filter)
{
    const QString proposed = Folder() + (save ? name : QString());
    if (TheHook())
        return TheHook()(save, proposed);
    return save ? QFileDialog::getSaveFileName(parent, title, proposed, filter)
                : QFileDialog::getOpenFileName(parent, title, proposed, filter);
}

// Returns the previous hook so that the caller can put it back.
Hook SetHook(Hook hook)
{
    Hook old = std::move(TheHook());
    TheHook() = std::move(hook);
    return old;
}

} // namespace ExcelFileChoice
