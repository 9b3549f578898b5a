#pragma once
// The closing end of the register, apart from any window: the lock on
// customers and meters already billed in the current period, moving a
// customer to another district, taking a meter out of service, replacing
// it, closing an account, and the districts a feeder line supplies.
//
// Each change is one transaction: it is written whole or not at all, and the
// checks it depends on are made again inside it, so that another workstation
// cannot slip in between the check and the write.
#include "CustomerLogic.h"
#include "Decimal.h"
#include "OrgCode.h"
#include "Period.h"
#include "Statements.h"
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace Archive {
inline const QString kPaidRefusal = QStringLiteral("对不起，该用户已交费，修改用户信息会导致报表数据错误！");
inline const QString kConfirmMove = QStringLiteral("改变用户所属台区吗？");
inline const QString kMoveFailed = QStringLiteral("改变用户所属台区失败，用户档案未作任何改动！");
inline const QString kHasSubMeters = QStringLiteral("此表有子表套接不能删除！");
inline const QString kAlreadyRemoved = QStringLiteral("该电表已经拆除，不能再拆！");
inline const QString kMustEnterReading = QStringLiteral("必须输入抄见数!");
inline const QString kReadingNotNumber = QStringLiteral("抄见数必须是数字!");
inline const QString kBelowStart = QStringLiteral("抄见数小于电表初值，用电量为负数，确定吗？");
inline const QString kMetersLeft = QStringLiteral("该用户下有电表存在，不能删除!");
inline const QString kConfirmClose = QStringLiteral("确信要删除改用户吗？");
inline const QString kNoSuchMeter = QStringLiteral("该电表已不存在！");
inline const QString kReplaceReason = QStringLiteral("换表");
inline const QString kCloseReason = QStringLiteral("销户");
inline const QString kRemoved = QStringLiteral("1");
// The reading prompts of removal and replacement.
inline const QString kReadingPrompt = QStringLiteral("请输入抄见数");
inline const QString kFlatPrompt = QStringLiteral("请输入平表抄见数");
inline const QString kPeakPrompt = QStringLiteral("请输入峰表抄见数");
inline const QString kValleyPrompt = QStringLiteral("请输入谷表抄见数");
// A short customer number: the district's last three digits and the
// customer's four.
inline constexpr int kShortNumberWidth = OrgCode::kShortCustomerWidth;
} // namespace Archive

// The tables of the current period that hold rows by meter number (reading
// rows, bill lines), as far as this program defines them.
QStringList CurrentPeriodTables();

// PaidEditLock: whether any current-period reading row of the customer (or
// meter) is invoiced or settled from prepayment (抄算标志 3 or 4) or paid
// (记账标志 1).
bool CustomerHasPaidRows(QSqlDatabase db, const QString& customerNumber);
bool MeterHasPaidRows(QSqlDatabase db, const QString& meterNumber);

// Move a customer to another district, in one transaction: the next number
// of the district, the meters, their split items (the new number followed
// by everything after the old one, so item 011 stays 011), the master-meter
// references of sub-meters to the customer's meters, the removal of its
// current-period rows (what they carried beyond the register kept with the
// meters, 移户电量 …, for the rows a re-initialisation of the new number or
// else the next period seeds), and last the customer row, written by `writeCustomer`
// with the new number (by default 用户编号 and 台区编号 are updated). Any
// failure rolls everything back and reaches the caller. Returns the new
// number; the old one when the district is the customer's own. Runs under
// the period guard of `period`, the period the window was opened for and is refused
// (kPaidRefusal) when a current-period row of the customer is invoiced,
// settled or paid by then. The old customer and meter numbers stay used.
using CustomerWriter = std::function<void(QSqlDatabase db, const QString& newNumber)>;
QString MoveCustomer(QSqlDatabase db, const QString& oldNumber, const QString& districtCode,
                     const CustomerWriter& writeCustomer, const Period& period);

// Final readings of a meter that leaves service or is replaced: the total
// (flat) register, and the peak and valley registers of a time-of-use meter.
struct FinalReadings {
    Decimal total;
    std::optional<Decimal> peak;
    std::optional<Decimal> valley;
};
// What the reading prompts need to know of a stored meter.
struct MeterState {
    bool exists = false;
    bool timeOfUse = false;
    QString removalFlag;
    Decimal start, peakStart, valleyStart;
    // What earlier removals or replacements of the period left to bill.
    Decimal used, peakUsed, valleyUsed;
};
MeterState ReadMeterState(QSqlDatabase db, const QString& meterNumber);
// Whether a reading falls below its start reading (the consumption would be
// negative).
bool BelowStart(const MeterState& m, const FinalReadings& r);
// The columns the final readings write: 电表终值, 峰表终值, 谷表终值 and the
// consumptions (用电量, 峰用电量, 谷用电量): what the period left before plus
// the plain register differences since the start readings.
// `withEarlier` false: the meter's own consumption alone.
Sql::Values FinalReadingValues(const MeterState& m, const FinalReadings& r, bool withEarlier = true);

// Whether other meters name this one as their master meter.
bool HasSubMeters(QSqlDatabase db, const QString& meterNumber);

// Take a meter out of service (拆表标志 "1") with its final readings, in one
// transaction. Refused (SaveRefused) when the meter is gone, not in service,
// or a master meter of sub-meters.
// Runs under the period guard of `period`, the period the window was opened for.
void RemoveMeter(QSqlDatabase db, const QString& meterNumber, const FinalReadings& readings,
                 const Period& period);

// Confirm a replacement, in one transaction: the meter's row is locked and
// read, the final readings go into it with the consumption counted from its
// start readings as they stand now, that row (the old meter with its final
// readings) is copied into the removed-meter archive stamped with the day,
// "换表" and the operator, then `writeMeter` writes the row as edited for
// the new meter, and last the final readings and the consumption the period
// left are written over whatever the window had for them. Returns the
// archive row's key.
qlonglong ReplaceMeter(QSqlDatabase db, const QString& meterNumber, const FinalReadings& readings,
                       const QString& operatorName, const std::function<void(QSqlDatabase)>& writeMeter,
                       const Period& period);

// Whether any meter row (in service, removed or retiring) belongs to the customer.
bool CustomerHasMeters(QSqlDatabase db, const QString& customerNumber);

// Close an account, in one transaction: the customer row is copied into the
// closed-account archive stamped with the day, "销户" and the operator, and
// deleted only once exactly that one copy is stored. Refused (SaveRefused)
// while the customer has meter rows. Returns the archive row's key.
qlonglong CloseAccount(QSqlDatabase db, const QString& customerNumber, const QString& operatorName,
                       const Period& period);

// The districts a feeder line supplies (its whole code), in district order.
QList<StationEntry> DistrictsOfLine(QSqlDatabase db, const QString& lineCode);

// A short customer number as typed: seven digits, blanks around ignored;
// nothing otherwise.
std::optional<QString> ShortCustomerNumber(const QString& typed);
