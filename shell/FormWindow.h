#pragma once
// Base of the work windows that open inside the main window. A window places
// itself in twips relative to the main window's client area, as the office's
// screens have always had them.
#include <QWidget>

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

private:
    void keepInsideWorkArea();
    bool m_loaded = false;
};
