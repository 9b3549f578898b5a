#pragma once
// The lists of what left the register (closed accounts, removed and
// replaced meters): an A3 report filled once when the window opens, with
// 打印, 预揽, 设置打印机, 帮助 and 退出, placed at the top left whenever it is
// activated.
#include "ReportForm.h"

class RegisterListForm : public ReportForm {
    Q_OBJECT
public:
    struct List {
        QString name, caption, layout;
        QString table;        // the archive read, for the types of its columns
        QString query;
        QString emptyMessage; // shown when the archive is empty
    };
    explicit RegisterListForm(const List& list, QWidget* parent = nullptr);

protected:
    void load() override;

private:
    List m_list;
};
