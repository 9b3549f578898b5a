#pragma once
// The customer tree of the record windows: supply office → business offices
// → transformer districts → customers (→ meters), read lazily: a district's
// customers when the district is clicked, a customer's meters when the
// customer is clicked (in the windows that show meters). Nodes already in the
// tree stay; a second click adds only what was stored since.
//
// The search frame beside it finds a customer by short number (the last seven
// characters of 用户编号) or by name and selects its node; 继续查找 walks on
// through the results, forward only in tree order.
#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <functional>

class KeyedTree;
class QVBoxLayout;
class QWidget;

// The pictures of the tree: "yyz", "gb", "zb", "yh", "db", "ty", "cc".
void InstallStationPictures(KeyedTree* tree);

// root → offices → districts. Only offices and districts are read.
void BuildStationTree(KeyedTree* tree, QSqlDatabase db);

class StationTree : public QObject {
    Q_OBJECT
public:
    enum class Levels { Customers, CustomersAndMeters };
    enum class MeterPictures { NewMeter, Archive };

    StationTree(KeyedTree* tree, Levels levels, QObject* parent = nullptr);
    // The tree of a record window, named as designed, made in `window`, and its reader.
    static StationTree* inWindow(QWidget* window, Levels levels);
    void setConnection(QSqlDatabase db) { m_db = db; }
    void setMeterPictures(MeterPictures p) { m_meterPictures = p; }
    KeyedTree* tree() const { return m_tree; }

    // BuildStationTree, then select and expand `selectKey` (the first office
    // when empty).
    void build(const QString& selectKey = {});
    // Add the children of a clicked node that are not in the tree yet:
    // customers of a district, meters of a customer (when meters are shown).
    void loadChildren(const QString& key);

    // FindCustomerInTree: search by name (when not blank) or short number;
    // both blank searches the results already held. Selects the first
    // result's node, or tells that its district is not loaded yet. Returns
    // the first result's number (empty when none was found).
    QString find(const QString& shortNumber, const QString& name);
    // FindNextInTree: the next result; its node is selected when it stands
    // after the last match. Returns the result's number, empty after the last
    // one (the end message has been shown then).
    QString findNext();
    QStringList results() const { return m_results; }
    bool canFindNext() const { return m_canFindNext; }

signals:
    // 继续查找 is enabled only after a search with two or more results.
    void findNextEnabled(bool enabled);

private:
    int matchFrom(int from, const QString& customerNumber);
    void setCanFindNext(bool on);

    KeyedTree* m_tree;
    Levels m_levels;
    MeterPictures m_meterPictures = MeterPictures::NewMeter;
    QSqlDatabase m_db;
    QStringList m_results;
    int m_resultRow = -1;
    int m_position = 0; // index in tree order from which FindNextInTree goes on
    bool m_canFindNext = false;
};

class QGroupBox;
class QLineEdit;
class QPushButton;
// ClearOtherSearchFields: a click into one search box empties the other.
void ClearOtherSearchFields(QLineEdit* numberBox, QLineEdit* nameBox);

// The search frame beside the tree (查询): the number and name boxes
// (txtid, txtname), 查找 and 继续查找 (cmdfind, cmdnextfind; the latter off
// until a search finds two or more customers).
struct SearchFrame {
    QGroupBox* frame;
    QLineEdit *txtid, *txtname;
    QPushButton *cmdfind, *cmdnextfind;
};
SearchFrame makeSearchFrame(QWidget* parent, StationTree* tree);
// The customer a search (查找, 继续查找) finds goes to `show`; none, nothing.
void showFoundCustomers(const SearchFrame& search, StationTree* tree, QObject* context,
                        std::function<void(const QString& number)> show);

// The left column of a record window: the tree above the search frame, both
// `widthTwips` wide.
QVBoxLayout* treeAboveSearch(KeyedTree* tree, QGroupBox* searchFrame, int widthTwips);
