#pragma once
// The rights editor: one row per governed menu item, one flag per role.
// Every edit is stored at once; 退出 applies them to the running session.
#include "FormWindow.h"

class EditGrid;
class Recordset;
class QPushButton;

class Frmczyqx : public FormWindow {
    Q_OBJECT
public:
    explicit Frmczyqx(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    EditGrid* rightsGrid;
    Recordset* m_rights;
    QPushButton* exitButton;
};
