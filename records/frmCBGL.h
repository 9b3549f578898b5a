#pragma once
// Taking meters out of service and replacing them. 拆表管理 (frmCBGL) and
// 电表更换管理 (frmHBGL) are one window with another main command: the
// network tree down to the meters, a customer search by short number, and
// the meter pane, read-only, showing the meter chosen in the tree. Both act
// only on the meter whose node is chosen.
//   拆表  asks for the final readings and marks the meter removed.
//   换表  asks for the old meter's final readings and opens the pane for the
//         new meter's data; 确定 stores the meter and archives the old one.
#include "Period.h"
#include "ArchiveLogic.h"
#include "FormWindow.h"
#include <optional>

class KeyedTree;
class MeterPane;
class QLineEdit;
class QPushButton;
class StationTree;

class MeterChangeWindow : public FormWindow {
    Q_OBJECT
public:
    enum class Mode { Removal, Replacement };
    MeterChangeWindow(Mode mode, QWidget* parent = nullptr);
    MeterPane* pane() const { return m_pane; }
    bool isReplacing() const { return m_replacing; }

protected:
    void load() override;
    void closeEvent(QCloseEvent* e) override;

private:
    void ArchiveNodeClicked(const QString& key);
    void FindCustomer();
    void RemoveMeter();
    void ReplaceMeter();
    void ConfirmMeterReplacement();
    void setReplacing(bool on);
    // The meter of the chosen node when the pane shows it; empty otherwise.
    QString chosenMeter() const;
    // Ask for the final readings of a meter; nothing when they were not all
    // given as numbers (the reason has been shown).
    std::optional<FinalReadings> askReadings(const MeterState& m, const QString& title);

    Mode m_mode;
    KeyedTree* customerTree;
    StationTree* m_tree;
    MeterPane* m_pane;
    QLineEdit* txtid;
    QPushButton *cmdfind, *changeButton, *helpButton, *closeButton, *confirmButton = nullptr;
    QString m_lastKey;
    FinalReadings m_readings;
    bool m_replacing = false;
    Period m_period; // the business period the window works in
};

class frmCBGL : public MeterChangeWindow {
    Q_OBJECT
public:
    explicit frmCBGL(QWidget* parent = nullptr) : MeterChangeWindow(Mode::Removal, parent) {}
};

class frmHBGL : public MeterChangeWindow {
    Q_OBJECT
public:
    explicit frmHBGL(QWidget* parent = nullptr) : MeterChangeWindow(Mode::Replacement, parent) {}
};
