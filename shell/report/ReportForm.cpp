/*
 * Builds a report window around a grid and a record set, and carries query results onto the sheet.
 * The constructor loads the layout, fill() copies the records' texts into the report body,
 * setCaption() writes the head and foot cells, and the buttons lead to the grid's preview or
 * printing. The first show inside a frame settles the window's size; for the placements that
 * follow activation it also starts watching the frame, so that the window is moved again each time
 * it becomes active.
 */
#include "ReportForm.h"
#include "SessionStart.h"
#include "DbErrors.h"
#include "Form.h"
#include "Printing.h"
#include "Prompt.h"
#include "Recordset.h"
#include "Clock.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

ReportForm::ReportForm(const QString& name, const QString& caption, const QString& layoutPath, QWidget* parent)
    : FormWindow(parent)
{
    setObjectName(name);
    setWindowTitle(caption);
    reportGrid = Form::control<ReportView>(this, "RsGrid1");
    try {
        reportGrid->setReportLayout(loadReportLayout(layoutPath));
    } catch (const LayoutError& e) {
        // A layout that cannot be loaded is only logged: the window is still built, and its grid
        // keeps the report it started with.
        qWarning("%s", e.what());
    }
    m_records = new Recordset(this);
    m_layout = new QVBoxLayout(this);
    m_layout->addWidget(reportGrid, 1);
    m_buttons = new QHBoxLayout;
    // The stretch comes before the buttons, so they gather at the right edge in the order they are
    // added.
    m_buttons->addStretch();
    m_layout->addLayout(m_buttons);
}

QPushButton* ReportForm::addButton(const char* name, const QString& caption)
{
    QPushButton* b = Form::button(this, name, caption);
    m_buttons->addWidget(b);
    return b;
}

QPushButton* ReportForm::addPreviewButton(const char* name, const QString& caption)
{
    QPushButton* b = addButton(name, caption);
    connect(b, &QPushButton::clicked, this, &ReportForm::PreviewReport);
    return b;
}

QPushButton* ReportForm::addPrintButton(const char* name, const QString& caption)
{
    QPushButton* b = addButton(name, caption);
    connect(b, &QPushButton::clicked, this, &ReportForm::PrintReport);
    return b;
}

QPushButton* ReportForm::addCloseButton(const char* name, const QString& caption)
{
    QPushButton* b = addButton(name, caption);
    connect(b, &QPushButton::clicked, this, &FormWindow::closeForm);
    return b;
}

void ReportForm::standardButtons()
{
    addPreviewButton();
    addPrintButton();
    addCloseButton();
}

QHBoxLayout* ReportForm::pickerRow()
{
    // Made on first request and put at index 0, above the grid; later calls return the same row,
    // so pickers can be added in several steps.
    if (!m_pickers) {
        m_pickers = new QHBoxLayout;
        m_layout->insertLayout(0, m_pickers);
    }
    return m_pickers;
}

void ReportForm::setSourceTable(const QString& table) { m_records->setTable(table); }

int ReportForm::fill(const QString& query, const QVariantList& binds, const QString& emptyMessage)
{
    int rows = 0;
    try {
        m_records->setQuery(query, binds);
        m_records->requery();
        rows = m_records->recordCount();
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("读取报表数据"));
        // A failed query takes the same path as an empty one: after the error report the body is
        // emptied and the caller's empty message, if given, is shown too.
        rows = 0;
    }
    Report& r = reportGrid->report();
    // Emptied before the row count is looked at, so that rows of an earlier fill do not stay on
    // the sheet when this query fails or finds nothing.
    r.setRowCount(0);
    if (rows == 0) {
        // `r` is changed behind the view's back, so the sheet must be refreshed by hand; doing it
        // before the prompt shows the emptied sheet behind the message.
        reportGrid->refresh();
        if (!emptyMessage.isEmpty()) Prompt::show(emptyMessage, QStringLiteral("提示"));
        return 0;
    }
    r.setRowCount(rows);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < m_records->fieldCount(); ++j) {
            // Amount fields come as texts in units (see setSourceTable).
            r.SetCellText(i, j, m_records->textAt(i, j));
        }
    // One refresh after the loop serves all cells, and also fits the sheet to the new number of
    // rows.
    reportGrid->refresh();
    return rows;
}

void ReportForm::setCaption(const QString& cell, const QString& text, bool atHead)
{
    // Head or foot is chosen on each call, so a caption does not depend on what an earlier call
    // selected.
    reportGrid->SetOpFocus(atHead);
    reportGrid->SetGridTitleCellCaption(cell, text);
}

void ReportForm::setUnitAndDate(const QString& unitCell, const QString& dateCell, const QString& unitPrefix,
                                const QString& datePrefix)
{
    setCaption(unitCell, unitPrefix + GetSupplyOfficeName());
    setCaption(dateCell, datePrefix + printedDate(Clock::today()));
}

// Month and day are padded to two digits: 5 March 2004 becomes 2004年03月05日.
QString ReportForm::printedDate(const QDate& d) { return d.toString(QStringLiteral("yyyy年MM月dd日")); }

void ReportForm::PreviewReport()
{
    // The preview draws on the screen: it needs no printer.
    reportGrid->PrintGrid(true, false);
}

void ReportForm::PrintReport()
{
    // The check belongs here because PrintGrid() makes none.
    if (!PrinterCheck()) return;
    reportGrid->PrintGrid(false, true);
}

void ReportForm::showEvent(QShowEvent* e)
{
    FormWindow::showEvent(e);
    // A report window that gives itself no size opens as wide as its sheet,
    // as far as the work area allows, and as high as the work area.
    if (!m_grown && frame() != this) {
        // Set even when the window sized itself: growing is tried once, and later shows leave
        // alone a size the user has chosen.
        m_grown = true;
        if (!sizedItself()) {
            growToShow(reportGrid);
            // Its rows come later: the pane takes the height there is.
            if (auto* sub = qobject_cast<QMdiSubWindow*>(frame()); sub && sub->mdiArea() && !sub->isMaximized()) {
                // The height left below the window's top edge: a viewport 700 high with the window
                // at 40 gives 660. The window is only ever made taller here, not shorter.
                const int height = sub->mdiArea()->viewport()->height() - sub->y();
                if (height > sub->height()) sub->resize(sub->width(), height);
            }
        }
    }
    if (!m_watching && m_placement != Placement::AsLoaded && frame() != this) {
        m_watching = true;
        frame()->installEventFilter(this);
        // Placed at once as well, so that the first show does not depend on an activation arriving
        // after the filter was installed.
        place();
    }
}

bool ReportForm::eventFilter(QObject* watched, QEvent* e)
{
    // The event is not consumed; the base class still gets to see it.
    if (watched == frame() && e->type() == QEvent::WindowActivate) place();
    return FormWindow::eventFilter(watched, e);
}

void ReportForm::place()
{
    if (m_placement == Placement::AsLoaded) return;
    QWidget* f = frame();
    f->move(0, 0);
    // The width is taken from the parent on each activation, so the window follows a main window
    // resized in between; its height is kept.
    if (m_placement == Placement::WideOnActivate && f->parentWidget())
        f->resize(f->parentWidget()->width() - twips(200), f->height());
}

void ReceiptForm::setCaptions(const QList<QPair<QString, QString>>& cells)
{
    // setCaption() is called with its default, so the names are looked up among the head cells
    // only.
    for (const auto& [name, text] : cells) setCaption(name, text);
}
