#pragma once
// 线路信息维护: the feeder lines in a tree, the line shown in fields and its
// total meter in the grid below.
#include "FieldEditorWithGrid.h"
#include "FormWindow.h"

class EditGrid;
class FieldBinder;
class FieldEditorWithGrid;
class KeyedTree;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class Recordset;

class frmXL : public FormWindow {
    Q_OBJECT
public:
    explicit frmXL(QWidget* parent = nullptr);
    FieldEditorWithGrid* editor() const { return m_editor; }

protected:
    void load() override;

private:
    void nodeClicked(const QString& key);
    void rebuildTree();
    void readMetersOfCurrentLine();

    KeyedTree* lineTree;
    Recordset* m_lines;
    Recordset* m_lineMeters;
    EditGrid* meterGrid;
    QGroupBox* lineFrame;
    QLineEdit* Text[14] = {};
    QComboBox* voltageList;
    RecordButtons m_buttons;
    FieldBinder* m_binder;
    FieldEditorWithGrid* m_editor;
};
