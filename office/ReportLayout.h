#pragma once
// What a printed report is made of, as data: the layout designed with its
// window (paper, margins, head and foot cells, body columns) and the report
// being filled at run time (cell captions by name, body rows by index).
// Drawing it belongs to the window kit (ReportRenderer); this part has no
// widgets.
//
// Layouts are kept as JSON files next to their window and compiled into the
// program's resources; see loadReportLayout() for the format.
#include "Decimal.h"
#include <QList>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// Text-drawing flags of a cell: horizontal position in the low two bits,
// vertical centring and single line as the office's layouts have always
// carried them (0x24 left, 0x25 centred, 0x26 right).
namespace CellFormat {
inline constexpr int Left = 0x00;
inline constexpr int Centre = 0x01;
inline constexpr int Right = 0x02;
inline constexpr int Top = 0x00;
inline constexpr int VCentre = 0x04;
inline constexpr int Bottom = 0x08;
inline constexpr int WordBreak = 0x10;
inline constexpr int SingleLine = 0x20;
}

struct ReportFont {
    int height = -12;   // negative: character height in layout units
    int weight = 400;   // 400 normal, 700 bold
    QString face = QStringLiteral("宋体");
};

struct ReportCell {
    // Edges in this order, for line widths and line colours.
    enum Edge { Bottom = 0, Top, Right, Left, Rising, Falling }; // Rising: "/", Falling: "\"
    QString name;
    QString caption;
    QRect rect;                       // layout units: left, top, right, bottom (right/bottom exclusive)
    ReportFont font;
    std::array<int, 6> lines{};       // 0 none, 1 thin, 2 thick
    std::array<quint32, 6> lineColours{}; // 0xRRGGBB
    quint32 background = 0xFFFFFF;
    quint32 textColour = 0x000000;
    int format = CellFormat::SingleLine | CellFormat::VCentre | CellFormat::Left;
};

struct ReportArea {
    int height = 0;
    QList<ReportCell> cells;
};

struct ReportLayout {
    // Windows paper codes as the layouts carry them: 9 A4, 8 A3, 61 and 109
    // the receipt papers (see paperSizeMm()).
    int paper = 9;
    bool landscape = false;
    int margins[4] = {100, 100, 100, 100}; // left, top, right, bottom in 0.1 mm
    bool readOnly = true;
    ReportArea head;
    ReportArea foot;
    QList<int> columnWidths; // body columns; derived from the head when the file gives none
    int rowHeight = 20;      // body row height in layout units
    ReportFont bodyFont;

    // Physical size of a paper code, portrait, in millimetres; A4 for unknown codes.
    static QSizeF paperSizeMm(int paper);
    // One layout unit in millimetres (a pixel of the 96-dpi design screen).
    static constexpr double kUnitMm = 25.4 / 96.0;

    // The body columns as the head defines them: the cells whose bottom edge
    // is the head height, left to right; one column of 80 when there are none.
    QList<int> derivedColumnWidths() const;
    // Left edge of the body: that of the head's bottom row, else 0.
    int bodyLeft() const;
    int bodyWidth() const;
};

class LayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Read a layout from JSON (a file or a resource path such as ":/layouts/frmTFSJ.json").
//   { "paper": 109, "landscape": false, "margins": [100,100,100,100],
//     "rowHeight": 20, "columns": [60, 80],                  (optional)
//     "head": { "height": 340, "cells": [ CELL, ... ] },
//     "foot": { "height": 0, "cells": [] } }
//   CELL = { "name": "Item7", "caption": "…", "rect": [left, top, right, bottom],
//            "font": { "height": -21, "weight": 700, "face": "宋体" },  (default -12, 400, 宋体)
//            "lines": [bottom, top, right, left, rising, falling],     (default none)
//            "lineColours": ["#000000", …], "background": "#ffffff", "text": "#000000",
//            "align": "left" | "centre" | "right",   or "format": <flags> }
// Throws LayoutError when the file is missing or malformed.
ReportLayout loadReportLayout(const QString& path);
ReportLayout parseReportLayout(const QByteArray& json);

// A report being filled: the layout's cells with their captions as the
// window sets them, and the body rows. The operations carry the names the
// report windows have always used.
class Report {
public:
    Report() = default;
    explicit Report(ReportLayout layout);
    const ReportLayout& layout() const { return m_layout; }
    void setLayout(ReportLayout layout);

    // Body rows: setting the count keeps the texts of the rows that stay.
    int RowCount() const { return m_rows.size(); }
    void setRowCount(int rows);
    int ColCount() const { return m_colCount; }
    void setColCount(int cols);
    void SetCellText(int row, int col, const QString& text);
    QString cellText(int row, int col) const;
    // Body column alignment: 0 as designed (left), 1 left, 2 centred, 3 right.
    void SetFieldAlign(int col, int value);
    int fieldAlign(int col) const;
    // Remove `count` rows from `start` on (rows beyond the body are ignored).
    void DeleteRow(int start, int count);
    // Sum of the numbers in a column over `count` rows from `start`; texts
    // that are not numbers count as 0.
    Decimal SumOfColumn(int col, int start, int count) const;
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }
    // Width of a body column (a column beyond the layout's has width 80).
    int columnWidth(int col) const;

    // Named cells: SetOpFocus chooses the head (true) or the foot (false).
    void SetOpFocus(bool atHead) { m_atHead = atHead; }
    // Replace the caption of every cell of that name in the chosen area;
    // false when there is none.
    bool SetGridTitleCellCaption(const QString& name, const QString& caption);
    // The caption of the first cell of that name (head, then foot); null when none.
    QString caption(const QString& name) const;
    const ReportArea& head() const { return m_layout.head; }
    const ReportArea& foot() const { return m_layout.foot; }

    // All texts of the report in reading order (head, body, foot), for tests and exports.
    QStringList texts() const;

private:
    ReportLayout m_layout;
    QList<QStringList> m_rows;
    QList<int> m_columns;
    QList<int> m_align;
    int m_colCount = 0;
    bool m_atHead = true;
    bool m_readOnly = true;
};
