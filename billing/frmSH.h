#pragma once
// 电费审核: the auditor marks the month's reading rows as audited.
#include "FormWindow.h"
#include <QPair>
#include <QString>
#include <functional>

class EditGrid;
class PeriodChanged;
class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

class frmSH : public FormWindow {
    Q_OBJECT
public:
    explicit frmSH(QWidget* parent = nullptr);
    QMenu* popupMenu() const { return SH; }

protected:
    void load() override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    enum class Rows { All, District, Route };
    void showRows(Rows which);
    void findCustomerRow();
    void auditRowEdited(int row, int col);
    void auditAll();
    void unauditAll();
    void closeAuditForm();
    void refreshRow(int row);
    // The month was closed elsewhere: say so and show the new month's rows.
    void periodChanged(const PeriodChanged& e);
    bool guarded(const QString& what, const std::function<void()>& write);
    // The district chosen in the list (also when the grid shows a route).
    QString district() const;

    EditGrid* VS;
    QComboBox* DataComTQ;
    QComboBox* Combo1;
    QRadioButton *Optxh, *Opttq, *OptCun, *Optcdg;
    QLineEdit* Text1;
    QPushButton* Cmdquit;
    QMenu* SH;
    QAction *QBSH, *QBXS;
    Rows m_rows = Rows::All;
    QString m_period; // the business period the rows belong to
    // The meter number and segment behind each grid row.
    QList<QPair<QString, QString>> m_keys;
};
