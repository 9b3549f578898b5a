/*
 * Turns a layout's JSON into a ReportLayout and holds the report that is filled from it. Loading
 * runs from the file's bytes through parseReportLayout to the areas and their cells, with defaults
 * for what the JSON leaves out. A Report keeps its own copy of the layout, so captions set at run
 * time change that copy, and adds the body rows as lists of texts. The row and column counts must
 * be set before texts are written, because cells outside them are ignored.
 */
#include "ReportLayout.h"
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

// The landscape flag plays no part in the sizes given here. The receipt form is rounded to whole
// millimetres: 9.5 × 25.4 = 241.3 gives 241 and 5.5 × 25.4 = 139.7 gives 140.
QSizeF ReportLayout::paperSizeMm(int paper)
{
    switch (paper) {
    case 8: return {297, 420};   // A3
    case 61: return {210, 148};  // A5 fed sideways: the prepayment receipt
    case 109: return {241, 140}; // continuous receipt form, 9.5 × 5.5 inches
    case 9:
    default: return {210, 297}; // A4
    }
}

QList<int> ReportLayout::derivedColumnWidths() const
{
    // QRect's bottom() is the last unit inside the cell, hence the + 1: in a head 340 high, a cell
    // whose file rect ends at 340 has bottom() 339 and counts. The pointers go into head.cells,
    // which must not change while they are in use.
    QList<const ReportCell*> bottomRow;
    for (const ReportCell& c : head.cells)
        if (c.rect.bottom() + 1 == head.height) bottomRow << &c;
    std::stable_sort(bottomRow.begin(), bottomRow.end(),
                     [](const ReportCell* a, const ReportCell* b) { return a->rect.left() < b->rect.left(); });
    QList<int> widths;
    for (const ReportCell* c : bottomRow) widths << c->rect.width();
    if (widths.isEmpty()) widths << 80;
    return widths;
}

int ReportLayout::bodyLeft() const
{
    // -1 stands for no cell found yet, since 0 is a real left edge; the max turns it into 0 when
    // the head has no bottom row.
    int left = -1;
    for (const ReportCell& c : head.cells)
        if (c.rect.bottom() + 1 == head.height && (left < 0 || c.rect.left() < left)) left = c.rect.left();
    return std::max(left, 0);
}

namespace {
quint32 colour(const QJsonValue& v, quint32 fallback)
{
    // Takes exactly "#" and six hex digits: "#ff8000" gives 0xFF8000. A missing value or one that
    // is no string reads as an empty text and so gives the fallback.
    const QString s = v.toString();
    if (!s.startsWith(u'#') || s.size() != 7) return fallback;
    bool ok = false;
    const quint32 c = s.mid(1).toUInt(&ok, 16);
    return ok ? c : fallback;
}

ReportCell readCell(const QJsonObject& o)
{
    ReportCell c;
    c.name = o.value(QLatin1String("name")).toString();
    c.caption = o.value(QLatin1String("caption")).toString();
    const QJsonArray r = o.value(QLatin1String("rect")).toArray();
    // A missing rect reads as an empty array and is refused here as well, with the cell's name in
    // the message.
    if (r.size() != 4) throw LayoutError("a cell needs rect [left, top, right, bottom]: " + c.name.toStdString());
    // The file's right and bottom are exclusive while QRect's corner is inclusive, hence the - 1:
    // [10, 20, 70, 40] becomes the corners (10, 20) and (69, 39), 60 wide and 20 high.
    c.rect = QRect(QPoint(r[0].toInt(), r[1].toInt()), QPoint(r[2].toInt() - 1, r[3].toInt() - 1));
    const QJsonObject f = o.value(QLatin1String("font")).toObject();
    c.font.height = f.value(QLatin1String("height")).toInt(c.font.height);
    c.font.weight = f.value(QLatin1String("weight")).toInt(c.font.weight);
    c.font.face = f.value(QLatin1String("face")).toString(c.font.face);
    const QJsonArray lines = o.value(QLatin1String("lines")).toArray();
    // A shorter list leaves the remaining edges without a line, entries past the sixth are
    // ignored, and a value such as 7 is cut to 4.
    for (int i = 0; i < 6 && i < lines.size(); ++i) c.lines[i] = std::clamp(lines[i].toInt(), 0, 4);
    const QJsonArray lc = o.value(QLatin1String("lineColours")).toArray();
    for (int i = 0; i < 6 && i < lc.size(); ++i) c.lineColours[i] = colour(lc[i], 0);
    c.background = colour(o.value(QLatin1String("background")), c.background);
    c.textColour = colour(o.value(QLatin1String("text")), c.textColour);
    const QString align = o.value(QLatin1String("align")).toString();
    if (align == QLatin1String("centre")) c.format = CellFormat::SingleLine | CellFormat::VCentre | CellFormat::Centre;
    else if (align == QLatin1String("right")) c.format = CellFormat::SingleLine | CellFormat::VCentre | CellFormat::Right;
    // Read last, so explicit flags win over align. With neither, or with an align of "left" or an
    // unknown word, the cell keeps its default of 0x24.
    if (o.contains(QLatin1String("format"))) c.format = o.value(QLatin1String("format")).toInt();
    return c;
}

ReportArea readArea(const QJsonObject& o)
{
    ReportArea a;
    a.height = o.value(QLatin1String("height")).toInt();
    for (const QJsonValue& v : o.value(QLatin1String("cells")).toArray()) a.cells << readCell(v.toObject());
    return a;
}
} // namespace

ReportLayout parseReportLayout(const QByteArray& json)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    // A text that cannot be parsed gives a null document, which is no object either, so this one
    // test covers both cases.
    if (!doc.isObject()) throw LayoutError("report layout: " + err.errorString().toStdString());
    const QJsonObject o = doc.object();
    ReportLayout l;
    l.paper = o.value(QLatin1String("paper")).toInt(9);
    l.landscape = o.value(QLatin1String("landscape")).toBool(false);
    const QJsonArray m = o.value(QLatin1String("margins")).toArray();
    for (int i = 0; i < 4 && i < m.size(); ++i) l.margins[i] = m[i].toInt();
    l.readOnly = o.value(QLatin1String("readOnly")).toBool(true);
    l.rowHeight = o.value(QLatin1String("rowHeight")).toInt(20);
    l.head = readArea(o.value(QLatin1String("head")).toObject());
    l.foot = readArea(o.value(QLatin1String("foot")).toObject());
    for (const QJsonValue& v : o.value(QLatin1String("columns")).toArray()) l.columnWidths << v.toInt();
    // Has to follow the reading of the head, from which the widths are derived. As that gives at
    // least one width, a parsed layout always has a body column.
    if (l.columnWidths.isEmpty()) l.columnWidths = l.derivedColumnWidths();
    return l;
}

ReportLayout loadReportLayout(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw LayoutError("report layout not found: " + path.toStdString());
    return parseReportLayout(f.readAll());
}

int ReportLayout::bodyWidth() const
{
    int w = 0;
    for (int c : columnWidths) w += c;
    return w;
}

// ---------------------------------------------------------------- the report

Report::Report(ReportLayout layout) { setLayout(std::move(layout)); }

// Starts the report afresh: body texts and alignments are dropped and the column count follows the
// new layout. The head or foot choice of SetOpFocus stays as it was.
void Report::setLayout(ReportLayout layout)
{
    m_layout = std::move(layout);
    m_columns = m_layout.columnWidths;
    m_colCount = m_columns.size();
    m_align = QList<int>(m_colCount, 0);
    m_readOnly = m_layout.readOnly;
    m_rows.clear();
}

void Report::setRowCount(int rows)
{
    rows = std::max(rows, 0);
    while (m_rows.size() > rows) m_rows.removeLast();
    while (m_rows.size() < rows) m_rows << QStringList(m_colCount);
}

// Texts in columns cut off are lost, so shrinking and growing again gives empty cells. The
// layout's widths are not touched: with widths 60 and 90, a third column added here gets 80 from
// columnWidth.
void Report::setColCount(int cols)
{
    m_colCount = std::max(cols, 0);
    while (m_align.size() < m_colCount) m_align << 0;
    m_align.resize(m_colCount);
    for (QStringList& r : m_rows) {
        while (r.size() < m_colCount) r << QString();
        while (r.size() > m_colCount) r.removeLast();
    }
}

int Report::columnWidth(int col) const { return col >= 0 && col < m_columns.size() ? m_columns[col] : 80; }

void Report::SetCellText(int row, int col, const QString& text)
{
    if (row < 0 || row >= m_rows.size() || col < 0 || col >= m_colCount) return;
    m_rows[row][col] = text;
}

QString Report::cellText(int row, int col) const
{
    if (row < 0 || row >= m_rows.size() || col < 0 || col >= m_colCount) return {};
    return m_rows[row][col];
}

void Report::SetFieldAlign(int col, int value)
{
    if (col >= 0 && col < m_colCount) m_align[col] = value;
}

int Report::fieldAlign(int col) const { return col >= 0 && col < m_align.size() ? m_align[col] : 0; }

void Report::DeleteRow(int start, int count)
{
    if (start < 0 || count <= 0) return;
    // The end is cut to the body: of 5 rows, start 3 and count 10 give min(13, 5) = 5, and rows 3
    // and 4 go. A negative start, by contrast, removes nothing.
    const int end = std::min<qsizetype>(start + count, m_rows.size());
    if (start >= end) return;
    m_rows.remove(start, end - start);
}

Decimal Report::SumOfColumn(int col, int start, int count) const
{
    Decimal sum;
    // Rows before the first use up part of the count: start -2 and count 5 add up rows 0 to 2.
    for (int r = std::max(start, 0); r < start + count && r < m_rows.size(); ++r)
        if (auto d = Decimal::parse(cellText(r, col))) sum += *d;
    return sum;
}

bool Report::SetGridTitleCellCaption(const QString& name, const QString& caption)
{
    bool found = false;
    // Goes on after a match, so cells that share a name all get the caption, whereas caption()
    // stops at the first.
    for (ReportCell& c : (m_atHead ? m_layout.head : m_layout.foot).cells)
        if (c.name == name) {
            c.caption = caption;
            found = true;
        }
    return found;
}

QString Report::caption(const QString& name) const
{
    for (const ReportArea* a : {&m_layout.head, &m_layout.foot})
        for (const ReportCell& c : a->cells)
            if (c.name == name) return c.caption;
    return {};
}

QStringList Report::texts() const
{
    QStringList out;
    for (const ReportCell& c : m_layout.head.cells) out << c.caption;
    // Rows are appended without a mark between them, each with ColCount() texts: after 3 head
    // cells, with 2 columns, row 1 column 0 is at index 3 + 1 × 2 + 0 = 5.
    for (const QStringList& r : m_rows) out << r;
    for (const ReportCell& c : m_layout.foot.cells) out << c.caption;
    return out;
}
