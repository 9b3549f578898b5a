#pragma once
// 线路台区对照表: the feeder lines under the supply office; a click on a
// line adds the districts it supplies below it and shows how many there are.
// The window only reads.
#include "FormWindow.h"

class KeyedTree;
class QLineEdit;
class QPushButton;

class frmXLTQ : public FormWindow {
    Q_OBJECT
public:
    explicit frmXLTQ(QWidget* parent = nullptr);

protected:
    void load() override;

private:
    void ShowLineDistricts(const QString& key);

    KeyedTree* lineTree;
    QLineEdit* districtCountBox;
    QPushButton* closeButton;
};
