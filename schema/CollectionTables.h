#pragma once
// Tables of notices, collection and prepayment: the document counters and
// the voided invoice lines.
#include "BillingTables.h"

namespace schema {
using namespace Schema::Options;

// The last number issued of each kind of document; one row. The receipt
// counter is read by position as the third column.
struct DocumentCounters {
    TABLE(DocumentCounters, "pjbh")
    COLUMN(invoice, qint64, "发票编号", Integer, Zero)
    COLUMN(fee, qint64, "贴费编号", Integer, Zero)
    COLUMN(receipt, qint64, "预交费编号", Integer, Zero)
    static constexpr Schema::ColumnList rowColumns{invoice, fee, receipt};
    static QList<QVariantList> rows();
};

// Voided invoice lines: a copy of the bill lines of a voided invoice, with
// the columns of the bill lines in their order. No key: a line may be
// voided more than once.
struct VoidedLines : BillLines {
    TABLE_FROM(VoidedLines, BillLines, "yh_zffp")
    static constexpr Schema::IndexOn indexes[]{{"ix_yh_zffp_meter", meter, period}, {"ix_yh_zffp_invoice", invoice}};
    static constexpr int fillPercent = 80;
};

}
