#include "RegisterListForm.h"

RegisterListForm::RegisterListForm(const List& list, QWidget* parent)
    : ReportForm(list.name, list.caption, list.layout, parent), m_list(list)
{
    addPrintButton("cmdprint", QStringLiteral("打印(&P)"));
    addPreviewButton("cmdview", QStringLiteral("预揽(&V)"));
    addButton("cmdsetp", QStringLiteral("设置打印机"));
    addButton("cmdHELP", QStringLiteral("帮助(&H)"));
    addCloseButton("cmdEXIT", QStringLiteral("退出(&X)"));
    setPlacement(Placement::TopLeftOnActivate);
}

void RegisterListForm::load()
{
    // Its size as designed, before anything is told: the sheet's title, head
    // and rows in view whatever the list holds (the work area may give less).
    placeAt(0, 0); // where each activation puts it: the size is not cut to another place
    setClientSizeTwips(11500, 7000);
    setSourceTable(m_list.table);
    if (fill(m_list.query, {}, m_list.emptyMessage) == 0) return;
    setUnitAndDate(QStringLiteral("Item17"), QStringLiteral("Item18"), QStringLiteral("单位："), QStringLiteral("打印日期："));
}
