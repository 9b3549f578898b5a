#pragma once
// A bill line (yh_dbfp and its yearly copies) as a value: the reading it
// was made from, its seven charge items and its totals. The columns a
// calculation writes are the handles of BillLines (BillingTables.h), each
// paired with its field in BillLine.cpp; a line is read from a query by
// their names and written with an insert whose column list comes from the
// same place.
#include "Decimal.h"
#include "Period.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <array>
#include <functional>

// The names a bill line gives its common charge items (项目k), as the
// calculation writes them; the other items are energy items of a tariff.
namespace BillItemNames {
inline const QString kLossCharge = QStringLiteral("变损电费");
inline const QString kPowerFactor = QStringLiteral("力率电费");
inline const QString kBasicCharge = QStringLiteral("基本电费");
inline const QString kThreeGorges = QStringLiteral("三峡加价费");
inline const QString kConstruction = QStringLiteral("电建加价费");
inline const QString kMaintenance = QStringLiteral("维管费");
}

// One charge item of a bill line: 项目k, 电量k, 单价k, 金额k.
struct BillItem {
    QString name;
    Decimal quantity;
    Decimal price;
    Decimal amount;
};

struct BillLine {
    static constexpr int kSlots = 7;

    QString meter;        // 电表编号
    QString customerName; // 用户名称
    QString address;      // 用户地址
    Decimal previous;     // 上期抄见
    Decimal current;      // 本期抄见
    Decimal difference;   // 差数
    Decimal multiplier;   // 倍率
    Decimal adjustment;   // 加减电量
    Decimal energy;       // 合计电量
    std::array<BillItem, kSlots> items;
    QString reader;       // 抄表员
    QString cashier;      // 收费员
    Period period;        // 营业期
    QString segment;      // 峰平谷
    int state = 0;        // 抄算标志
    QString fromDate;     // 起始日期
    QString toDate;       // 截止日期
    Decimal arrears;      // 累计欠费
    Decimal total;        // 合计金额
    Decimal monthArrears; // 本月欠费
    QString capitals;     // 大写
    QString bank;         // 开户行
    QString account;      // 账号
    Decimal changeTaken;  // 所用存零
    Decimal typePrice;    // 电价a

    // The columns a calculation writes, in the order of values().
    static const QStringList& columns();
    // Whether column i of columns() holds a number (a Decimal's stored
    // millionths or a flag) rather than a text.
    static bool isNumber(int i);
    // "insert into <table> (<columns>) values (?, ...)".
    static QString insertStatement(const QString& table = QStringLiteral("yh_dbfp"));
    // The columns as a quoted list, for statements that write many lines;
    // with `alias`, each taken from that table of a select.
    static QString columnList(const QString& alias = {});
    // The values to bind, in the order of columns().
    QVariantList values() const;

    // A line from the current row of a query that selected the columns
    // (stored millionths), by their names; a column not selected reads empty.
    static BillLine read(const QSqlQuery& q);
    static BillLine read(const QSqlRecord& r);
    // A line from the current row of a query whose first columns are
    // columnList()'s, by their places: for many lines, where looking each
    // column up by name costs more than the line.
    static BillLine readInOrder(const QSqlQuery& q);
    // The same from values that hold amounts as numbers or their text (a
    // record set's fields), looked up by name.
    static BillLine fromValues(const std::function<QVariant(const QString& column)>& field);
};
