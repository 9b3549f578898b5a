#pragma once
// A reading row of the current period (yh_dbdf) as a reading save and the
// terminal import read and write it. The columns they use are the handles
// of Readings (CycleTables.h), each paired with its member in
// CycleTables.cpp, and read by name.
#include "Decimal.h"
#include "Sql.h"
#include <QSqlRecord>
#include <QString>
#include <QVariantList>

namespace schema {

// What a save reads of the row.
struct ReadingRow {
    QString meter;      // 电表编号
    QString segment;    // 峰平谷
    QString meterType;  // 电表类型
    QString parentMark; // 是否子母表
    QString area;       // 自编号 (the reading area)
    Decimal multiplier; // 倍率
    Decimal previous;   // 上期抄见
    Decimal current;    // 本期抄见
    Decimal adjustment; // 加减电量
    Decimal reduction;  // 峰谷扣减
    Decimal carried;    // 换表电量
    Decimal loss;       // 变损电量
    Decimal total;      // 合计电量
    int state = 0;      // 抄算标志
    int audited = 0;    // 审核标志
    int paid = 0;       // 记账标志

    // The select list giving these columns under their own names (an empty
    // number or flag reads 0), columns taken from `from` ("yh_dbdf", or an
    // alias of it).
    static QString selectList(const QString& from = QStringLiteral("yh_dbdf"));
    // The row from a result holding the columns of selectList.
    static ReadingRow fromRecord(const QSqlRecord& record);
    static ReadingRow fromRecord(const Sql::RowRecords& row);
};

// What a save writes into the row (抄算标志 becomes 1 with it).
struct ReadingEntry {
    Decimal current;     // 本期抄见
    Decimal consumption; // 用电量
    Decimal adjustment;  // 加减电量
    Decimal reduction;   // 峰谷扣减
    Decimal total;       // 合计电量
    QString enteredBy;   // 录入员
    QString enteredOn;   // 录入日期
    QString reader;      // 抄表员
    QString readOn;      // 抄表日期

    // "抄算标志 = 1, 本期抄见 = ?, …": the assignments of an update, with
    // binds() giving their values in the same order.
    static QString assignments();
    QVariantList binds() const;
    // The columns written, in the order of binds(), and which of them are
    // texts.
    static QStringList columns();
    static bool isText(int column);
};

}
