#pragma once
// A catalogue on a fresh account set: the administrator, a bare grid, and helpers that put
// products into 产品.
#include "common/ChoiceGridCtrl.h"
#include "masterdata/CatalogBoxes.h"
#include "support/InsertRow.h"
#include "support/AppFixture.h"
#include "support/Utf8Text.h"

#include <QStringList>
#include <initializer_list>
#include <memory>
#include <utility>

class CatalogFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_nRights = RIGHTS_ADMIN;
        model.SetGrid(&grid);
        model.InitRights(g_nRights);
        model.BuildBaseQuery(g_nRights);
        model.LoadFields();
        model.ReadWidthFile(m_home.File(U("产品列表宽.txt")));
        model.SetUpGrid();
    }

    // Adds a product; returns its code.
    QString Insert(std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        return InsertRowKey(Db(), U("产品"), U("产品编码"), values).toString();
    }
    QString Product(const QString& code, const char* field)
    {
        return Db().QueryValue(U("SELECT ") + U(field) + U(" FROM 产品 WHERE 产品编码=?"), {code.toLongLong()})
            .toString();
    }
    int Count(const char* table)
    {
        return Db().QueryValue(U("SELECT COUNT(*) FROM ") + U(table)).toInt();
    }
    // Lists everything (the root category) in 序号 order.
    void ListAll()
    {
        model.m_strCategory.clear();
        model.OpenList(model.CategoryQuery({}, false, true));
        model.FillGrid();
    }
    // The names shown, top to bottom.
    QStringList Names()
    {
        QStringList names;
        for (int r = 1; r < model.m_nRows; ++r)
            names << model.CellText(r, PF_NAME);
        return names;
    }
    // A second workstation on the same account set.
    std::unique_ptr<CDbConnection> OtherWorkstation()
    {
        auto conn = std::make_unique<CDbConnection>();
        conn->Open(Db().Path());
        return conn;
    }
    int FieldPositionOf(const char* name) { return model.FieldPosition(U(name)); }
    // Edits a cell as the operator would (text, then the end-of-edit notification).
    void EditCell(int row, int field, const QString& text)
    {
        model.SetCellText(row, field, text);
        model.MarkEdited(row, model.m_nFieldCol[field]);
    }

    CChoiceGridCtrl grid;
    CCatalogBoxes model;
};
