#pragma once
// The accessory panel at the top left of the main window's client area.
#include "FormWindow.h"

class QLabel;
class QTimer;

class frmClock : public FormWindow {
    Q_OBJECT
public:
    explicit frmClock(QWidget* parent = nullptr);

private:
    QLabel* m_time;
    QTimer* m_timer;
};
