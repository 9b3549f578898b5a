/*
 * Holds the controls and the recordset that the constructor wires together and the editor's
 * callbacks share.
 */
#pragma once
// 营业站信息维护: the business offices, listed in a grid and edited in fields.
#include "FieldEditorWithGrid.h"
#include "FormWindow.h"

class EditGrid;
class FieldBinder;
class FieldEditorWithGrid;
class QGroupBox;
class QLineEdit;
class QPushButton;
class Recordset;

class frmYYZ : public FormWindow {
    Q_OBJECT
public:
    explicit frmYYZ(QWidget* parent = nullptr);
    FieldEditorWithGrid* editor() const { return m_editor; }

protected:
    void load() override;

private:
    Recordset* m_stations;
    EditGrid* stationGrid;
    QGroupBox* stationFrame;
    // Indexed by control number, 1 to 15: slot 0 stays null, and slot 4 is the business period,
    // not a column of the office.
    QLineEdit* Text[16] = {};
    RecordButtons m_buttons;
    FieldBinder* m_binder;
    FieldEditorWithGrid* m_editor;
};
