#pragma once
// The sales entry on a fresh account set: the administrator, no waiting, helpers that put
// products and warehouses in place and open a bill of a kind on bare grids.
#include "common/ChoiceGridCtrl.h"
#include "core/LoginService.h"
#include "sales/BillFields.h"
#include "sales/SalesBill.h"
#include "support/InsertRow.h"
#include "support/AppFixture.h"
#include "support/Utf8Text.h"

#include <QStringList>
#include <initializer_list>
#include <memory>
#include <utility>

// A bill on bare grids, opened through the same steps as the screen.
struct BareBill : CSalesBill {
    CChoiceGridCtrl catalogue, bill, door;
    BareBill()
    {
        m_gridCatalogue = &catalogue;
        m_gridBill = &bill;
        m_gridDoorSize = &door;
    }
};

class SalesFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_nRights = RIGHTS_ADMIN;
        theApp.m_strUser = U("张三");
        m_trading = theApp.m_bTradingEdition;
        CSalesBill::s_nFirstWaitMs = 0;
        CSalesBill::s_bProductPicture = false;
    }
    void TearDown() override
    {
        theApp.m_bTradingEdition = m_trading;
        AppFixture::TearDown();
    }

    // Adds a product; returns its code.
    QString Insert(std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        return InsertRowKey(Db(), U("产品"), U("产品编码"), values).toString();
    }
    // Loaded warehouses (code, name), also in table 仓库.
    void Warehouses(std::initializer_list<std::pair<const char*, const char*>> list)
    {
        g_nWarehouseCount = 0;
        for (const auto& [code, name] : list) {
            Db().Execute(U("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES (?, ?)"), {U(code), U(name)});
            g_strWarehouseCode[g_nWarehouseCount] = U(code);
            g_strWarehouseName[g_nWarehouseCount] = U(name);
            ++g_nWarehouseCount;
        }
    }
    int Count(const QString& sql, const QVariantList& params = {})
    {
        return Db().QueryValue(sql, params).toInt();
    }
    // Opens a bill of the kind as the screen does; false when it was refused.
    bool Open(BareBill& b, const char* mode, const QString& editCode = {})
    {
        b.m_strMode = U(mode);
        b.m_strEditCode = editCode;
        if (!b.CheckRightsAndWarehouses(g_nRights))
            return false;
        b.OpenCatalogue();
        b.PrepareHeader();
        b.PrepareBillGrid();
        b.FillChoiceLists();
        if (b.IsDecoration())
            b.AddDecorationFirstLine();
        b.PrepareDefaults();
        return true;
    }
    // The catalogue row of a product name (0 when not listed).
    static int CatRow(BareBill& b, const char* name)
    {
        for (int r = 1; r < b.m_cat.m_nRows; ++r)
            if (b.m_cat.CellText(r, PF_NAME) == U(name))
                return r;
        return 0;
    }
    // Picks a product as the operator's click does.
    static void Pick(BareBill& b, const char* name)
    {
        const int r = CatRow(b, name);
        ASSERT_GT(r, 0) << name;
        b.PickCatalogueRow(r);
    }

    int m_trading = 1;
};
