#pragma once
// 生成统计报表: runs the month's statistics build (after the period's
// reading, calculation and collection) and says how it went.
#include "FormWindow.h"

class QLabel;
class QProgressBar;
class QPushButton;

class frmSCBB : public FormWindow {
    Q_OBJECT
public:
    explicit frmSCBB(QWidget* parent = nullptr);

    static const QString kInstruction, kRunning, kDone;

private:
    void build();

    QLabel* instructionLabel;
    QProgressBar* Animation1; // busy while the build runs
    QPushButton* buildButton;
    QPushButton* closeButton;
};
