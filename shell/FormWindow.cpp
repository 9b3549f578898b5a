#include "Form.h"
#include "FormWindow.h"
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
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

ChildAccessKeys::ChildAccessKeys(QMdiArea* area) : QObject(area), m_area(area) {}

namespace {

// The controls of `form` that answer `key` as their access key: buttons to
// press, labels whose box takes the focus; those shown and enabled only.
QList<QWidget*> answering(FormWindow* form, const QKeySequence& key)
{
    QList<QWidget*> out;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy()) text = l->text();
        else continue;
        if (!w->isVisible() || !w->isEnabled() || QKeySequence::mnemonic(text) != key) continue;
        out << w;
    }
    return out;
}

// The work window whose keys an event for `watched` reaches first: the
// active one of the main window the event is for, none while a dialog or a
// menu of its own has the keyboard.
FormWindow* activeForm(QMdiArea* area, QObject* watched)
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != area->window()) return nullptr;
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (p->inherits("QMenuBar") || p->inherits("QMenu")) return nullptr;
        // The keyboard is in a work window of the area.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(p); sub && sub->mdiArea() == area)
            return qobject_cast<FormWindow*>(sub->widget());
    }
    // Elsewhere in the main window (its tool bar): the active work window's.
    QMdiSubWindow* sub = area->activeSubWindow() ? area->activeSubWindow() : area->currentSubWindow();
    return sub ? qobject_cast<FormWindow*>(sub->widget()) : nullptr;
}

} // namespace

bool ChildAccessKeys::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    const Qt::KeyboardModifiers mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods != Qt::AltModifier || k->key() < Qt::Key_0 || k->key() > Qt::Key_Z) return false;
    FormWindow* form = activeForm(m_area, watched);
    if (!form) return false;
    const QList<QWidget*> controls = answering(form, QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(k->key()))));
    if (controls.isEmpty()) return false;
    // The override keeps the key from the main window's menus; the key
    // itself then comes here and acts.
    e->accept();
    if (e->type() == QEvent::ShortcutOverride) return true;
    if (controls.size() > 1) {
        // Several controls of one letter: the next one takes the focus.
        const qsizetype at = controls.indexOf(QApplication::focusWidget());
        controls[(at + 1) % controls.size()]->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    QWidget* w = controls.first();
    if (auto* l = qobject_cast<QLabel*>(w)) {
        l->buddy()->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    auto* b = static_cast<QAbstractButton*>(w);
    if (b->focusPolicy() != Qt::NoFocus) b->setFocus(Qt::ShortcutFocusReason);
    b->click();
    return true;
}
