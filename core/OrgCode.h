#pragma once
// The office's code structure, in one place. Every code begins with the code
// of what it belongs to:
//   营业站编号   office            2 characters
//   变压器编号   district          office + 3            = 5
//   台区电表编号 district meter    district + 1          = 6
//   用户编号     customer          district + 4          = 9
//   电表编号     meter             customer + 2          = 11
//   定比编号 / 定量编号  split item  meter + 1 row digit  = 12
//   线路编号     line              2 characters
//   线路电表编号 line meter        line + 1              = 3
// Tree nodes carry a key: a letter for the kind followed by the code
// ("z01", "t01001", "h010010001", "b01001000101", "x01"), or "root".
//
// Queries select "everything under a code" with a range condition on the
// code column (col >= prefix and col < next prefix), which the column's
// index serves on both engines, instead of cutting the column with substr.
#include <QString>
#include <QVariantList>
#include <optional>

namespace OrgCode {

inline constexpr int kOfficeWidth = 2;
inline constexpr int kDistrictWidth = 5;
inline constexpr int kDistrictMeterWidth = 6;
inline constexpr int kCustomerWidth = 9;
inline constexpr int kMeterWidth = 11;
inline constexpr int kSplitWidth = 12;
inline constexpr int kLineWidth = 2;
inline constexpr int kLineMeterWidth = 3;

// The digits each level adds to the code of its parent.
inline constexpr int kDistrictDigits = kDistrictWidth - kOfficeWidth;           // 3
inline constexpr int kDistrictMeterDigits = kDistrictMeterWidth - kDistrictWidth; // 1
inline constexpr int kCustomerDigits = kCustomerWidth - kDistrictWidth;         // 4
inline constexpr int kMeterDigits = kMeterWidth - kCustomerWidth;               // 2
inline constexpr int kSplitDigits = kSplitWidth - kMeterWidth;                  // 1
inline constexpr int kLineMeterDigits = kLineMeterWidth - kLineWidth;           // 1
// The short customer number: a customer number without its business office
// (the district within the office and the customer's sequence).
inline constexpr int kShortCustomerWidth = kCustomerWidth - kOfficeWidth;       // 7

// The code of what a code belongs to (its first characters).
inline QString officeOf(const QString& code) { return code.left(kOfficeWidth); }
inline QString districtOf(const QString& code) { return code.left(kDistrictWidth); }
inline QString customerOf(const QString& code) { return code.left(kCustomerWidth); }
inline QString meterOf(const QString& code) { return code.left(kMeterWidth); }
inline QString lineOf(const QString& code) { return code.left(kLineWidth); }

// The digits a code adds to its parent ("0100100012" → "12" for a meter).
inline QString ownDigits(const QString& code, int parentWidth) { return code.mid(parentWidth); }

enum class Node { Root, Office, District, Customer, Meter, Line };

// The key's letter of each kind: z t h b x ("root" for the root).
QChar keyLetter(Node kind);
// The tree key of a record: "z" + 营业站编号, "t" + 变压器编号 ...
QString treeKey(Node kind, const QString& code);
inline const QString kRootKey = QStringLiteral("root");

struct Decoded {
    Node kind = Node::Root;
    QString code;
};
// The kind and code of a key (blanks around it ignored); nothing when the key
// is not one of the program's.
std::optional<Decoded> decodeTreeKey(const QString& key);
// The code of a key of the given kind, empty when the key is of another kind.
QString codeOfKey(const QString& key, Node kind);

// "Every row whose column begins with prefix", as a condition an index can
// serve, with its two bound values. An empty prefix matches every row.
struct Condition {
    QString sql;        // "(col >= ? and col < ?)" or "1=1"
    QVariantList binds; // in the order of the placeholders
};
Condition startsWith(const QString& quotedColumn, const QString& prefix);
// "Every row whose column (a customer, meter or split code) belongs to a
// customer of that short number", in any business office.
Condition shortCustomerIs(const QString& quotedColumn, const QString& shortNumber);
// The first text after every text that begins with prefix: prefix with its
// last character raised by one ("01" → "02", "019" → "01:").
QString prefixEnd(const QString& prefix);

}
