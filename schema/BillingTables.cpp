// Tables of the bill calculation: the bill lines of the current period.
#include "Parts.h"

using Schema::Column;
using Schema::Table;
using T = Schema::Type;

Schema::Table schema::billLinesTable()
{
    // Every column has a default, so that a column nobody wrote reads as
    // empty text or 0. The charge items stand in seven slots of four columns.
    QList<Column> c{{"电表编号", T::Text, QString()},  {"用户名称", T::Text, QString()},
                    {"用户地址", T::Text, QString()},  {"上期抄见", T::Decimal, 0},
                    {"本期抄见", T::Decimal, 0},       {"差数", T::Decimal, 0},
                    {"倍率", T::Decimal, 0},           {"加减电量", T::Decimal, 0},
                    {"合计电量", T::Decimal, 0}};
    for (int k = 1; k <= 7; ++k) {
        c << Column{QStringLiteral("项目%1").arg(k), T::Text, QString()}
          << Column{QStringLiteral("电量%1").arg(k), T::Decimal, 0}
          << Column{QStringLiteral("单价%1").arg(k), T::Decimal, 0}
          << Column{QStringLiteral("金额%1").arg(k), T::Decimal, 0};
    }
    c << Column{"抄表员", T::Text, QString()} << Column{"收费员", T::Text, QString()}
      << Column{"营业期", T::Text, QString()} << Column{"峰平谷", T::Text, QString()}
      << Column{"抄算标志", T::Integer, 0} << Column{"起始日期", T::Text, QString()}
      << Column{"截止日期", T::Text, QString()} << Column{"累计欠费", T::Decimal, 0}
      << Column{"合计金额", T::Decimal, 0} << Column{"本月欠费", T::Decimal, 0}
      << Column{"大写", T::Text, QString()} << Column{"开户行", T::Text, QString()}
      << Column{"账号", T::Text, QString()} << Column{"发票编号", T::Text, QString()}
      << Column{"记账标志", T::Integer, 0} << Column{"付款方式", T::Text, QString()}
      << Column{"收费日期", T::Text, QString()} << Column{"作废标志", T::Integer, 0}
      << Column{"滞纳金", T::Decimal, 0}
      // The meter's carried small change that this line's total took in; one
      // line of a meter takes it, so it is added once per meter.
      << Column{"所用存零", T::Decimal, 0}
      // The unit price of the line's statistical tariff type, by which the
      // fee summaries assign the line's total to a type.
      << Column{"电价a", T::Decimal, 0};
    Table t{"yh_dbfp", c, {}};
    // One line per period, meter and segment, also when two workstations
    // calculate the same meter at once.
    t.indexes = {{"ix_yh_dbfp_key", {"电表编号", "峰平谷", "营业期"}, true},
                 {"ix_yh_dbfp_invoice", {"发票编号"}}}; // no number is issued twice
    t.fillPercent = 80; // a line is marked and numbered after it is written
    return t;
}

Schema::Part schema::billingTables()
{
    Schema::Part p;
    p.owner = QStringLiteral("billing");
    p.tables << billLinesTable();
    return p;
}
