#pragma once
// 新增电表信息管理: the network tree down to the meters at the left, the
// meter pane at the right. 增加电表 numbers a new meter of the last clicked
// customer (or of the clicked meter's customer) and opens the pane; 保存
// writes the meter with its split items, 撤消 drops it.
#include "FormWindow.h"
#include "StationTree.h"

class KeyedTree;
class MeterPane;
class QPushButton;

class frmDBSZ : public FormWindow {
    Q_OBJECT
public:
    explicit frmDBSZ(QWidget* parent = nullptr);
    MeterPane* pane() const { return m_pane; }
    bool isAdding() const { return !m_newKey.isEmpty(); }

protected:
    void load() override;

private:
    void ArchiveNodeClicked(const QString& key);
    void AddMeter();
    void SaveMeter();
    void CancelMeterEdit();
    void setAdding(bool on);
    QString lastCustomer() const;

    KeyedTree* customerTree;
    StationTree* m_tree;
    MeterPane* m_pane;
    SearchFrame m_search;
    QPushButton *cmdhelp, *cmdcancel, *cmddadd, *cmdsave, *cmdexit;
    QString m_lastKey; // the last clicked node
    QString m_newKey;  // the node of the meter being added
};
