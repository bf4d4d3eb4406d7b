#include "common/CommandGuard.h"

#include "core/MessageBox.h"
#include "db/DbTypes.h"

#include <new>

QString CommandFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CDbException& e) {
        if (!e.Description().isEmpty())
            return e.Description();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("内存不足，操作没有完成。");
    } catch (...) {
    }
    return QStringLiteral("操作没有完成。");
}

bool RunCommand(const std::function<void()>& work)
{
    std::exception_ptr failure;
    try {
        work();
        return true;
    } catch (...) {
        failure = std::current_exception();
    }
    // shown after the exception has been left: the message box runs a loop of its own
    AfxMessageBox(CommandFailureText(failure), MB_OK | MB_ICONWARNING);
    return false;
}
