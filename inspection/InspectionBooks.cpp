#include "InspectionBooks.h"
#include "Decimal.h"
#include "OrgCode.h"
#include "Sql.h"
#include <QSqlRecord>

namespace Inspection {

const QList<RecordBook>& recordBooks()
{
    static const QList<RecordBook> books{
        {"frmWZQD", "违章窃电记录", "jc_wzqd", "违窃日期", {{3, "违章|窃电|"}}},
        {"frmdlccjl", "电量差错记录", "jc_dlcc", "差错日期", {{5, "多收|少收|"}}},
        {"frmaqjxjl", "安全检修记录", "jc_aqjc", "评测日期", {{4, "一级|二级|三级|四级|五级|"}, {9, "已消|未消|"}}},
        {"frmsgjl", "事故记录", "jc_sgjl", "事故日期",
         {{7, "影响公网停电|用户专线掉闸|主要设备损坏|外人触电死亡|电气失火|"}}},
        {"frmgzjl", "故障记录", "jc_gzjl", "故障日期", {}},
    };
    return books;
}

const RecordBook* recordBook(const QString& window)
{
    for (const RecordBook& b : recordBooks())
        if (b.window == window) return &b;
    return nullptr;
}

QString bookStatement(const RecordBook& book)
{
    return QStringLiteral("select * from %1 order by %2").arg(book.table, Sql::quoted(book.dateColumn));
}

const QList<RegisterPage>& registerPages()
{
    static const QList<RegisterPage> pages{
        {kMeterPage, {}},
        {"电流互感器", "jl_dlhgq"},
        {"电压互感器", "jl_dyhgq"},
        {"电能表检验台", "jl_dnbjyt"},
        {"电压互感器检验台", "jl_dybjyt"},
        {"计量员", "jl_jly"},
    };
    return pages;
}

const RegisterPage* registerPage(const QString& caption)
{
    for (const RegisterPage& p : registerPages())
        if (p.caption == caption) return &p;
    return nullptr;
}

QStringList meterListColumns()
{
    return {"用户名称", "电表铭牌号", "电表类型", "倍率", "电表初值", "生产厂家", "出厂编号", "型号"};
}

QStringList meterListDecimalColumns() { return {"倍率", "电表初值"}; }

QString meterListStatement()
{
    if (!Schema::find(QStringLiteral("yh_jbxx_db")) || !Schema::find(QStringLiteral("yh_jbxx_yh"))) {
        QStringList empty;
        for (const QString& c : meterListColumns()) empty << QStringLiteral("'' as ") + Sql::quoted(c);
        return QStringLiteral("select %1 where 1=2").arg(empty.join(QStringLiteral(", ")));
    }
    // A meter belongs to the customer whose number its own number begins
    // with; its type is the last two digits of the type's code.
    return QStringLiteral(
               "select yh.用户名称, db.电表铭牌号, lx.名称 as 电表类型, db.倍率, db.电表初值, "
               "db.生产厂家, db.出厂编号, db.型号 "
               "from yh_jbxx_yh yh "
               "inner join yh_jbxx_db db on yh.用户编号 = substr(db.电表编号, 1, %1) "
               "inner join zd_dblx lx on db.电表类型 = substr(lx.编号, length(lx.编号) - 1) "
               "where db.电表状态 = '启用'")
        .arg(OrgCode::kCustomerWidth);
}

QString pageStatement(const RegisterPage& page)
{
    if (page.table.isEmpty()) return meterListStatement();
    return QStringLiteral("select * from ") + page.table;
}

QStringList meterTypeNames(QSqlDatabase db)
{
    QStringList out;
    QSqlQuery q = Sql::run(db, QStringLiteral("select 编号, 名称 from zd_dblx"));
    while (q.next()) out << q.value(1).toString();
    return out;
}

Rows readRows(QSqlQuery& q, const QStringList& decimalFields, int cap)
{
    Rows out;
    const QSqlRecord rec = q.record();
    QList<bool> exact;
    for (int i = 0; i < rec.count(); ++i) {
        out.fields << rec.fieldName(i);
        exact << decimalFields.contains(rec.fieldName(i));
    }
    while (q.next()) {
        if (cap >= 0 && out.rows.size() >= cap) {
            out.capped = true;
            break;
        }
        QStringList row;
        for (int i = 0; i < out.fields.size(); ++i) {
            const QVariant v = q.value(i);
            row << (v.isNull() ? QString() : exact[i] ? Decimal::fromStored(v).toString() : v.toString());
        }
        out.rows << row;
    }
    return out;
}

Rows readPage(QSqlDatabase db, const RegisterPage& page)
{
    QStringList exact = meterListDecimalColumns();
    if (const Schema::Table* t = page.table.isEmpty() ? nullptr : Schema::find(page.table)) {
        exact.clear();
        for (const Schema::Column& c : t->columns)
            if (c.type == Schema::Type::Decimal) exact << c.name;
    }
    QSqlQuery q = Sql::run(db, pageStatement(page));
    return readRows(q, exact);
}

}
