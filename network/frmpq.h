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
    EditGrid* areaGrid;
    QGroupBox* areaFrame;
    QLineEdit *codeBox, *nameBox, *descriptionBox;
    DataCombo* readerList;
    RecordButtons m_buttons;
    FieldBinder* m_binder;
    FieldEditorWithGrid* m_editor;
};
