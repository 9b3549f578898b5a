// Tables of prepayment: the journal of the payments taken at the counter.
#include "Parts.h"

using Schema::Table;
using T = Schema::Type;

Schema::Part schema::prepaymentTables()
{
    Schema::Part p;
    p.owner = QStringLiteral("prepayment");
    // One row per payment, only ever inserted; the daily takings add up
    // 本次交费 by 交款方式 for each 收费员 and 交费日期. 收据编号 is the receipt
    // number taken with the payment.
    Table journal{"yh_yjfrj",
                  {{"用户编号", T::Text},
                   {"用户名称", T::Text},
                   {"本次交费", T::Decimal, 0},
                   {"预交费余额", T::Decimal, 0},
                   {"交款方式", T::Text},
                   {"交费日期", T::Text},
                   {"收费员", T::Text},
                   {"收据编号", T::Integer}},
                  {}};
    journal.indexes = {{"ix_yh_yjfrj_day", {"收费员", "交费日期"}}, {"ix_yh_yjfrj_customer", {"用户编号"}}};
    p.tables << journal;
    return p;
}
