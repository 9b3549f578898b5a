#pragma once
// 新建用户信息: the network tree with the customer search at the left, the
// customer's fields at the right. 新建 stores a customer of the selected
// district at once under its next number with the standard defaults; the
// fields open for editing until 保存 stores them or 撤消 takes the new
// customer back.
#include "FormWindow.h"
#include "StationTree.h"
#include <QSqlDatabase>

class DataCombo;
class FieldBinder;
class KeyedTree;
class QGroupBox;
class QLineEdit;
class QPushButton;
class Recordset;

// Asked when the window is left while a new customer is half made.
inline const QString kLeaveNewCustomer = QStringLiteral("新建的用户信息尚未保存，是否保存？");

class frmYHSZ : public FormWindow {
    Q_OBJECT
public:
    explicit frmYHSZ(QWidget* parent = nullptr);
    bool isAdding() const { return m_adding; }

protected:
    void load() override;
    void closeEvent(QCloseEvent* e) override;

private:
    void CreateCustomer();
    // Whether the customer was stored.
    bool SaveNewCustomer();
    void UndoNewCustomer();
    void OpenApplicationPicker();
    void ArchiveNodeClicked(const QString& key);
    void RenameCustomerNode(const QString& name);
    void showCustomer(const QString& number);
    void fillDistrictMeters(const QString& districtCode);
    void setCreating(bool on);
    QSqlDatabase db() const;

    KeyedTree* customerTree;
    StationTree* m_tree;
    Recordset* m_customer;
    Recordset *m_areas, *m_industries, *m_natures, *m_districtMeters;
    FieldBinder* m_binder;
    QGroupBox* customerFrame;
    SearchFrame m_search;
    QLineEdit* txtName;
    DataCombo *cboArea, *cboIndustry, *cboNature, *cboDistrictMeter;
    QPushButton *cmdadd, *cmdundo, *cmdsave, *cmdexit, *cmdhelp, *applicationButton;
    bool m_adding = false;
    QString m_newKey; // the node of the customer being created
};
