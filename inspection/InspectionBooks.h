#pragma once
// What the metering and inspection windows read: the five record books, the
// pages of the metering registers, and the list of meters in service.
#include "Schema.h"
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace Inspection {

// One inspection record book: its window, caption, table, the date column its
// rows are listed by, and the grid columns edited by choosing from a list
// ("违章|窃电|": items separated by "|").
struct RecordBook {
    QString window;
    QString caption;
    QString table;
    QString dateColumn;
    QList<QPair<int, QString>> choices;
    QString statement; // every column, by its date
};
const QList<RecordBook>& recordBooks();
// The book of a window; nullptr for another name.
const RecordBook* recordBook(const QString& window);
// The statement that reads a book: every column, by its date.
QString bookStatement(const RecordBook& book);

// The pages of the metering windows, in tab order. The first page shows the
// meters in service (no table of its own, read-only); the others each show
// and edit one register table.
struct RegisterPage {
    QString caption;
    QString table; // empty: the meter list
    QString statement; // every column of the register
};
const QList<RegisterPage>& registerPages();
// The page of a caption; nullptr for another caption.
const RegisterPage* registerPage(const QString& caption);
inline const QString kMeterPage = QStringLiteral("电能表");

// The meters in service with their customer and the name of their type:
// 用户名称, 电表铭牌号, 电表类型 (the type's name), 倍率, 电表初值, 生产厂家,
// 出厂编号, 型号; one row per meter with 电表状态 '启用' whose customer exists
// and whose type is listed. While the meter register is not part of the
// program's tables the list has these columns and no row.
QString meterListStatement();
QStringList meterListColumns();
// The list's columns that hold exact amounts (shown in units).
QStringList meterListDecimalColumns();
// The column of the list a criterion of 计量信息查询 is matched against.
enum class MeterListCriterion { CustomerName, Model, Kind };
int meterListColumn(MeterListCriterion criterion);

// The statement of a page: the meter list, or every column of the register.
QString pageStatement(const RegisterPage& page);

// The names of the meter types, in the order of the table.
QStringList meterTypeNames(QSqlDatabase db);

// Rows read for showing: field names and cell texts.
struct Rows {
    QStringList fields;
    QList<QStringList> rows; // exact amounts in units, null as empty
    bool capped = false;     // more rows than were read
};
// The rows of an executed query, at most `cap` of them (-1: all); the fields
// named in `decimalFields` hold stored exact amounts.
Rows readRows(QSqlQuery& q, const QStringList& decimalFields, int cap = -1);
// What a page shows, read with the connection.
Rows readPage(QSqlDatabase db, const RegisterPage& page);

}
