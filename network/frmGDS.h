#pragma once
// 供电所信息维护: the one row of the supply office, created once and edited
// afterwards. Its name and business period feed the session.
#include "FieldEditorWithGrid.h"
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
    Recordset* m_offices;
    FieldBinder* m_binder;
    QGroupBox* officeFrame;
    QLineEdit* Text[16] = {};
    RecordButtons m_buttons;
    QLabel* officePicture;
    FieldEditorWithGrid* m_editor;
};
