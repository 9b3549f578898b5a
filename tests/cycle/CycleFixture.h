/*
 * Fills the test database with linked rows and reads results back, so that a cycle test states
 * only what differs from the defaults. office() lays down the rows that customer() and row() point
 * to by fixed codes: master meter 010011 and area 01. meter() and row() are tied together by the
 * meter number alone, which the test passes to both. stored() and count() then fetch one value
 * from whatever the tested code wrote.
 */
#pragma once
// A small office for the cycle's tests: one district on line 01 with its
// master meter, one feeder-line master meter, customers and meters made to
// order, and the reading rows of the current period.
#include "CoreTestSupport.h"
#include "CycleTables.h"
#include "NetworkTables.h"
#include "RecordsTables.h"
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
    // The callbacks capture nothing, so the struct can be returned and kept freely. Those that ask
    // turn the prompt's answer into a bool, where only the confirming button counts as true.
    Cycle::ReadingAnswers a;
    a.rolledOver = [] {
        return Prompt::show(Cycle::kRolledOverQuestion, "提示", Prompt::Icon::None, Prompt::Buttons::OkCancel) ==
               Prompt::Answer::Ok;
    };
    a.subMetersRead = [] {
        return Prompt::show(Cycle::kSubMetersQuestion, "重要提示", Prompt::Icon::Question, Prompt::Buttons::OkCancel) ==
               Prompt::Answer::Ok;
    };
    // A notice without a choice: nothing is returned to the caller.
    a.noSubMeters = [] { Prompt::info(Cycle::kNoSubMetersNotice); };
    // The question's text comes from the caller, and the buttons are Yes and No, so a scripted Ok
    // would not count as agreement here.
    a.plausible = [](const QString& q) {
        return Prompt::show(q, "提示", Prompt::Icon::None, Prompt::Buttons::YesNo) == Prompt::Answer::Yes;
    };
    return a;
}


inline void office(const QString& period, const QString& started = QStringLiteral("2020-01-01"))
{
    using namespace schema;
    insertRow<SupplyOffices>({{SupplyOffices::code, QStringLiteral("01")},
                              {SupplyOffices::name, QStringLiteral("城关所")},
                              {SupplyOffices::startDate, started},
                              {SupplyOffices::period, Period::fromText(period)},
                              {SupplyOffices::prepaymentSettles, 1}});
    insertRow<Districts>({{Districts::code, "01001"},
                          {Districts::name, QStringLiteral("一台区")},
                          {Districts::line, QStringLiteral("01")},
                          {Districts::accumulates, 1},
                          {Districts::shared, 1},
                          {Districts::lossCarried, 30}});
    insertRow<DistrictMeters>({{DistrictMeters::number, "010011"},
                               {DistrictMeters::name, QStringLiteral("一台区总表")},
                               {DistrictMeters::activeStart, 1000},
                               {DistrictMeters::reactiveStart, 200},
                               {DistrictMeters::multiplier, 30},
                               {DistrictMeters::price, "0.5"}});
    insertRow<LineMeters>({{LineMeters::number, "011"},
                           {LineMeters::name, QStringLiteral("一线总表")},
                           {LineMeters::activeStart, 9990},
                           {LineMeters::reactiveStart, 0},
                           {LineMeters::multiplier, 2}});
    insertRow<Areas>({{Areas::code, QStringLiteral("01")}, {Areas::reader, QStringLiteral("张抄表")}});
}

// Customers made here hang on master meter 010011 and area 01, whatever their number says. A
// number of another district therefore doesn't move the customer there.
inline void customer(const QString& number, const QString& name = QStringLiteral("用户"))
{
    using namespace schema;
    insertRow<Customers>({{Customers::number, number},
                          {Customers::name, name},
                          {Customers::districtMeter, "010011"},
                          {Customers::area, QStringLiteral("01")},
                          {Customers::route, QStringLiteral("001")},
                          {Customers::charging, QStringLiteral("单一制")}});
}

// Only the number lacks a usable default; the rest describes an enabled meter with multiplier 1
// and nothing owed. The QVariant fields let a test give an integer or decimal text such as "0.5",
// which meter() turns into a Decimal.
struct Meter {
    QString number;
    int timeOfUse = 0;
    QString removal = QStringLiteral("0");
    QString state = QStringLiteral("启用");
    // The start of 100 matches the 上期抄见 that row() writes. A test that changes one must change the
    // other if they are to agree.
    QVariant start = 100, peakStart = 10, valleyStart = 20;
    QVariant used = 0;
    QVariant multiplier = 1;
    QString parent = QStringLiteral("非子母表");
    QVariant arrears = 0, change = 0;
};

// Inserts the meter alone. No customer is created or looked up, so a test that needs the owner
// calls customer() with the matching number.
inline void meter(const Meter& m)
{
    using namespace schema;
    insertRow<Meters>({{Meters::number, m.number},
                       {Meters::timeOfUse, m.timeOfUse},
                       {Meters::removed, m.removal},
                       {Meters::state, m.state},
                       {Meters::start, Decimal::fromVariant(m.start)},
                       {Meters::peakStart, Decimal::fromVariant(m.peakStart)},
                       {Meters::valleyStart, Decimal::fromVariant(m.valleyStart)},
                       {Meters::consumption, Decimal::fromVariant(m.used)},
                       {Meters::multiplier, Decimal::fromVariant(m.multiplier)},
                       {Meters::parentFlag, m.parent},
                       {Meters::kind, QStringLiteral("01")},
                       {Meters::arrears, Decimal::fromVariant(m.arrears)},
                       {Meters::change, Decimal::fromVariant(m.change)}});
}

// A reading row of the current period.
inline void row(const QString& meter, const QString& segment, const QVariantMap& values = {})
{
    // Names and values are parallel lists, matched by position: a default added to one needs its
    // partner at the same place in the other.
    QStringList cols{"电表编号", "峰平谷", "用户名称", "台区电表编号", "自编号", "抄表序号", "是否子母表", "电表类型", "倍率", "上期抄见", "营业期"};
    // The period is fixed at 202403. With an office in another period, pass 营业期 in values to keep
    // the row current.
    QVariantList vals{meter, segment, "用户", "010011", "01", "001", "非子母表", "01", 1, 100, "202403"};
    for (auto it = values.begin(); it != values.end(); ++it) {
        // A known column is overwritten in place and a new one appended, so that no column is
        // named twice in the insert. Passing 上期抄见 as 250 replaces the 100 at index 9 and leaves
        // eleven columns.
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
    // The query stands before its first row until next() is called. When there is no row, -999
    // comes back, which keeps a missing row apart from a stored zero; later rows are ignored.
    return q.next() ? Sql::decimal(q, 0) : Decimal(-999);
}

inline qlonglong count(const QString& statement, const QVariantList& binds = {})
{
    QSqlQuery q = Sql::run(statement, binds);
    // No real count is negative, so -1 can only mean that the statement gave no row, as opposed to
    // a count of 0.
    return q.next() ? q.value(0).toLongLong() : -1;
}

}
