#pragma once
// The reference documents: a list of titles, the page of the chosen title
// (the program folder's htm folder) in a rich-text browser, and 关闭. The
// prompt blinks until a title is chosen. The five windows differ only in
// caption, prompt and titles.
#include "FormWindow.h"
#include <QList>
#include <QPair>

class QComboBox;
class QLabel;
class QPushButton;
class QTextBrowser;
class ClockTimer;

struct DocumentSettings {
    QString name;
    QString caption;
    QString prompt;
    // Title and page file; an empty file: the title has no page yet.
    QList<QPair<QString, QString>> titles;
};

class DocumentViewer : public FormWindow {
    Q_OBJECT
public:
    explicit DocumentViewer(const DocumentSettings& settings, QWidget* parent = nullptr);
    // The page file of a title: <program folder>/htm/<file>; empty when it has none.
    QString pageOf(const QString& title) const;
    bool isBlinking() const;

protected:
    void load() override;

private:
    void blink();
    void choose(int index);

    DocumentSettings m_settings;
    QLabel* promptLabel;
    QComboBox* titleList;
    QTextBrowser* WebBrowser1;
    QLabel* noteLabel; // a note when a page cannot be shown
    ClockTimer* blinkTimer;
    QPushButton* cmdclose;
};

// 电力行业政策法规集
class frmzcfg : public DocumentViewer {
    Q_OBJECT
public:
    explicit frmzcfg(QWidget* parent = nullptr);
};
// 供电所（站）概况
class frmyygk : public DocumentViewer {
    Q_OBJECT
public:
    explicit frmyygk(QWidget* parent = nullptr);
};
// 业务规程
class frmywgc : public DocumentViewer {
    Q_OBJECT
public:
    explicit frmywgc(QWidget* parent = nullptr);
};
// 安全管理
class frmaqgl : public DocumentViewer {
    Q_OBJECT
public:
    explicit frmaqgl(QWidget* parent = nullptr);
};
// 收费指南
class frmsfzn : public DocumentViewer {
    Q_OBJECT
public:
    explicit frmsfzn(QWidget* parent = nullptr);
};
