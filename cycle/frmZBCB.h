#pragma once
// 台区电量: the month's readings of the district and feeder-line master meters.
#include "Period.h"
#include "FormWindow.h"
#include "ReadingLogic.h"
#include <QHash>

class EditGrid;
class QPushButton;
class QRadioButton;

class frmZBCB : public FormWindow {
    Q_OBJECT
public:
    explicit frmZBCB(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void showView(bool districts);
    // The row's cells as the month row now stands.
    void showRowAgain(int row);
    void masterReadingEdited(int row, int col);

    EditGrid* readingGrid;
    QRadioButton *Opttqzb, *optxlzb;
    QPushButton* Cmdquit;
    Period m_period; // the business period when the window opened
    bool m_districts = true;
    // The districts' loss as the grid shows it, by master meter: a loss
    // typed is stored only over it.
    QHash<DistrictMeterNumber, Cycle::DistrictLoss> m_lossSeen;
};
