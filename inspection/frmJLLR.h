#pragma once
// 计量信息录入: the registers of metering equipment and metering staff, one
// page each, and a first page listing the meters in service (read-only). One
// editable grid shows the current page; 增加 and 删除 serve the register
// pages only. An edited row is written when the user leaves it, and by 保存.
// Changes not yet written are saved or dropped, as the user answers, before
// another page is shown or the window closes.
#include "FormWindow.h"

class EditGrid;
class QPushButton;
class QTabBar;
class Recordset;

class frmJLLR : public FormWindow {
    Q_OBJECT
public:
    explicit frmJLLR(QWidget* parent = nullptr);

protected:
    void load() override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool onRegisterPage() const;
    void pageChanged(int index);
    void loadPage();
    void updateNavButtons();
    void moveTo(int record);
    void addClicked();
    void deleteClicked();

    QTabBar* pageTabs;
    EditGrid* pageGrid;
    Recordset* m_pageRows;
    QPushButton* cmdadd;
    QPushButton* cmddel;
    QPushButton* cmdsave;
    QPushButton* cmdfirst;
    QPushButton* cmdup;
    QPushButton* cmddown;
    QPushButton* cmdlast;
    QPushButton* cmdexit;
    int m_page = 0;
};
