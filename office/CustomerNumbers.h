#pragma once
// A customer number as an operator types it: the whole nine digits, or the
// short number of seven (district within the business office and sequence).
// A short number is unique only inside one business office, so it may name
// several customers; the window lets the operator choose one of them, and
// from then on works with the whole number alone.
#include "OrgCode.h"
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace CustomerNumbers {

inline constexpr int kShortWidth = OrgCode::kShortCustomerWidth;

// The typed text as a whole or a short number (digits only, blanks around
// ignored); nothing otherwise.
std::optional<QString> typedNumber(const QString& typed);
// Whether a (trimmed) number is a whole customer number.
bool isWhole(const QString& number);

// A customer the typed number may mean.
struct Candidate {
    QString number;   // the whole number
    QString office;   // the business office's name (its code when unnamed)
    QString name;
    QString address;
    bool closed = false; // an account already closed
};

// The customers a typed number names, present customers first, then closed
// accounts, each in number order. Empty for a text that is no number.
QList<Candidate> Candidates(QSqlDatabase db, const QString& typed);

// The customers a typed number names among the rows of a reading or bill
// table (电表编号, 用户名称, 用户地址; the yearly copies too), as the rows
// name them: a customer moved or closed since keeps its old number there.
// `where` narrows the rows further (with its binds), e.g. to a period.
QList<Candidate> CandidatesIn(QSqlDatabase db, const QString& table, const QString& typed, const QString& where = {},
                              const QVariantList& binds = {});

// The numbers a customer had before moves to other districts, the latest
// first: the bills of earlier periods bear them.
QStringList earlierNumbers(QSqlDatabase db, const QString& number);

// The customers whose name contains `name` (wildcards taken literally),
// present customers in number order.
QList<Candidate> CandidatesByName(QSqlDatabase db, const QString& name);

// The chooser's text and column heads.
inline const QString kChooseText = QStringLiteral("多个营业站有此用户编号，请选择用户：");
inline const QString kChooseNameText = QStringLiteral("有多个用户符合条件，请选择用户：");
QStringList chooserHeaders();
QStringList chooserRow(const Candidate& c);

// What a window says when the customer exists but has no bill to show.
inline const QString kNotCalculated = QStringLiteral("该用户电费未计算！");
inline const QString kAlreadyInvoiced = QStringLiteral("该用户电费已开票！");

// "%text%" for a LIKE with the escape character '\'.
QString containsPattern(const QString& text);
// "text%" for the same LIKE.
QString beginsPattern(const QString& text);

} // namespace CustomerNumbers
