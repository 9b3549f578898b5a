#pragma once
// 用电抄算卡片: the reading-and-billing card of a meter. The operator finds
// customers by district, short number or name, steps through them and
// through each customer's meters, and prints the card shown. Printing writes
// only the texts, each at its label's position on the card picture; the
// labels can be dragged to fit the texts to the card paper.
#include "CardLogic.h"
#include "Decimal.h"
#include "FormWindow.h"
#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;

class frmcskp : public FormWindow {
    Q_OBJECT
public:
    explicit frmcskp(QWidget* parent = nullptr);
    static constexpr int kFields = 17;

protected:
    void load() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void search();
    void print();
    void showCustomer();
    void LoadMeterCard(const CustomerNumber& customer);
    void showCard();
    void stepCustomer(int step);
    void stepMeter(int step);

    QRadioButton *districtOption, *numberOption, *nameOption;
    QComboBox* districtList;
    QLineEdit *numberBox, *nameBox;
    QPushButton *searchButton, *printButton, *previousCustomerButton, *nextCustomerButton, *previousMeterButton,
        *nextMeterButton, *exitButton;
    QScrollArea* m_cardArea;
    QWidget* cardPicture;
    QLabel* stationLabel;
    QList<QLabel*> fp11;

    // CardCustomers and CardMeters with their current rows (-1: before the
    // first, size(): after the last).
    QList<Cards::Customer> m_customers;
    int m_customer = -1;
    QList<Cards::Meter> m_meters;
    int m_meter = -1;
    bool m_reloadMeters = true;
    CustomerNumber m_shown; // the customer shown
    std::array<QString, kFields> m_values;
    QString m_header;
    // A label being dragged: where it was grabbed and where it stood.
    QLabel* m_dragged = nullptr;
    QPoint m_grab, m_origin;
};
