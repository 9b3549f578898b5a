#pragma once
// The customer form: the fields of `customer` that the two customer windows
// (新建用户信息 and 用户档案管理) show, each declared once in
// CustomerFields.cpp: its caption, its column, how it is typed in, and its
// box's name and place in each window. Both windows build their boxes from
// that list and bind them to the customer through it, so a new field is one
// line there.
#include "Columns.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

class DataCombo;
class FieldBinder;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QWidget;
class Recordset;

namespace CustomerForm {

enum class Box {
    Text,      // typed freely
    ReadOnly,  // shown only (the number changes only by a move, the balance by collection and prepayment)
    Numeric,   // only numbers let in
    FixedList, // a list of fixed items; a Decimal column's item is matched by its value
    KeyedList, // a list of another table's rows (a DataCombo), filled by the window
};

struct Kind {
    Box box = Box::Text;
    const QStringList* items = nullptr; // a fixed list's items
    QString format;                     // how a shown amount is written
};
inline Kind text() { return {Box::Text}; }
inline Kind readOnly(const QString& format = {}) { return {Box::ReadOnly, nullptr, format}; }
inline Kind numeric() { return {Box::Numeric}; }
inline Kind fixedList(const QStringList& items) { return {Box::FixedList, &items}; }
inline Kind keyedList() { return {Box::KeyedList}; }

// Where one window shows a field: its box's name, its cell (row, and pair
// 0 for the left caption and box, 1 for the right) and, where the window
// differs, its own caption or kind. No name: the window does not show it.
struct Place {
    const char* name = nullptr;
    int row = 0;
    int pair = 0;
    QString caption;
    std::optional<Kind> kind;
};

struct Field {
    QString caption;
    const Schema::ColumnInfo* column;
    Kind kind;
    Place newCustomer; // 新建用户信息 (frmYHSZ)
    Place archive;     // 用户档案管理 (frmYHDAGL)
};

// Every field, in the order they are bound.
const QList<Field>& fields();

enum class Window { NewCustomer, Archive };

// The boxes one window built, found by the column they show.
struct Boxes {
    QGridLayout* grid = nullptr; // the caption and box pairs
    QHash<const Schema::ColumnInfo*, QWidget*> byColumn;

    QWidget* box(const Schema::ColumnInfo& column) const;
    QLineEdit* text(const Schema::ColumnInfo& column) const;
    QComboBox* list(const Schema::ColumnInfo& column) const;
    DataCombo* keyed(const Schema::ColumnInfo& column) const;
};

// Makes the window's boxes inside `frame` (named and placed as the window
// has them, in a scroll area that shows its bar only when the fields need
// more room than the frame has), fills the fixed lists, sets the input
// rules and binds every box to its column of `customer` through `binder`.
Boxes build(QWidget* frame, Window window, FieldBinder* binder, Recordset* customer);

} // namespace CustomerForm
