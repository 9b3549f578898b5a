#pragma once
// 供电所信息维护: the one row of the supply office, created once and edited
// afterwards. Its name and business period feed the session.
#include "FormWindow.h"

class FieldBinder;
class FieldEditorWithGrid;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Recordset;

class frmGDS : public FormWindow {
    Q_OBJECT
public:
    explicit frmGDS(QWidget* parent = nullptr);

protected:
    void load() override;

public:
    FieldEditorWithGrid* editor() const { return m_editor; }

private:
    Recordset* Adodc1;
    FieldBinder* m_binder;
    QGroupBox* Frame1;
    QLineEdit* Text[16] = {};
    QPushButton *Command1, *Command2, *Command3, *Command4, *Command5;
    QLabel* Picture1;
    FieldEditorWithGrid* m_editor;
};
