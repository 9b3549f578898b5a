#pragma once
// 走收电费入账: books the bills a collector brought back paid, row by row
// (a tick in the 记账标志 column) or the whole district at once.
#include "DoorToDoorLogic.h"
#include "FormWindow.h"
#include <functional>

class EditGrid;
class QComboBox;
class QLabel;
class QPushButton;

class frmZSJZ : public FormWindow {
    Q_OBJECT
public:
    explicit frmZSJZ(QWidget* parent = nullptr);

    // The grid's columns; the tick column is the only one that changes.
    enum Col { Customer = 0, Name, Payment, State, Booked, Collected, Collector, ColumnCount };
    inline static const QString kTick = QStringLiteral("√");

protected:
    void load() override;

private:
    void districtChosen();
    void showRows();
    // Tick or untick the row (the after-edit of the tick column).
    void PostRowEdited(int row, int col);
    void PostDistrictBatch();
    void showRow(int row);
    DistrictCode district() const;
    DoorToDoor::Booking booking() const;
    // Runs a booking, reporting a failure; false when the month was closed
    // meanwhile (the window then lists the new month's rows).
    bool post(const QString& what, const std::function<void()>& write);

    QComboBox* districtList;
    QComboBox* meansList;
    EditGrid* billGrid;
    QLabel* periodLabel;
    QPushButton *postBatchButton, *helpButton, *cmdtc;
    // Whether the grid row shows a door-to-door booking (ticked): booked
    // under the invoice number its bill carried when listed. A bill paid at
    // the counter meanwhile carries the counter's invoice and is not ticked.
    bool ticked(int index) const;

    // The reading row behind each grid row, as shown now.
    QList<DoorToDoor::Row> m_rows;
    // The invoice number each row's bill carried when listed (unpaid): the
    // number it was handed to the collector with.
    QStringList m_listedInvoices;
    Period m_period; // the business period the rows belong to
};
