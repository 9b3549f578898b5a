#pragma once
// 电费审核: the auditor marks the month's reading rows as audited.
#include "FormWindow.h"
#include "Keys.h"
#include "Period.h"
#include "ReadingRowSelector.h"
#include <QPair>
#include <QString>
#include <functional>

class EditGrid;
class PeriodChanged;
class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

class frmSH : public FormWindow {
    Q_OBJECT
public:
    explicit frmSH(QWidget* parent = nullptr);
    QMenu* popupMenu() const { return SH; }

protected:
    void load() override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    using Rows = ReadingRowSelector::Rows;
    void showRows(Rows which);
    void auditRowEdited(int row, int col);
    void auditAll();
    void unauditAll();
    void closeAuditForm();
    void refreshRow(int row);
    // The month was closed elsewhere: say so and show the new month's rows.
    void periodChanged(const PeriodChanged& e);
    bool guarded(const QString& what, const std::function<void()>& write);
    // The district chosen in the list (also when the grid shows a route).
    DistrictCode district() const;

    EditGrid* readingGrid;
    // 全部 / 台区 / 抄表序号 and the number search.
    ReadingRowSelector* m_rowsShown;
    QRadioButton* Optcdg;
    QPushButton* Cmdquit;
    QMenu* SH;
    QAction *QBSH, *QBXS;
    Period m_period; // the business period the rows belong to
    // The meter number and segment behind each grid row.
    QList<MeterSegment> m_keys;
};
