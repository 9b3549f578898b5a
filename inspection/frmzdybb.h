#pragma once
// 用户自定义报表 (menu 综合查询): a query over one of three tables built from
// picks, shown in a read-only grid and printed. The picks are names from the
// table's own column list and the fixed operator list; the values are bound
// (see AdHocQuery). The conditions gathered are listed in Text3 and used by
// the next 执行查询, which empties them.
#include "AdHocQuery.h"
#include "FormWindow.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTableView;

class frmzdybb : public FormWindow {
    Q_OBJECT
public:
    explicit frmzdybb(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void LoadFieldLists();
    void RunAdHocQuery();
    void tableChosen(const QString& table);
    void displayColumnChosen(int index);
    void addCondition();
    void printResult();

    QRadioButton* Option3;
    QRadioButton* Option4;
    QRadioButton* Option5;
    QComboBox* Combo2;
    QLineEdit* Text1;
    QComboBox* Combo3;
    QComboBox* Combo1;
    QLineEdit* Text2;
    QRadioButton* Option1;
    QRadioButton* Option2;
    QPushButton* Command1;
    QLineEdit* Text3;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    QTableView* VS;
    QStandardItemModel* m_rows;

    QString m_display = QStringLiteral("*");
    QList<AdHocQuery::Condition> m_conditions;
    QString m_table;
};
