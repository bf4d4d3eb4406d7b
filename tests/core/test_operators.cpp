// Operators of the rights screen and the password change.
#include "core/Operators.h"
#include "core/Passwords.h"
#include "core/Rights.h"

#include "LoginFixture.h"

// Adds one helper to the login fixture, which supplies the connection, the home folder and direct
// access to stored fields.
class OperatorsTest : public LoginFixture {
protected:
    // Flattens the operator table to "name:rights" strings in the order List returns them, so a
    // single comparison checks names, rights, order and the number of rows.
    QStringList Names()
    {
        QStringList n;
        for (const auto& r : Operators::List(Conn()))
            n << QStringLiteral("%1:%2").arg(r.name).arg(r.rights);
        return n;
    }
};

TEST_F(OperatorsTest, SeedingOnlyIntoAnEmptyTable)
{
    EXPECT_TRUE(Operators::SeedAdministrator(Conn(), home.Dir()));
    // The table now holds one row, so the second call must return false and add nothing, as the
    // single name below confirms.
    EXPECT_FALSE(Operators::SeedAdministrator(Conn(), home.Dir()));
    EXPECT_EQ(Names(), QStringList{QStringLiteral("管理员:99")});
    const QString stored = Field(QStringLiteral("管理员"), QStringLiteral("密码"));
    EXPECT_TRUE(Passwords::IsHash(stored));
    EXPECT_TRUE(Passwords::Verify(stored, QStringLiteral("907281")));
}

TEST_F(OperatorsTest, AddRenameAndDuplicates)
{
    Operators::SeedAdministrator(Conn(), home.Dir());
    // An empty string means success for Add, Modify, SaveRights and Delete; anything else is the
    // refusal shown to the user.
    EXPECT_EQ(Operators::Add(Conn(), QStringLiteral("张三"), RIGHT_SALES, home.Dir()), QString());
    // Add stores a hash of the same starting password that seeding uses.
    EXPECT_TRUE(Passwords::Verify(Field(QStringLiteral("张三"), QStringLiteral("密码")), QStringLiteral("907281")));
    EXPECT_EQ(Operators::Add(Conn(), QStringLiteral("张三"), 0, home.Dir()), QStringLiteral("张三用户名已存在!"));
    // A name of blanks only counts as empty.
    EXPECT_EQ(Operators::Add(Conn(), QStringLiteral("  "), 0, home.Dir()), QStringLiteral("用户名不能为空!"));
    // An operator's name also becomes part of a file name, as in "张三Config.txt" of the layout
    // tests, so a slash cannot be allowed in it. The wording of this refusal is left open.
    EXPECT_FALSE(Operators::Add(Conn(), QStringLiteral("a/b"), 0, home.Dir()).isEmpty());
    EXPECT_EQ(Operators::Add(Conn(), QStringLiteral("李四"), RIGHT_FINANCE, home.Dir()), QString());

    // Modify takes the present name, the new name and the new rights. The three refusals cover a
    // new name already in use, an empty new name and a present name that does not exist; the list
    // afterwards shows that none of them changed a row.
    EXPECT_EQ(Operators::Modify(Conn(), QStringLiteral("张三"), QStringLiteral("李四"), 4), QStringLiteral("李四用户名已存在!"));
    EXPECT_EQ(Operators::Modify(Conn(), QStringLiteral("张三"), QString(), 4), QStringLiteral("用户名不能为空!"));
    EXPECT_EQ(Operators::Modify(Conn(), QStringLiteral("孙七"), QStringLiteral("孙八"), 4), QStringLiteral("孙七用户名不存在!"));
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("管理员:99"), QStringLiteral("张三:4"), QStringLiteral("李四:4096")}));

    // Name and rights change together and the row keeps its place in the list. The expected 260 is
    // 4 for sales plus 256 for stock.
    EXPECT_EQ(Operators::Modify(Conn(), QStringLiteral("张三"), QStringLiteral("张三丰"), RIGHT_SALES | RIGHT_STOCK), QString());
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("管理员:99"), QStringLiteral("张三丰:260"), QStringLiteral("李四:4096")}));
}

TEST_F(OperatorsTest, LastAdministratorAndCurrentUser)
{
    Operators::SeedAdministrator(Conn(), home.Dir());
    Operators::Add(Conn(), QStringLiteral("张三"), RIGHT_SALES, home.Dir());
    const QString noAdmin = QStringLiteral("必须至少有一人具有管理员权限!");
    // 管理员 is the only administrator, so lowering the rights by either route or deleting the row
    // must fail with the same message. The delete names 张三 as the current user, which keeps the
    // current-user refusal out of play.
    EXPECT_EQ(Operators::SaveRights(Conn(), QStringLiteral("管理员"), RIGHT_SALES), noAdmin);
    EXPECT_EQ(Operators::Modify(Conn(), QStringLiteral("管理员"), QStringLiteral("管理员"), 0), noAdmin);
    EXPECT_EQ(Operators::Delete(Conn(), QStringLiteral("管理员"), QStringLiteral("张三")), noAdmin);
    EXPECT_EQ(Operators::Delete(Conn(), QStringLiteral("张三"), QStringLiteral("张三")), QStringLiteral("不能删除当前用户!"));
    EXPECT_EQ(Operators::Delete(Conn(), QStringLiteral("孙七"), QStringLiteral("管理员")), QStringLiteral("孙七用户名不存在!"));
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("管理员:99"), QStringLiteral("张三:4")}));

    // the 99 collision word is no administrator either
    RightsBoxes b{};
    // 99 is also a plain sum of four bits, 64 + 32 + 2 + 1. SaveRights receives nothing but a
    // number, so this refusal depends on EncodeRights returning a word that differs from
    // RIGHTS_ADMIN for these four boxes.
    b[BoxReceipt] = b[BoxReceiptQuery] = b[BoxStockQuery] = b[BoxProduction] = true;
    EXPECT_EQ(Operators::SaveRights(Conn(), QStringLiteral("管理员"), EncodeRights(b)), noAdmin);

    // The order matters: once 张三 is an administrator, 管理员 can be demoted and then deleted.
    // Demoting first would be refused, as above.
    EXPECT_EQ(Operators::SaveRights(Conn(), QStringLiteral("张三"), RIGHTS_ADMIN), QString());
    EXPECT_EQ(Operators::SaveRights(Conn(), QStringLiteral("管理员"), RIGHT_SALES), QString());
    EXPECT_EQ(Operators::Delete(Conn(), QStringLiteral("管理员"), QStringLiteral("张三")), QString());
    EXPECT_EQ(Names(), QStringList{QStringLiteral("张三:99")});
}

TEST_F(OperatorsTest, ChangePasswordMessages)
{
    AddOperator(QStringLiteral("张三"), Passwords::Hash(QStringLiteral("old")), QStringLiteral("4"));
    // One refused attempt: the three inputs, the message expected and the input field the result
    // must point to.
    struct Case {
        QString oldPw, newPw, confirm, refusal;
        Operators::PasswordField field;
    };
    // Each row breaks one rule. The wrong old passwords come with matching new ones, and the empty
    // new password has an equally empty confirmation, so that the mismatch rule cannot be what
    // refuses it.
    const Case cases[] = {
        {QStringLiteral("bad"), QStringLiteral("n"), QStringLiteral("n"), QStringLiteral("原密码不对!"), Operators::PasswordField::Old},
        {QStringLiteral("729154802"), QStringLiteral("n"), QStringLiteral("n"), QStringLiteral("原密码不对!"), Operators::PasswordField::Old},
        {QStringLiteral("old"), QString(), QString(), QStringLiteral("新密码不能为空!"), Operators::PasswordField::New},
        {QStringLiteral("old"), QStringLiteral("n1"), QStringLiteral("n2"), QStringLiteral("两次输入的新密码不一样!"), Operators::PasswordField::New},
    };
    for (const Case& c : cases) {
        const auto r = Operators::ChangePassword(Conn(), QStringLiteral("张三"), c.oldPw, c.newPw, c.confirm);
        EXPECT_EQ(r.refusal, c.refusal);
        EXPECT_EQ(r.field, c.field);
    }
    // None of the refused attempts may have replaced the stored hash.
    EXPECT_TRUE(Passwords::Verify(Field(QStringLiteral("张三"), QStringLiteral("密码")), QStringLiteral("old")));

    EXPECT_EQ(Operators::ChangePassword(Conn(), QStringLiteral("张三"), QStringLiteral("old"), QStringLiteral("新的"),
                                        QStringLiteral("新的")).refusal,
              QString());
    // Read again from the table, to prove that the change was stored and that the old password
    // stopped working.
    const QString stored = Field(QStringLiteral("张三"), QStringLiteral("密码"));
    EXPECT_TRUE(Passwords::IsHash(stored));
    EXPECT_TRUE(Passwords::Verify(stored, QStringLiteral("新的")));
    EXPECT_FALSE(Passwords::Verify(stored, QStringLiteral("old")));
}

TEST_F(OperatorsTest, NewOperatorStartsOffline)
{
    Operators::SeedAdministrator(Conn(), home.Dir());
    ASSERT_EQ(Operators::Add(Conn(), QStringLiteral("张三"), RIGHT_SALES, home.Dir()), QString());
    // Both ways of creating a row, Add and seeding, must fill this column.
    EXPECT_EQ(Field(QStringLiteral("张三"), QStringLiteral("备注")), QStringLiteral("离线"));
    EXPECT_EQ(Field(QStringLiteral("管理员"), QStringLiteral("备注")), QStringLiteral("离线"));
}

TEST_F(OperatorsTest, SavingRightsOfAMissingNameIsRefused)
{
    Operators::SeedAdministrator(Conn(), home.Dir());
    // An update that matches no row must be reported, not taken for success, and must not create
    // the operator.
    EXPECT_EQ(Operators::SaveRights(Conn(), QStringLiteral("孙七"), RIGHT_SALES), QStringLiteral("孙七用户名不存在!"));
    EXPECT_EQ(Names(), QStringList{QStringLiteral("管理员:99")});
}

TEST_F(OperatorsTest, NamesOutsideGbkAreRefused)
{
    Operators::SeedAdministrator(Conn(), home.Dir());
    // The second name has two characters that GBK can hold and one that it cannot; a single such
    // character is enough for a refusal.
    for (const QString& name : {QStringLiteral("김철수"), QStringLiteral("张三\U0001F600")}) {
        const QString refusal = Operators::Add(Conn(), name, RIGHT_SALES, home.Dir());
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("用户名"))) << refusal.toStdString();
        // Renaming must apply the same check as adding, down to the same message.
        EXPECT_EQ(Operators::Modify(Conn(), QStringLiteral("管理员"), name, RIGHTS_ADMIN), refusal);
    }
    EXPECT_EQ(Names(), QStringList{QStringLiteral("管理员:99")});
}
