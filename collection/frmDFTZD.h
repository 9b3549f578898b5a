#pragma once
// 打印电费通知单(单户): the customer found in the organisation tree gets its
// payment notice for the current period, shown as two copies side by side
// and printed as text lines, two copies on one sheet with a rule between.
#include "FormWindow.h"
#include "NoticeLogic.h"

class KeyedTree;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;

class frmDFTZD : public FormWindow {
    Q_OBJECT
public:
    explicit frmDFTZD(QWidget* parent = nullptr);

    // Both copies for the customer (its 9-character number).
    void FillNoticePreview(const QString& customer);
    // The 打印 button.
    void PrintSingleNotice();
    // The notice as it prints, on any printer (also a PDF printer).
    void paintNotice(QPrinter* printer) const;
    bool hasPreview() const { return m_hasBill; }

protected:
    void load() override;

private:
    void nodeClicked(const QString& key);
    void find();
    void findNext();
    bool matches(const QString& key) const;
    // Test the nodes from `from` on; select the first match. Its index, or -1.
    int matchFrom(int from);

    KeyedTree* customerTree;
    QLineEdit *txtid, *txtname;
    QPushButton *cmdfind, *cmdnextfind;
    QLabel *firstTitle, *secondTitle;
    QLabel *labuser1, *labuser2, *labdl1, *labdl2, *labdf1, *labdf2, *labwy1, *labwy2, *labdate, *labdate1;

    Notices::NoticeText m_notice; // the customer previewed last
    bool m_hasBill = false;
    int m_resultCount = 0;        // customers whose name ends with the typed text
    int m_resultRow = 0;
    int m_nextPosition = 0;       // node index from which 继续查找 goes on
    int m_foundNode = -1;
    QString m_chosenNumber; // the whole number of the customer the typed number names
};
