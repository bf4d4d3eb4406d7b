// A command whose work throws: its failure is shown in Chinese and nothing leaves the button's
// slot; a command that works shows nothing.
#include "common/CommandGuard.h"
#include "db/DbTypes.h"
#include "support/AppFixture.h"

#include <QCheckBox>
#include <QPushButton>

#include <new>
#include <stdexcept>

namespace {

// Lets commands fail inside button slots and checks which message the user gets. ConnectCommand
// ties work to a button's click and Guarded wraps a callable directly; both catch what the work
// throws and turn it into a message, which the fixture collects in m_messages.
class CommandGuardTest : public AppFixture {};

struct FailureCase {
    const char* name;
    std::function<void()> work;
    const char* told; // nullptr: nothing is told
};

} // namespace

TEST_F(CommandGuardTest, APressedCommandsFailureIsToldAndLeavesNoSlot)
{
    // A database exception's own text is shown as it is, since it is written for the user; the
    // library's English text is replaced by a general sentence.
    const FailureCase cases[] = {
        {"works", [] {}, nullptr},
        {"database", [] { throw CDbException(QStringLiteral("文本中有空字符(NUL)，不能保存：规格")); },
         "文本中有空字符(NUL)，不能保存：规格"},
        {"memory", [] { throw std::bad_alloc(); }, "内存不足，操作没有完成。"},
        {"library", [] { throw std::runtime_error("vector::_M_range_check"); }, "操作没有完成。"},
    };
    for (const FailureCase& c : cases) {
        QWidget owner;
        auto* button = new QPushButton(QStringLiteral("打印"), &owner);
        int ran = 0;
        ConnectCommand(button, &owner, [&] {
            ++ran;
            c.work();
        });
        // The list is shared by all cases, so it is emptied before each click.
        m_messages.clear();
        EXPECT_NO_THROW(button->click()) << c.name;
        EXPECT_EQ(ran, 1) << c.name;
        EXPECT_EQ(m_messages, c.told ? QStringList{QString::fromUtf8(c.told)} : QStringList()) << c.name;
    }
}

TEST_F(CommandGuardTest, ASlotTakesTheCheckedStateWhenItAsksForIt)
{
    QWidget owner;
    auto* box = new QCheckBox(QStringLiteral("精确分类"), &owner);
    bool seen = false;
    ConnectCommand(box, &owner, [&](bool checked) { seen = checked; });
    // The click checks an unchecked box, so the slot receives true.
    box->click();
    EXPECT_TRUE(seen);
    m_messages.clear();
    // This work takes no argument, yet the wrapped slot can still be called with the checked
    // state.
    auto slot = Guarded(&owner, [] { throw CDbException(QStringLiteral("列表没有读完。")); });
    EXPECT_NO_THROW(slot(false));
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("列表没有读完。")});
}
