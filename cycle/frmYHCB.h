#pragma once
// 录入用户电表抄见数: the readings of the customers' meters typed by hand.
#include "Period.h"
#include "FormWindow.h"
#include "ReadingLogic.h"
#include "ReadingRowSelector.h"
#include <QHash>
#include <memory>

class EditGrid;
class SaveRefused;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
namespace Cycle { class ReadingColumns; }

class frmYHCB : public FormWindow {
    Q_OBJECT
public:
    explicit frmYHCB(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    using Rows = ReadingRowSelector::Rows;
    void showRows(Rows which);
    void countReadings();
    void readingEdited(int row, int col);
    void unlockPreviousReading();
    void refreshRow(int row);
    // What the operator saw of a grid row (1-based): as read last.
    Cycle::ReadingSeen seenAt(int row) const;
    // A save refused (nothing written): say so, follow a closed month, and
    // show the rows as they stand now.
    void refused(const SaveRefused& e, int row);

    EditGrid* readingGrid;
    // 全部 / 台区 / 抄表序号 and the number search.
    ReadingRowSelector* m_rowsShown;
    QPushButton *countButton, *Cmdquit;
    QLabel* StatusBar1;
    bool m_previousUnlocked = false;
    // The rows the grid shows, as the query gave them (meter number and
    // segment first): shared with the grid, never copied.
    std::shared_ptr<const Cycle::ReadingColumns> m_readings;
    Cycle::ReadingLimits m_limits;
    Period m_period; // the business period the rows belong to
    // Grid rows read again since the grid was filled, by grid row.
    QHash<int, Cycle::ReadingSeen> m_seen;
};
