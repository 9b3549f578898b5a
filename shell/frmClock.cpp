/*
 * Draws a small analogue clock and offers buttons for the reference documents and for ending the
 * program. A timer polls the time ten times a second; tick() turns a new second into fresh line
 * positions, and paintEvent() draws those stored lines, so painting never reads the time itself. A
 * document button goes through the main window when there is one, otherwise straight to
 * ShowChildForm(). Dragging and fitHeight() act on frame(), the widget around the panel, not on
 * the panel alone.
 */
#include "Form.h"
#include "frmClock.h"
#include "Clock.h"
#include "ClockFace.h"
#include "Prompt.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {
const QColor kPanel(83, 131, 189);
const QColor kHands(255, 255, 155);
const QColor kSecondHand(255, 0, 0);
constexpr int kFaceTwips = 1900;

void placeTwips(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(twips(left), twips(top), twips(width), twips(height));
}
} // namespace

frmClock::frmClock(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmClock"));
    setWindowTitle(QString());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kPanel);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    // Read once here, so neither label changes when midnight passes. QDate numbers Monday 1 to
    // Sunday 7; the remainder by 7 leaves 1 to 6 alone and turns Sunday into 0.
    const QDate today = Clock::today();
    weekdayLabel = Form::control<QLabel>(this, "Label2");
    weekdayLabel->setText(QStringLiteral("     星期") + ChineseWeekdayName(today.dayOfWeek() % 7));
    placeTwips(weekdayLabel, 120, 2160, 1215, 375);
    dateLabel = Form::control<QLabel>(this, "Label1");
    dateLabel->setText(today.toString(QStringLiteral("yyyy年MM月dd日")));
    placeTwips(dateLabel, 120, 2520, 1700, 375);

    // The order must match documentButtons(), since both lists are read with the same index. The
    // tops run from 3600 in steps of 480, so the fifth button stands at 5520 and 退出 at 6000.
    QList<QPushButton**> buttons{&overviewButton, &rulesButton, &chargesButton, &lawsButton, &safetyButton};
    int top = 3600;
    for (int i = 0; i < buttons.size(); ++i) {
        const DocumentButton& d = documentButtons()[i];
        QPushButton* b = *buttons[i] = Form::button(this, d.name, QString::fromUtf8(d.caption));
        placeTwips(b, 360, top, 1215, 375);
        top += 480;
        const QString window = QString::fromLatin1(d.window);
        connect(b, &QPushButton::clicked, this, [this, window] { openDocument(window); });
    }
    exitButton = Form::button(this, "Command6", QStringLiteral("退出"));
    placeTwips(exitButton, 360, top, 1215, 375);
    connect(exitButton, &QPushButton::clicked, this, [] {
        if (Prompt::yesNo(QStringLiteral("你一定要退出吗？"))) Shell::endProgram();
    });

    trmClock = new ClockTimer(this);
    trmClock->setObjectName(QStringLiteral("trmClock"));
    connect(trmClock, &ClockTimer::timeout, this, &frmClock::tick);
    trmClock->start(100);
    // Fills m_lines at once, so that the first paint already has a face to draw.
    tick();
    // Its designed height where the work area has room for it; in a smaller
    // one it gives up the empty foot below its last button, never a button.
    setFixedWidth(twips(1900));
    setMinimumHeight(exitButton->geometry().bottom() + 1 + twips(120));
    setMaximumHeight(twips(7200));
    resize(twips(1900), twips(7200));
}

void frmClock::fitHeight(int room)
{
    QWidget* f = frame();
    // What the frame adds is taken off the room and put back after the limits are applied: with 20
    // pixels added, a room of 400 leaves the panel 380. When that is below the minimum height, the
    // minimum wins.
    const int decoration = f->height() - height();
    f->resize(f->width(), qBound(minimumHeight(), room - decoration, maximumHeight()) + decoration);
}

const QList<frmClock::DocumentButton>& frmClock::documentButtons()
{
    static const QList<DocumentButton> buttons{
        {"Command1", "基本概况", "frmyygk"}, {"Command2", "业务规程", "frmywgc"}, {"Command3", "收费指南", "frmsfzn"},
        {"Command4", "电力法规", "frmzcfg"}, {"Command5", "安全管理", "frmaqgl"},
    };
    return buttons;
}

void frmClock::tick()
{
    const QTime now = Clock::now().time();
    // Timeouts within the same second end here without a repaint. m_second starts at -1, which no
    // time has, so the first call gets through.
    if (now.second() == m_second) return;
    m_second = now.second();
    m_lines = ClockFace::lines(now);
    ++m_moves;
    update(0, 0, twips(kFaceTwips), twips(kFaceTwips));
}

void frmClock::openDocument(const QString& window)
{
    if (frmMain* main = frmMain::existing()) main->openWindow(window);
    else ShowChildForm(WindowRegistry::create(window));
}

void frmClock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The frame around the buttons.
    p.setPen(QPen(QColor(255, 255, 255, 160), 1));
    p.drawRoundedRect(QRectF(twips(120), twips(3240), twips(1725), qMin(twips(3495), height() - twips(3240) - 3)), 8, 8);
    // The face: (−1, −1) to (1, 1) over the top square.
    const double half = twips(kFaceTwips) / 2.0;
    p.translate(half, half);
    p.scale(half * 0.9, half * 0.9);
    for (int i = 0; i < m_lines.size(); ++i) {
        const bool hand = i == ClockFace::kHourHand || i == ClockFace::kMinuteHand;
        QPen pen(i == ClockFace::kSecondHand ? kSecondHand : kHands, hand ? 5 : 3);
        // Keeps the width in pixels; otherwise the scaling above would enlarge it too.
        pen.setCosmetic(true);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(m_lines[i]);
    }
}

void frmClock::mousePressEvent(QMouseEvent* e)
{
    m_grab = e->position().toPoint();
    e->accept();
}

void frmClock::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton)) return;
    // The frame follows the pointer, so each difference from m_grab is just the step still to be
    // made.
    QWidget* f = frame();
    // The panel's frame is moved about inside the main window's work area.
    f->move(f->pos() + e->position().toPoint() - m_grab);
    e->accept();
}
