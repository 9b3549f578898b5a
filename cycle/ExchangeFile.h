#pragma once
// The exchange file dian.dbf that travels to the hand-held reading terminal
// and back: one row per reading row (meter and segment) of the chosen
// districts, with what the reader sees on the terminal and the previous
// reading; the terminal sets the read flag and stores the new reading.
//
// A dBase table in the terminal's code page (GBK for the Chinese texts),
// built from the template dian_stru.dbf of the program folder when there is
// one, or with the program's own fields when there is none. Columns are
// addressed by position:
//   0 用户编号  1 电表编号  2 用户名称 (first 20 characters)  3 meter-type text
//   4 峰平谷  5 倍率  6 time the row was written  7 read flag ("0"; "1" when
//   read)  8 上期抄见  9 the new reading (0 when written)
#include "Decimal.h"
#include "ReadingLogic.h"
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ExchangeFile {

inline const QString kFileName = QStringLiteral("dian.dbf");
inline const QString kTemplateName = QStringLiteral("dian_stru.dbf");

// The district box's text ("'01003','02004'", or without the quotes): the
// district codes, each five digits, in the order typed, without repeats.
// Nothing when the list is empty or any entry is not a district code.
std::optional<QStringList> parseDistricts(const QString& text);

// The meter-type text the terminal shows for 电表类型 ("01" … "06"); empty
// for any other value.
QString meterTypeText(const QString& type);

// What a build wrote: its rows, and the customers whose names lost
// characters the terminal's code page has no place for (written as "?"),
// each once, "用户编号 用户名称", in meter order.
struct Built {
    int rows = 0;
    QStringList lostCharacters;
};

// Build the file at `path` from the reading rows of the districts (template:
// `templatePath` when that file exists). The old file is removed first; on
// any failure, and when the districts have no reading rows, no file is left
// behind and SaveRefused says why.
Built build(QSqlDatabase db, const QStringList& districts, const QString& path, const QString& templatePath,
            const QDateTime& written);

// One row of a file as the terminal returns it.
struct Row {
    QString meter;
    QString segment;  // blanks at both ends removed
    bool read = false;
    std::optional<Decimal> previous; // column 8 as written
    std::optional<Decimal> current;  // column 9; nothing when it is no reading the program can hold
    QString reading;                 // column 9's text, blanks removed
    int previousDecimals = 0;         // places column 8 was written with
    bool pastCount = false;           // a record past the count the header gives: only its meter and segment read
};

// The rows of a file in file order (deleted records left out), then the
// records the file holds past the count its header gives (pastCount: never
// applied, only named). Throws SaveRefused when the file cannot be opened,
// is not an exchange file or is damaged: no count of its header is trusted
// beyond what the file's length holds, so a header that claims more records
// than the file has is refused before a row is read.
QList<Row> read(const QString& path);

// How far a read has come (records read, records in the file); false stops
// it. Called before the first record, every kProgressRows records and after
// the last.
using ReadProgress = std::function<bool(qint64 done, qint64 total)>;
inline constexpr int kProgressRows = 500;
// The same, reporting its progress; nothing when `progress` stopped it.
// Runs on any thread: it touches no database and no window.
std::optional<QList<Row>> read(const QString& path, const ReadProgress& progress);

// What applying a fetched file did.
struct Applied {
    int saved = 0;
    QStringList stale;   // previous reading differs from the file's: another period's file
    QStringList missing; // no reading row for the meter and segment
    QStringList locked;  // audited, calculated, invoiced or settled rows
    QStringList failed;  // the save failed (with the reason)
    QStringList refused; // the terminal's reading is negative, beyond the range or no number (with the reason)
    QStringList pastCount; // records past the count the file's header gives
    QStringList repeated;  // a later read row of a meter and segment the file names before: the first is applied
    QStringList givenUp;   // given up at a question (a master meter's, a roll-over declined): nothing written
    int commits = 0;     // transactions kept: the districts (or their pieces), and the rows saved on their own
};

// Write the readings of the file's read rows into the current reading rows,
// with the values SaveMeterReading would give them; `saved` counts the rows
// written. Records past the header's count and a second read row of a meter
// and segment are not applied, only named. A reading that is
// negative, or that is no number the program can hold, is refused and
// named with its meter; nothing of it is written. Rows are applied only
// while open for entry (抄算标志 0 or 1, not audited) and only when their
// 上期抄见 is the previous reading the file was written with; a row changed
// on another workstation meanwhile counts as stale. Each district's rows go
// in one transaction that holds `period`, the business period the window
// was opened for, its rows looked up in one statement (a district of more
// than kBatchRows rows in pieces of kBatchRows, each its own transaction):
// a district's readings are kept all together or not at all. The questions
// its rows put (`answers`: a master meter, a roll-over) are asked before its
// transaction, with nothing held, and hold while the row stays as it was
// asked about. When a row of a district fails, the district is taken back
// and made again row by row, so that the failed row alone is counted as
// failed. When the month has moved on the import stops with PeriodChanged:
// the districts kept before stay.
inline constexpr int kBatchRows = 200;
Applied apply(QSqlDatabase db, const Period& period, const QList<Row>& rows, const Cycle::ReadingAnswers& answers);

// "01000000101 平" — how a skipped row is named in a list.
QString describe(const Row& r);

}
