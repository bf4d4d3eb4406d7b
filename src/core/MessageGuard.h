#pragma once
// No message box and no question while a unit of work is open (AnyUnitOfWorkOpen): a box
// would hold the database's write lock for as long as it stays on screen. AfxMessageBox
// and AfxAsk refuse such a call: no box, no test hook; the text is kept (TakeRefusedMessages)
// and given to the open-unit handler (the program logs it; the test programs fail the test
// that raised it), and the call returns the answer that changes nothing: No for a Yes/No
// question, Cancel where there is one, OK for a plain message.

#include <QString>
#include <QStringList>

#include <functional>

using OpenUnitHandler = std::function<void(const QString& text)>;
// Installs the handler of a box refused inside a unit of work (empty = log it); returns the
// previous one.
OpenUnitHandler SetOpenUnitHandler(OpenUnitHandler handler);
// The texts refused inside a unit of work on this thread since the last call, oldest first.
QStringList TakeRefusedMessages();
