#pragma once
// 片区设置: the reading areas and the meter reader of each.
#include "FieldEditorWithGrid.h"
#include "FormWindow.h"

class DataCombo;
class EditGrid;
class FieldBinder;
class FieldEditorWithGrid;
class QGroupBox;
class QLineEdit;
class QPushButton;
class Recordset;

class frmpq : public FormWindow {
    Q_OBJECT
public:
    explicit frmpq(QWidget* parent = nullptr);
    FieldEditorWithGrid* editor() const { return m_editor; }

protected:
    void load() override;

private:
    // The code of the record shown as it is stored; empty for a new one.
    QString storedCode() const;

    Recordset* m_areas;
    Recordset* m_readers;
    EditGrid* VS;
    QGroupBox* Frame1;
    QLineEdit *Text1, *Text2, *Text3;
    DataCombo* DataCombo1;
    RecordButtons m_buttons;
    FieldBinder* m_binder;
    FieldEditorWithGrid* m_editor;
};
