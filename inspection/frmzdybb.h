#pragma once
// 用户自定义报表 (menu 综合查询): a query over one of three tables built from
// picks, shown in a read-only grid and printed. The picks are names from the
// table's own column list and the fixed operator list; the values are bound
// (see AdHocQuery). The conditions gathered are listed in conditionsBox and used by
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

    QRadioButton* readingsOption;
    QRadioButton* metersOption;
    QRadioButton* customersOption;
    QComboBox* displayColumnList;
    QLineEdit* displayColumnsBox;
    QComboBox* conditionColumnList;
    QComboBox* operatorList;
    QLineEdit* valueBox;
    QRadioButton* andOption;
    QRadioButton* orOption;
    QPushButton* addConditionButton;
    QLineEdit* conditionsBox;
    QPushButton* runButton;
    QPushButton* printButton;
    QPushButton* closeButton;
    QTableView* resultGrid;
    QStandardItemModel* m_rows;

    QString m_display = QStringLiteral("*");
    QList<AdHocQuery::Condition> m_conditions;
    QString m_table;
};
