#include "Form.h"
#include "FormWindow.h"
#include <QCloseEvent>
#include <QHeaderView>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QMdiArea>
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
    keepInsideWorkArea();
}

void FormWindow::setClientSizeTwips(int widthTwips, int heightTwips)
{
    // The layout's minimum still holds; otherwise the window takes this size
    // whatever its layout would prefer.
    m_sized = true;
    const QSize client = QSize(twips(widthTwips), twips(heightTwips)).expandedTo(minimumSizeHint());
    QWidget* f = frame();
    if (f == this) {
        resize(client);
        return;
    }
    const QSize decoration = f->size() - size();
    f->resize(client + decoration);
    keepInsideWorkArea();
}

void FormWindow::keepInsideWorkArea()
{
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    if (!area || !area->isVisible()) return;
    const QSize work = area->viewport()->size();
    // The frame keeps its place and gives up size first, as far as the
    // layout allows (a window placing its controls itself keeps its size,
    // or gives up as much as its minimum size allows); only then does it
    // move back towards the top left.
    const QSize least = layout()                    ? minimumSizeHint().expandedTo(minimumSize())
                        : minimumSize().isEmpty() ? size()
                                                  : minimumSize().boundedTo(size());
    const QSize smallest = least + (sub->size() - size());
    QRect r = sub->geometry();
    if (r.right() >= work.width()) r.setWidth(qMax(smallest.width(), work.width() - r.left()));
    if (r.bottom() >= work.height()) r.setHeight(qMax(smallest.height(), work.height() - r.top()));
    r.setSize(r.size().boundedTo(work));
    if (r.right() >= work.width()) r.moveRight(work.width() - 1);
    if (r.bottom() >= work.height()) r.moveBottom(work.height() - 1);
    if (r != sub->geometry()) sub->setGeometry(r);
}

void FormWindow::growToShow(QAbstractScrollArea* view)
{
    if (!view) return;
    QSize lack;
    if (auto* table = qobject_cast<QTableView*>(view)) {
        lack.setWidth(table->horizontalHeader()->length() - table->viewport()->width());
    } else if (auto* tree = qobject_cast<QTreeView*>(view)) {
        // The tree is given the width of its longest node shown, and keeps it.
        lack.setWidth(static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(0) - tree->viewport()->width());
        if (lack.width() > 0) {
            const int width = tree->width() + lack.width();
            tree->setMaximumWidth(qMax(tree->maximumWidth(), width));
            tree->setMinimumWidth(width);
        }
    } else if (auto* area = qobject_cast<QScrollArea*>(view); area && area->widget()) {
        lack = area->widget()->size() - area->viewport()->size();
    }
    lack = lack.expandedTo(QSize(0, 0));
    if (lack.isNull()) return;
    QWidget* f = frame();
    // A scroll bar that is no longer needed gives its room back as well.
    f->resize(f->size() + lack);
    keepInsideWorkArea();
}

bool FormWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == frame() && watched != this && e->type() == QEvent::WindowStateChange && placesItsControls()) {
        // Maximised, such a window would stand bare in a corner of the work
        // area without its frame: it goes back to its own size.
        auto* sub = qobject_cast<QMdiSubWindow*>(frame());
        if (sub && sub->isMaximized())
            QTimer::singleShot(0, sub, [sub] {
                if (sub->isMaximized()) sub->showNormal();
            });
    }
    return QWidget::eventFilter(watched, e);
}

void FormWindow::closeForm()
{
    frame()->close();
}

void FormWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!m_watchingFrame && frame() != this) {
        m_watchingFrame = true;
        frame()->installEventFilter(this);
        if (auto* sub = qobject_cast<QMdiSubWindow*>(frame()); sub && placesItsControls() && sub->isMaximized())
            QTimer::singleShot(0, sub, [sub] {
                if (sub->isMaximized()) sub->showNormal();
            });
    }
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
