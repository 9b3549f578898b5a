#pragma once
// A small office for the cycle's tests: one district on line 01 with its
// master meter, one feeder-line master meter, customers and meters made to
// order, and the reading rows of the current period.
#include "CoreTestSupport.h"
#include "Decimal.h"
#include "Prompt.h"
#include "ReadingLogic.h"
#include "Sql.h"
#include <QSqlQuery>

namespace fixture {

// The answers as the reading windows put them: through the prompt service,
// scripted here.
Cycle::ReadingAnswers asked()
{
    Cycle::ReadingAnswers a;
    a.rolledOver = [] {
        return Prompt::show(Cycle::kRolledOverQuestion, "提示", Prompt::Icon::None, Prompt::Buttons::OkCancel) ==
               Prompt::Answer::Ok;
    };
    a.subMetersRead = [] {
        return Prompt::show(Cycle::kSubMetersQuestion, "重要提示", Prompt::Icon::Question, Prompt::Buttons::OkCancel) ==
               Prompt::Answer::Ok;
    };
    a.noSubMeters = [] { Prompt::info(Cycle::kNoSubMetersNotice); };
    a.plausible = [](const QString& q) {
        return Prompt::show(q, "提示", Prompt::Icon::None, Prompt::Buttons::YesNo) == Prompt::Answer::Yes;
    };
    return a;
}


inline void office(const QString& period, const QString& started = QStringLiteral("2020-01-01"))
{
    insertRow("zd_gds", {"供电所编号", "供电所名称", "启用日期", "营业期", "预交费冲账"}, {"01", "城关所", started, period, 1});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "线路编号", "累加标志", "已分摊", "结余变损"},
              {"01001", "一台区", "01", 1, 1, 30});
    insertRow("zd_tq_db", {"台区电表编号", "台区电表名称", "有功初值", "无功初值", "倍率", "电价"},
              {"010011", "一台区总表", 1000, 200, 30, "0.5"});
    insertRow("zd_xl_db", {"线路电表编号", "线路电表名称", "有功初值", "无功初值", "倍率"}, {"011", "一线总表", 9990, 0, 2});
    insertRow("zd_pq", {"片区编号", "抄表员"}, {"01", "张抄表"});
}

inline void customer(const QString& number, const QString& name = QStringLiteral("用户"))
{
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "台区电表编号", "自编号", "抄表序号", "计费方式"},
              {number, name, "010011", "01", "001", "单一制"});
}

struct Meter {
    QString number;
    int timeOfUse = 0;
    QString removal = QStringLiteral("0");
    QString state = QStringLiteral("启用");
    QVariant start = 100, peakStart = 10, valleyStart = 20;
    QVariant used = 0;
    QVariant multiplier = 1;
    QString parent = QStringLiteral("非子母表");
    QVariant arrears = 0, change = 0;
};

inline void meter(const Meter& m)
{
    insertRow("yh_jbxx_db",
              {"电表编号", "是否峰谷表", "拆表标志", "电表状态", "电表初值", "峰表初值", "谷表初值", "用电量", "倍率",
               "子母表标志", "电表类型", "欠费", "存零"},
              {m.number, m.timeOfUse, m.removal, m.state, m.start, m.peakStart, m.valleyStart, m.used, m.multiplier,
               m.parent, "01", m.arrears, m.change});
}

// A reading row of the current period.
inline void row(const QString& meter, const QString& segment, const QVariantMap& values = {})
{
    QStringList cols{"电表编号", "峰平谷", "用户名称", "台区电表编号", "自编号", "抄表序号", "是否子母表", "电表类型", "倍率", "上期抄见", "营业期"};
    QVariantList vals{meter, segment, "用户", "010011", "01", "001", "非子母表", "01", 1, 100, "202403"};
    for (auto it = values.begin(); it != values.end(); ++it) {
        const int i = cols.indexOf(it.key());
        if (i >= 0) vals[i] = it.value();
        else {
            cols << it.key();
            vals << it.value();
        }
    }
    insertRow("yh_dbdf", cols, vals);
}

inline Decimal stored(const QString& statement, const QVariantList& binds = {})
{
    QSqlQuery q = Sql::run(statement, binds);
    return q.next() ? Sql::decimal(q, 0) : Decimal(-999);
}

inline qlonglong count(const QString& statement, const QVariantList& binds = {})
{
    QSqlQuery q = Sql::run(statement, binds);
    return q.next() ? q.value(0).toLongLong() : -1;
}

}
