#pragma once
// 用户卡片打印: payment cards, ten to an A4 sheet, for the customers of a
// district or for one customer. The sheet on screen holds a label for every
// text of every card; printing writes each text at its label's position.
#include "FormWindow.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QScrollBar;

class frmyhkp : public FormWindow {
    Q_OBJECT
public:
    explicit frmyhkp(QWidget* parent = nullptr);
    static constexpr int kCardsPerPage = 10;

protected:
    void load() override;

private:
    void PrintPaymentCards();

    QRadioButton *batchOption, *singleOption;
    QComboBox* districtList;
    QLineEdit* numberBox;
    QLabel *customerCountLabel, *pageCountLabel;
    QPushButton *printButton, *exitButton;
    QScrollArea* sheetArea;
    QWidget* sheetPicture;
    QScrollBar* sheetScroll;
    // The office line of each card slot, and lkp(1) … lkp(100): the ten field
    // labels of slot k are lkp(10k + 1) … lkp(10k + 10).
    QList<QLabel*> m_office;
    QList<QLabel*> lkp;
};
