#pragma once
// Printing texts at positions in millimetres from the paper's top-left
// corner, each text's top edge at the position given (as the cards' labels
// stand on their sheets). Positions designed in twips convert with twipsToMm.
#include <QFont>
#include <QPainter>
#include <QPrinter>
#include <QString>

namespace CardSheet {

constexpr double kTwipsPerMm = 56.69;
inline double twipsToMm(int twips) { return twips / kTwipsPerMm; }

class Writer {
public:
    explicit Writer(QPrinter* printer) : m_printer(printer), m_painter(printer)
    {
        m_dotsPerMm = printer->resolution() / 25.4;
        setFont(12);
    }
    bool isActive() const { return m_painter.isActive(); }
    void setFont(double points)
    {
        QFont f(QStringLiteral("宋体"));
        f.setPointSizeF(points);
        m_painter.setFont(f);
    }
    void text(double xMm, double yMm, const QString& text)
    {
        if (text.isEmpty()) return;
        const QPointF at(xMm * m_dotsPerMm, yMm * m_dotsPerMm + m_painter.fontMetrics().ascent());
        m_painter.drawText(at, text);
    }
    void newPage() { m_printer->newPage(); }

private:
    QPrinter* m_printer;
    QPainter m_painter;
    double m_dotsPerMm = 1;
};

}
