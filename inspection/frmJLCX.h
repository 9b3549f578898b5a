#pragma once
// 计量信息查询: the pages of 计量信息录入, read-only, and one criterion on the
// list of meters in service: the customer's name, the model, or the meter
// type (the type when one is given, else the model, else the name). The
// criterion filters the rows already read, matching the whole text of its
// column; the text is never part of a statement.
#include "FormWindow.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTabBar;
class QTableView;

class frmJLCX : public FormWindow {
    Q_OBJECT
public:
    explicit frmJLCX(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void pageChanged(int index);
    void showPage(int index);
    void findClicked();

    QTabBar* pageTabs;
    QTableView* pageGrid;
    QStandardItemModel* m_rows;
    QSortFilterProxyModel* m_filter;
    QLineEdit* txtname;
    QLineEdit* txtxh;
    QComboBox* cbolx;
    QPushButton* cmdfind;
    QPushButton* cmdback;
    QPushButton* cmdclose;
    QPushButton* cmdHELP;
};
