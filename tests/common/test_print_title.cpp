// The company part of the printed titles, the one rule of every printed bill and list.
#include "common/PrintTitle.h"

#include <gtest/gtest.h>

TEST(PrintTitle, DropsTheSystemNameAfterTheCompany)
{
    const struct {
        const char *info, *title;
    } cases[] = {
        {"木作进销存管理系统", "木作"},
        {"木作生产管理系统", "木作"},
        {"某家具进销存管理系统", "某家具"},
        {"XX家具公司进销存系统", "XX家具公司"},
        {"管理系统木作", "管理系统木作"}, // a line that starts with it keeps it
        {"生产管理系统", "生产管理系统"}, // whole, the shorter name inside it included
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompanyTitle(QString::fromUtf8(c.info)), QString::fromUtf8(c.title)) << c.info;
}
