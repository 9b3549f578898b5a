#pragma once
// The accessory panel at the top left of the main window's client area: an
// analogue clock whose hands move once a second, the weekday and the date
// of the day it was opened, the five buttons of the reference documents and
// 退出. It is dragged about by any free spot.
#include "FormWindow.h"
#include <QLineF>
#include <QList>

class QLabel;
class QPushButton;
class ClockTimer;

class frmClock : public FormWindow {
    Q_OBJECT
public:
    explicit frmClock(QWidget* parent = nullptr);

    // The reference-document buttons: control name, caption, the window it opens.
    struct DocumentButton {
        const char* name;
        const char* caption;
        const char* window;
    };
    static const QList<DocumentButton>& documentButtons();

    // The fifteen lines of the face as drawn now, and how often the hands
    // have moved.
    QList<QLineF> faceLines() const { return m_lines; }
    int handMoves() const { return m_moves; }
    // Its height within `room` pixels of the work area, between the foot of
    // its last button and its designed height.
    void fitHeight(int room);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void tick();
    void openDocument(const QString& window);

    QLabel *dateLabel, *weekdayLabel;
    QPushButton *overviewButton, *rulesButton, *chargesButton, *lawsButton, *safetyButton, *exitButton;
    ClockTimer* trmClock;
    QList<QLineF> m_lines;
    int m_second = -1;
    int m_moves = 0;
    QPoint m_grab; // where the panel was taken hold of, in the panel
};
