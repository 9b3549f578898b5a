/*
 * Passes the shared list form its name, title, layout, table, query and empty-list message; it
 * adds no behaviour of its own.
 */
#include "frmCHDBQD.h"
#include "RecordSources.h"
#include "RecordsTables.h"

frmCHDBQD::frmCHDBQD(QWidget* parent)
    : RegisterListForm({QStringLiteral("frmCHDBQD"), QStringLiteral("拆换电表清单"), QStringLiteral(":/layouts/frmCHDBQD.json"),
                        schema::RemovedMeters::table(), Records::removedMetersList(),
                        QStringLiteral("未发现拆换电表")},
                       parent)
{
}
