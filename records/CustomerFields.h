#pragma once
// The customer's fields as the windows show them. Each window makes and
// places its own boxes; which column a box shows, its fixed choices and its
// input rules are kept here once.
class DataCombo;
class FieldBinder;
class QComboBox;
class QLineEdit;
class QWidget;
class Recordset;

struct CustomerBoxes {
    QLineEdit *route, *number, *name, *legal, *address, *phone, *bank, *account, *taxNo, *prepaid, *capacity,
        *lossShare, *readingDay;
    // A text box, or a list of the office's districts (a DataCombo).
    QWidget* district;
    DataCombo *area, *industry, *nature, *districtMeter;
    QComboBox *voltage, *powerFactor, *charging, *metering, *lossSharing, *levy;
};

// Fills the fixed lists, keeps the number and the prepaid balance read only
// (the number changes only by a move, the balance by collection and
// prepayment), lets only numbers into the capacity and the loss share, and
// binds every box to its column of `customer` through `binder`. 力率标准
// is a number: the list item of equal value shows it, and a chosen item's
// text goes into the field.
void bindCustomerFields(FieldBinder* binder, Recordset* customer, const CustomerBoxes& boxes);
