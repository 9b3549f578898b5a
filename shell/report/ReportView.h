#pragma once
// The report grid of a report window (reportGrid): shows a Report as it will
// print, and carries the report operations the windows call. Every change
// shows at once.
#include "ReportLayout.h"
#include <QScrollArea>

class ReportView : public QScrollArea {
    Q_OBJECT
public:
    explicit ReportView(QWidget* parent = nullptr);

    void setReportLayout(const ReportLayout& layout);
    Report& report() { return m_report; }
    const Report& report() const { return m_report; }

    int RowCount() const { return m_report.RowCount(); }
    void setRowCount(int rows);
    int ColCount() const { return m_report.ColCount(); }
    void setColCount(int cols);
    void SetCellText(int row, int col, const QString& text);
    QString cellText(int row, int col) const { return m_report.cellText(row, col); }
    void SetFieldAlign(int col, int value);
    void DeleteRow(int start, int count);
    Decimal SumOfColumn(int col, int start, int count) const { return m_report.SumOfColumn(col, start, count); }
    void SetOpFocus(bool atHead) { m_report.SetOpFocus(atHead); }
    bool SetGridTitleCellCaption(const QString& name, const QString& caption);
    QString caption(const QString& name) const { return m_report.caption(name); }

    // Print the whole report with the layout's paper: the print preview
    // (preview), or the printer dialog and then the printer (printSetup), or
    // straight to the printer. No printer check here: see PrinterCheck().
    void PrintGrid(bool preview, bool printSetup);
    // The report as a PDF file.
    bool printToPdf(const QString& file) const;

    // Refresh the sheet after changes made through report().
    void refresh();

private:
    Report m_report;
    QWidget* m_sheet;
};
