#pragma once
// The personnel cards of the staff (职工信息管理, StaffCards) and of the village
// electricians (电工信息维护, ElectricianCards): one card at a time, four buttons
// to move, 添加, 删除, 照片 and 修改/保存. Every change (new cards, edits,
// deletions, photos) waits in the window until 保存 writes them together;
// 退出 drops what is not saved.
#include "FormWindow.h"
#include <QList>

class FieldBinder;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class Recordset;

struct PersonCardSettings {
    QString name;
    QString caption;
    QString table;
    QString rows;   // the statement that reads the cards, in their order
    int leftTwips = 0;
    // The columns of the lists, the dates and the photo, each card's own.
    struct Columns {
        QString sex, nationality, education, born, started, photo;
    } columns;
    struct Text {
        const char* control;
        QString label;
        QString column;
    };
    // The text boxes in the order they stand, two to a row; the name first.
    QList<Text> texts;
    Text address;   // a whole row
    Text cv;        // the CV, a multi-line box
};

class PersonCard : public FormWindow {
    Q_OBJECT
public:
    explicit PersonCard(const PersonCardSettings& settings, QWidget* parent = nullptr);
    bool isEditing() const { return m_editing; }
    Recordset* cards() const { return m_cards; }

protected:
    void load() override;

private:
    void setEditing(bool on);
    void showDates();
    void showPhoto();
    void addCard();
    void deleteCard();
    void pickPhoto();
    void saveClicked();
    void moveTo(int record);

    PersonCardSettings m_settings;
    Recordset* m_cards;
    QGroupBox* cardFrame;
    QGroupBox* buttonFrame;
    QList<QLineEdit*> m_texts;
    QTextEdit* m_cv;
    QComboBox *sexList, *nationalityList, *educationList;
    QDateEdit *bornPicker, *startedPicker;
    QLabel* photoLabel;
    QPushButton *cmdadd, *cmddel, *cmdpoint, *cmdfirst, *cmdpre, *cmdnext, *cmdlast, *cmdsave, *Cmdquit;
    FieldBinder* m_binder;
    bool m_editing = false;
    bool m_showing = false;
};

class Frmzg : public PersonCard {
    Q_OBJECT
public:
    explicit Frmzg(QWidget* parent = nullptr);
};

class FrmCDG : public PersonCard {
    Q_OBJECT
public:
    explicit FrmCDG(QWidget* parent = nullptr);
};
