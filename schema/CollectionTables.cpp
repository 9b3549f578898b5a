// Tables of notices, collection and prepayment.
#include "Parts.h"

using Schema::Table;
using T = Schema::Type;

Schema::Part schema::collectionTables()
{
    Schema::Part p;
    p.owner = QStringLiteral("collection");
    // The last number issued of each kind of document; one row. The receipt
    // counter is read by position as the third column.
    Table pjbh{"pjbh", {{"发票编号", T::Integer, 0}, {"贴费编号", T::Integer, 0}, {"预交费编号", T::Integer, 0}}, {}};
    pjbh.rowColumns = {"发票编号", "贴费编号", "预交费编号"};
    pjbh.rows = {{0, 0, 0}};
    p.tables << pjbh;
    // Voided invoice lines: a copy of the bill lines of a voided invoice, with
    // the columns of the bill lines in their order. No key: a line may be
    // voided more than once.
    Table zffp = billLinesTable();
    zffp.name = QStringLiteral("yh_zffp");
    zffp.indexes = {{"ix_yh_zffp_meter", {"电表编号", "营业期"}}, {"ix_yh_zffp_invoice", {"发票编号"}}};
    p.tables << zffp;
    return p;
}
