#pragma once
// The synthetic office of the road benchmark: a whole county office made up
// from a seed, written through the program's own tables. The same seed and
// size give the same office on either engine.
//
// Shape: 5 business offices (more beyond 50,000 meters, about a hundred
// districts each), 40 lines, districts of about 100 meters (one in
// twenty a customer transformer that shares its loss), customers with one or
// two meters, about 10 % time-of-use meters (three reading rows), 3 %
// fixed-ratio, 2 % fixed-quantity, 1 % allowance meters, a master meter with
// its sub-meters in every district, industrial customers with a reactive
// meter (power factor) and a few on a basic charge, 5 % prepaying customers;
// tariffs, surcharges, the power-factor table and the fixed-loss table.
//
// The office stands at the end of the closing period: last month's reading
// rows are read, billed and paid, so the period initialisation has a month
// to archive and the reading checks have a month to compare with.
#include "Database.h"
#include "Decimal.h"
#include <QDate>
#include <QSqlDatabase>
#include <QString>

namespace Bench {

// The closing period, the period the road opens, and the day it runs.
inline const QString kClosingPeriod = QStringLiteral("202402");
inline const QString kPeriod = QStringLiteral("202403");
inline const QDate kRunDay{2024, 3, 20};
inline const QString kOperator = QStringLiteral("基准");

struct OfficeShape {
    int meters = 5000;
    quint32 seed = 21;
};

struct OfficeCounts {
    int offices = 0, lines = 0, districts = 0, customers = 0, meters = 0, readingRows = 0;
    int timeOfUse = 0, fixedRatio = 0, fixedQuantity = 0, allowance = 0, masters = 0, subMeters = 0, reactive = 0,
        prepaying = 0;
    qint64 rowsWritten = 0; // every row the generator inserted or updated
};

// PostgreSQL: make ready the schema of `config` for a run. One that does not
// exist is made and marked as roadbench's own (its comment); one that
// roadbench made is dropped and made again when `fresh`. False, with nothing
// touched, when a schema of that name exists that roadbench did not make.
bool ownSchema(const DbConfig& config, bool fresh);
// Drop the schema of `config` when roadbench made it; one without the mark is
// left as it is. Whether it was dropped.
bool dropOwnSchema(const DbConfig& config);
// Mark the schema `schema`, which roadbench made, as its own again (a
// restore on PostgreSQL makes the office's schema anew, without the mark).
void markOwnSchema(QSqlDatabase db, const QString& schema);
// The comment that marks roadbench's own schema.
inline const QString kOwnSchemaMark = QStringLiteral("made by roadbench");

// Write the office into an empty database (the schema created), its
// administrator the bench's operator. One transaction, statements prepared
// once. Throws DbError.
OfficeCounts generateOffice(QSqlDatabase db, const OfficeShape& shape);

// How far a register moved in a month (0 the closing period, 1 the road's):
// the meter's own amount, a little different each month; peak and valley
// three tenths of the flat register each; a master meter more than its
// sub-meters together. Ends in a whole number of hundredths.
Decimal monthAdvance(const QString& meter, const QString& segment, const QString& parentMark, quint32 seed, int month);

}
