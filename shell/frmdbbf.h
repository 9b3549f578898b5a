#pragma once
// 数据备份 and 数据恢复: copy the database in use into a folder the operator
// chooses (a copy named after the day), or bring a copy listed in the backup
// log back. The work is done at the next tick of the window's timer, a busy
// bar showing meanwhile; each success is recorded in the backup log, each
// failure says why.
#include "FormWindow.h"

class QLabel;
class QProgressBar;
class QPushButton;
class ClockTimer;
class QTreeWidget;

class frmdbbf : public FormWindow {
    Q_OBJECT
public:
    explicit frmdbbf(QWidget* parent = nullptr);
    bool isWorking() const { return m_working; }

protected:
    void load() override;

private:
    void okClicked();
    void tick();

    QPushButton *cmdOk, *cmdclose;
    ClockTimer* tickTimer;
    QProgressBar* Animation1;
    QLabel* warningLabel;
    bool m_working = false;
    QString m_folder; // with its closing separator
    QString m_date;   // today, "yyyymmdd", at every tick
};

class frmdbhf : public FormWindow {
    Q_OBJECT
public:
    explicit frmdbhf(QWidget* parent = nullptr);
    bool isWorking() const { return m_working; }

protected:
    void load() override;

private:
    void listBackups();
    void chosen();
    void okClicked();
    void tick();

    QTreeWidget* backupList;
    QPushButton *cmdOk, *cmdclose;
    ClockTimer* tickTimer;
    QProgressBar* Animation1;
    QLabel* warningLabel;
    bool m_working = false;
    QString m_date; // of the chosen backup, as listed
    QString m_path; // its folder
};
