#pragma once
// Which of the month's reading rows a window lists: all of them, one
// district's (台区), one route's (抄表序号), and a customer found in the list
// by a typed number (编号查询). The reading windows and the audit share it;
// each adds its own base condition and order to the condition given here.
#include "OrgCode.h"
#include <QSqlDatabase>
#include <QWidget>

class EditGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class ReadingRowSelector : public QWidget {
    Q_OBJECT
public:
    enum class Rows { All, District, Route };

    struct Options {
        const char* allName = "Option1"; // the objectName of the 全部 choice
        // The district list stays usable while a route is listed (the
        // reading window counts the district's meters then).
        bool districtWithRoute = true;
    };
    explicit ReadingRowSelector(QWidget* parent, Options options);

    // The districts of zd_tq_byq, by name.
    void loadDistricts(QSqlDatabase db);

    // Set the choice shown, without telling anyone.
    void choose(Rows which);
    Rows chosen() const { return m_rows; }
    // The district code chosen in the list (also while a route is listed);
    // empty when none is.
    QString district() const;
    QString route() const;

    // The rows of the choice made, as a condition on the reading table's
    // columns: "1=1" for all, the district's meters, the route's. A district
    // choice without a district matches nothing.
    OrgCode::Condition condition() const;
    // The chosen district's meters (all meters when 全部 is chosen).
    OrgCode::Condition districtCondition() const;

    // A further choice on the same line that lists nothing of its own (it
    // only sets the district list aside).
    QRadioButton* addChoice(const char* name, const QString& text);

    // The search box and its caption, for the window to place; a number
    // typed there (whole, or its last seven characters) selects the
    // customer's first row in `grid`'s column `customerColumn`.
    QLineEdit* searchBox() const { return customerBox; }
    QLabel* searchCaption() const { return m_searchCaption; }
    void searchIn(EditGrid* grid, int customerColumn);

signals:
    // The operator chose which rows to list.
    void rowsChosen(ReadingRowSelector::Rows which);

private:
    void pick(Rows which);
    void findCustomerRow();

    Options m_options;
    QRadioButton *m_all, *Opttq, *Optxh;
    QComboBox* DataComTQ;
    QComboBox* routeList;
    QLineEdit* customerBox;
    QLabel* m_searchCaption;
    EditGrid* m_grid = nullptr;
    int m_customerColumn = 0;
    Rows m_rows = Rows::All;
};
