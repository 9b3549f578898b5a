#pragma once
// The monthly statistics build: the period's readings, charges and total-meter
// readings turned into the three statistics tables that the loss and the peak
// and valley reports read (tj_tqxsb, tj_dldftjb, tj_fgdjtj).
#include "Decimal.h"
#include "Period.h"
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace Statistics {

// The period every build works on: 营业期 of the supply office.
Period currentPeriod(QSqlDatabase db);

// Write the statistics tables for the current period inside the caller's
// transaction: the period's rows of tj_tqxsb and tj_dldftjb are replaced
// (earlier periods stay), tj_fgdjtj holds the period's rows only. Throws
// DbError; neither commits nor rolls back.
void tjbb(QSqlDatabase db);

// One complete build: a transaction that first takes the statistics tables'
// write lock (a second workstation's build waits for this one), tjbb, commit.
// On failure nothing is changed and DbError reaches the caller.
void buildStatistics(QSqlDatabase db);

// A rate as a fraction, part / whole, rounded once from the exact quotient
// half to even at `places` (four: the reports show it in percent with two
// decimals); nothing when whole is 0 or below (a district whose total meter
// was not read), and the rate is stored empty.
std::optional<Decimal> ratio(const Decimal& part, const Decimal& whole, int places = 4);

// A district's sold energy, the same in DistrictLosses::sold and
// DistrictSales::energy: the customers' Readings::total less the
// transformer loss Readings::loss they carry, over every row except
// reactive ones (tariff "0").

}
