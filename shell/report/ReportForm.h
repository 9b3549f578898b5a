#pragma once
// The report window: a work window with the report grid reportGrid (its layout
// loaded from the window's layout file), a row of buttons, and the usual way
// of filling it. A new report window is a layout file, a query from its logic
// (a window writes no SQL of its own) and a few lines:
//
//   class frmczrz : public ReportForm {
//   public:
//       frmczrz() : ReportForm("frmczrz", "操作日志", ":/layouts/frmczrz.json") { standardButtons(); }
//   protected:
//       void load() override {
//           // setSourceTable(T::table()) when the query reads amounts of the table
//           if (fill(OperationLog::listQuery(), {}, "没有本月数据") == 0) return;
//           placeAt(2000, 0);
//           setUnitAndDate("Item7", "Item8");
//       }
//   };
//
// Buttons: standardButtons() gives 预览 (cmdpreview), 打印 (cmdprint) and
// 关闭 (cmdclose); windows with other names add their own with
// addPreviewButton/addPrintButton/addCloseButton/addButton.
#include "FormWindow.h"
#include "ReportView.h"
#include <QDate>
#include <QVariantList>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class Recordset;

class ReportForm : public FormWindow {
    Q_OBJECT
public:
    // Where the window goes: where load() puts it, or to the top left of the
    // main window each time it becomes the active window (optionally as wide
    // as the main window less 200 twips).
    enum class Placement { AsLoaded, TopLeftOnActivate, WideOnActivate };

    ReportForm(const QString& name, const QString& caption, const QString& layoutPath, QWidget* parent = nullptr);

    ReportView* grid() const { return reportGrid; }
    Report& report() { return reportGrid->report(); }

    QPushButton* addPreviewButton(const char* name = "cmdpreview", const QString& caption = QStringLiteral("预览"));
    QPushButton* addPrintButton(const char* name = "cmdprint", const QString& caption = QStringLiteral("打印"));
    QPushButton* addCloseButton(const char* name = "cmdclose", const QString& caption = QStringLiteral("关闭"));
    // A button without an action of its own (帮助, 查询 …); connect it yourself.
    QPushButton* addButton(const char* name, const QString& caption);
    void standardButtons();
    // A row above the grid for a window's pickers.
    QHBoxLayout* pickerRow();

    // Amounts are stored as millionths: a query's amount fields are shown in
    // units when the report knows them. Fields named as columns of
    // `table` take that column's type (also "sum(电量) as 电量"). Rows the
    // logic computes go to the sheet by their type's mapping instead
    // (reports/ReportSheet.h).
    void setSourceTable(const QString& table);
    // Run the query and show its rows: body column j shows field j. Returns the
    // number of rows; with none the body is emptied and, when given, the
    // empty message is shown (title "提示"). A failing query is reported
    // (DbErrors) and counts as none.
    int fill(const QString& query, const QVariantList& binds = {}, const QString& emptyMessage = {});
    // Set a head cell's caption (a foot cell's with atHead false).
    void setCaption(const QString& cell, const QString& text, bool atHead = true);
    // The unit and date cells: "单位:" + the office name, "打印日期 ：" + today.
    void setUnitAndDate(const QString& unitCell, const QString& dateCell,
                        const QString& unitPrefix = QStringLiteral("单位:"),
                        const QString& datePrefix = QStringLiteral("打印日期 ："));
    // A date as reports print it: 2003年10月31日.
    static QString printedDate(const QDate& d);

    void setPlacement(Placement p) { m_placement = p; }

public slots:
    // The print preview; it needs no printer.
    void PreviewReport();
    // PrinterCheck, then the printer dialog and the printer.
    void PrintReport();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void place();

    ReportView* reportGrid;
    Recordset* m_records; // the window's record set, held from load to close

private:
    QVBoxLayout* m_layout;
    QHBoxLayout* m_buttons;
    QHBoxLayout* m_pickers = nullptr;
    Placement m_placement = Placement::AsLoaded;
    bool m_watching = false;
    bool m_grown = false;
};

// A one-page form filled once through its named head cells (receipts).
class ReceiptForm : public ReportForm {
    Q_OBJECT
public:
    using ReportForm::ReportForm;
    // Set several head cells at once.
    void setCaptions(const QList<QPair<QString, QString>>& cells);
};
