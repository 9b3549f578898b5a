#pragma once
// Base of the work windows that open inside the main window. A window places
// itself in twips relative to the main window's client area, as the office's
// screens have always had them.
#include <QWidget>

class QAbstractScrollArea;
class QMdiArea;

class FormWindow : public QWidget {
    Q_OBJECT
public:
    explicit FormWindow(QWidget* parent = nullptr);
    // The window's spec name (frmGDS ...) is its objectName.
    void placeAt(int leftTwips, int topTwips);
    void setClientSizeTwips(int widthTwips, int heightTwips);
    // Inside the main window the frame never reaches past the work area's
    // right or bottom edge: it shrinks as far as its layout allows, then
    // moves back.
    // Grow the frame, as far as the work area lets it, until the view shows
    // the whole width of its content (a grid's columns) and, for a scroll
    // area holding one widget (a report's sheet), its height too.
    void growToShow(QAbstractScrollArea* view);
    // Whether the window gave itself a size (setClientSizeTwips).
    bool sizedItself() const { return m_sized; }
    // A window that places its controls itself has one size: it is never
    // maximised, so it keeps its frame. Given a minimum size, it may be made
    // as small as that where the work area is smaller than the window.
    bool placesItsControls() const { return layout() == nullptr; }
    // Close the window (its frame too, inside the main window).
    void closeForm();
    // The frame that shows the window: itself, or its frame in the main window.
    QWidget* frame() const;

signals:
    void closed();

protected:
    // The window's load: runs once, when the window is first shown (after it
    // has been put into the main window, so that it can place itself).
    virtual void load() {}
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void keepInsideWorkArea();
    bool m_loaded = false;
    bool m_sized = false;
    bool m_watchingFrame = false;
};

// The access keys (关闭(&C), 帮助(&H) …) of the work window that is active in
// `area` come before the main window's own (its menus' 用电监察(&C) …):
// Alt and a letter presses the active window's button of that letter, or
// puts the focus on the box its label names. A letter that window does not
// use stays the main window's. Several of the window's controls with one
// letter take the focus in turn, as the keys do in a dialog. Installed on
// the application by the main window, for every work window alike.
class ChildAccessKeys : public QObject {
    Q_OBJECT
public:
    explicit ChildAccessKeys(QMdiArea* area);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QMdiArea* m_area;
};
