#pragma once
// 操作员维护: the operators in a grid (name and role). A new operator gets
// role c and the initial password asked for at 增加用户; edits are written
// when the grid leaves the row and by 保存.
#include "FormWindow.h"
#include <QHash>

class DbError;
class EditGrid;
class QLabel;
class QPushButton;
class Recordset;

class frmCZYWH : public FormWindow {
    Q_OBJECT
public:
    explicit frmCZYWH(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void addClicked();
    void deleteClicked();
    void saveClicked();
    void nameEdited(int row, int col);
    // A refused write: the reason, and the refused row stays in the grid.
    void writeRefused(const DbError& e);
    // Write the row being edited; false (and said why) when it is refused.
    bool writePending();

    EditGrid* operatorGrid;
    Recordset* m_operators;
    QPushButton *cmdadd, *cmddelete, *cmdsave, *cmdexit;
    QLabel* rolesNoteLabel;
    QString m_initialPasswordHash; // of the operator added last, stored with its row
    QString m_sessionName;         // the session's operator before a write that may rename him
    // The operators' numbers by the names the grid was given and has written;
    // an operator is deleted and renamed as the one numbered so.
    QHash<QString, qint64> m_numbers;
    // Read the rows and their numbers again.
    void reload();
};
