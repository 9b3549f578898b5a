/*
 * The constructor only hands its base class the form's name, title, layout, table, list source and
 * the text for an empty list.
 */
#include "frmZXYHQD.h"
#include "RecordSources.h"
#include "RecordsTables.h"

frmZXYHQD::frmZXYHQD(QWidget* parent)
    : RegisterListForm({QStringLiteral("frmZXYHQD"), QStringLiteral("注销用户清单"), QStringLiteral(":/layouts/frmZXYHQD.json"),
                        schema::ClosedCustomers::table(), Records::closedAccountsList(),
                        QStringLiteral("未发现注销用户")},
                       parent)
{
}
