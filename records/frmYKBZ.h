#pragma once
// 业扩报装管理: service applications under their business offices. The tree
// shows offices and their applications; the fields of the application shown
// sit in four tabs. A new application's number is drawn from the office's
// sequence and claimed again when it is saved, so two workstations never
// store one number.
#include "FieldEditorWithGrid.h"
#include "FormWindow.h"
#include "frmTFSJ.h"
#include <QPointer>
#include <QSqlDatabase>

class DataCombo;
class FieldBinder;
class KeyedTree;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class Recordset;


class frmYKBZ : public FormWindow {
    Q_OBJECT
public:
    explicit frmYKBZ(QWidget* parent = nullptr);
    FieldEditorWithGrid* editor() const { return m_editor; }
    // The fee receipt opened by 打印收据, while it is open.
    frmTFSJ* receipt() const { return m_receipt; }

protected:
    void load() override;

private:
    void BuildApplicationTree();
    void ApplicationNodeClicked(const QString& key);
    bool NewApplication();
    void EditOrSaveApplication();
    void DeleteApplication();
    void FindApplication();
    void FindNextApplication();
    void RenameApplicationNode(const QString& text);
    void SumConnectionFees();
    void OpenFeeReceipt();

    void showApplication(const QString& no);
    void setPickersFromRecord();
    void editModeChanged(bool editing);
    bool hasRecord() const;
    bool selectMatchingNode(int fromIndex, const QString& name, const QString& number);

    KeyedTree* applicationTree;
    Recordset* m_applications;
    Recordset* m_industries;
    QTabWidget* applicationTabs;
    QGroupBox *supplyPlanFrame, *acceptanceFrame, *surveyFrame, *feeFrame;
    QLineEdit* Text[28] = {};
    QComboBox* Combo[10] = {};
    DataCombo* industryList;
    QDateEdit *surveyedPicker, *paidPicker, *appliedPicker;
    RecordButtons m_buttons; // 新增申请, 修改/保存, 撤消, 删除, 帮助, 关闭
    QPushButton *receiptButton, *findButton, *findNextButton;
    QLineEdit *txthh, *txthm;
    FieldBinder* m_binder;
    FieldEditorWithGrid* m_editor;
    QString m_addedKey;   // the node of the application being created
    int m_foundIndex = 0;
    int m_nextIndex = 0;
    QPointer<frmTFSJ> m_receipt;
};
