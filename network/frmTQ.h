#pragma once
// 台区信息维护: the business offices and their transformer districts in a
// tree, the district's transformer in fields and its total meters in the
// grid below.
#include "FieldEditorWithGrid.h"
#include "FormWindow.h"
#include "Keys.h"
#include <QSqlDatabase>

class DataCombo;
class EditGrid;
class FieldBinder;
class FieldEditorWithGrid;
class KeyedTree;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class Recordset;

class frmTQ : public FormWindow {
    Q_OBJECT
public:
    explicit frmTQ(QWidget* parent = nullptr);
    FieldEditorWithGrid* editor() const { return m_editor; }

protected:
    void load() override;

private:
    enum class State { Browsing, Adding, Modifying, AddingMeter };
    void setButtons(State s);
    void codeChanged();
    void nodeClicked(const QString& key);
    void showDistrict(const DistrictCode& code);
    void showMeters(const DistrictCode& district);
    void readMetersOfCurrentDistrict();
    void rebuildTree();
    bool addDistrict();
    void addMeter();
    void newMeterDefaults();
    void deleteMeter();
    void claimKeys(QSqlDatabase db);
    // Whether the list of lines the window read offers the line.
    bool listsLine(const QString& lineCode) const;

    KeyedTree* districtTree;
    Recordset* m_districts;
    Recordset* m_districtMeters;
    EditGrid* meterGrid;
    QGroupBox* districtFrame;
    QLineEdit* Text[23] = {};
    DataCombo *modelList, *electricianList, *lineList, *kindList;
    Recordset *m_types, *m_models, *m_lines, *m_electricians;
    QComboBox* ownershipList;
    RecordButtons m_buttons;
    QPushButton *addMeterButton, *deleteMeterButton; // 新增电表, 删除电表
    FieldBinder* m_binder;
    FieldEditorWithGrid* m_editor;
    QString m_addedKey; // the tree node 增加 put in, until 保存 or 撤消
};
