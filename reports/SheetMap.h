#pragma once
// The one mapping from a report's computed rows to its sheet. The logic
// computes typed rows (a struct of values per body row); beside the row
// type it declares, once, which body cell of the layout shows which value
// and how: the cell by the name its head cell has in the layout file, the
// text made of the row's value, the alignment. The window hands the rows
// and the map to the sheet (ReportSheet::read), which finds each cell's
// column in the layout by its name; neither the order of the values nor
// the columns' places are kept by hand anywhere.
//
//   struct LossRow {
//       QString name; Decimal supplied; std::optional<Decimal> rate;
//       static const Sheet::Map<LossRow>& sheet();
//   };
//   const Sheet::Map<LossRow>& LossRow::sheet()
//   {
//       static const Sheet::Map<LossRow> map{
//           {"Item11", &LossRow::name},
//           {"Item3", Sheet::as(&LossRow::supplied, NumberText::general), Sheet::Align::Right},
//           {"Item0", Sheet::as(&LossRow::rate, percentOf), Sheet::Align::Right}};   // empty when none
//       return map;
//   }
//
// A row type declares its sheet as its static sheet(): the window shows a
// list of rows by it, a test reads their texts with Sheet::texts(rows).
#include "Decimal.h"
#include "ReportLayout.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <optional>

namespace Sheet {

// How a body column's texts sit in their cells.
enum class Align { AsDesigned, Left, Centre, Right };

// One body cell of a row: the name of the head cell over its column in the
// layout, its text, its alignment.
template <class Row> struct Cell {
    QString name;
    std::function<QString(const Row&)> text;
    Align align = Align::AsDesigned;
};

// A value of the row made a text: a member with a format, or nothing (an
// empty cell) for a member that holds none.
template <class Row, class V, class F> auto as(V Row::*member, F format)
{
    return [member, format](const Row& r) -> QString {
        if constexpr (requires { (r.*member).has_value(); }) return r.*member ? QString(format(*(r.*member))) : QString();
        else return format(r.*member);
    };
}

template <class Row> class Map {
public:
    Map(std::initializer_list<Cell<Row>> cells) : m_cells(cells) {}
    explicit Map(QList<Cell<Row>> cells) : m_cells(std::move(cells)) {}

    const QList<Cell<Row>>& cells() const { return m_cells; }
    QStringList names() const
    {
        QStringList out;
        for (const Cell<Row>& c : m_cells) out << c.name;
        return out;
    }
    // The texts of the rows, each row's cells in the map's order (for tests
    // and exports; the sheet places them by name).
    QList<QStringList> texts(const QList<Row>& rows) const
    {
        QList<QStringList> out;
        out.reserve(rows.size());
        for (const Row& r : rows) {
            QStringList cells;
            for (const Cell<Row>& c : m_cells) cells << c.text(r);
            out << cells;
        }
        return out;
    }

private:
    QList<Cell<Row>> m_cells;
};

// The texts of rows by their type's sheet.
template <class Row> QList<QStringList> texts(const QList<Row>& rows) { return Row::sheet().texts(rows); }

// The names of a layout's body columns, left to right: the head cells on
// the head's bottom row.
QStringList bodyColumns(const ReportLayout& layout);
// Where each named cell stands among the body columns; what does not fit
// (a name that is no body column or stands twice in the layout, a body
// column named twice by the map or by none) as sentences. The columns are
// given when nothing is wrong.
struct Placement {
    QList<int> columns;
    QStringList problems;
};
Placement place(const ReportLayout& layout, const QStringList& names);

} // namespace Sheet
