#pragma once
// The five inspection record books (用电监察): one window design over one
// book each, the book's rows in an editable grid listed by their date, with
// the buttons 增加, 修改/保存, 删除/撤消, 帮助 and 关闭. The captions of 修改
// and 删除 follow the edit mode; the edit mode itself is the window's own.
//
// Edits wait in the record set until 保存 writes them all in one transaction;
// 撤消 drops them all. Cells open (on a click, or by typing) only in edit
// mode; the columns with a choice list are edited by choosing from it.
// Closing the window with changes not yet written asks whether to save them.
#include "FormWindow.h"
#include "InspectionBooks.h"

class EditGrid;
class QPushButton;
class Recordset;

class InspectionRecordBook : public FormWindow {
    Q_OBJECT
public:
    explicit InspectionRecordBook(const QString& window, QWidget* parent = nullptr);
    bool isEditing() const { return m_editing; }
    QSize sizeHint() const override;

protected:
    void load() override;
    void closeEvent(QCloseEvent* e) override;

private:
    void setEditing(bool on);
    void addClicked();
    void saveClicked();
    void deleteClicked();

    Inspection::RecordBook m_book;
    bool m_editing = false;
    EditGrid* recordGrid;
    Recordset* m_records;
    QPushButton* cmdadd;
    QPushButton* cmdsave;
    QPushButton* cmddelete;
    QPushButton* cmdhelp;
    QPushButton* cmdexit;
};

// 违章窃电记录
class frmWZQD : public InspectionRecordBook {
    Q_OBJECT
public:
    explicit frmWZQD(QWidget* parent = nullptr) : InspectionRecordBook(QStringLiteral("frmWZQD"), parent) {}
};
// 电量差错记录
class frmdlccjl : public InspectionRecordBook {
    Q_OBJECT
public:
    explicit frmdlccjl(QWidget* parent = nullptr) : InspectionRecordBook(QStringLiteral("frmdlccjl"), parent) {}
};
// 安全检修记录 (menu 安全缺陷及消除)
class frmaqjxjl : public InspectionRecordBook {
    Q_OBJECT
public:
    explicit frmaqjxjl(QWidget* parent = nullptr) : InspectionRecordBook(QStringLiteral("frmaqjxjl"), parent) {}
};
// 事故记录
class frmsgjl : public InspectionRecordBook {
    Q_OBJECT
public:
    explicit frmsgjl(QWidget* parent = nullptr) : InspectionRecordBook(QStringLiteral("frmsgjl"), parent) {}
};
// 故障记录
class frmgzjl : public InspectionRecordBook {
    Q_OBJECT
public:
    explicit frmgzjl(QWidget* parent = nullptr) : InspectionRecordBook(QStringLiteral("frmgzjl"), parent) {}
};
