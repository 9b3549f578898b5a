#include "Form.h"
#include "FormWindow.h"
#include "Communal.h"
#include <QCloseEvent>
#include <QMdiSubWindow>

FormWindow::FormWindow(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

QWidget* FormWindow::frame() const
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub;
    return const_cast<FormWindow*>(this);
}

void FormWindow::placeAt(int leftTwips, int topTwips)
{
    frame()->move(twips(leftTwips), twips(topTwips));
}

void FormWindow::setClientSizeTwips(int widthTwips, int heightTwips)
{
    // The layout's minimum still holds; otherwise the window takes this size
    // whatever its layout would prefer.
    const QSize client = QSize(twips(widthTwips), twips(heightTwips)).expandedTo(minimumSizeHint());
    QWidget* f = frame();
    if (f == this) {
        resize(client);
        return;
    }
    const QSize decoration = f->size() - size();
    f->resize(client + decoration);
}

void FormWindow::closeForm()
{
    frame()->close();
}

void FormWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!m_loaded) {
        m_loaded = true;
        load();
    }
}

void FormWindow::closeEvent(QCloseEvent* e)
{
    QWidget::closeEvent(e);
    if (e->isAccepted()) emit closed();
}
