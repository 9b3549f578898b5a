/*
 * A combo box that mirrors its shown text into one head cell of a report grid. Changes of text
 * write the cell by themselves, but filling the list is silent, so a window calls writeCaption()
 * after fill() or fillStations().
 */
#include "ReportStationPicker.h"
#include "ReportView.h"
#include "DbErrors.h"
#include "Prompt.h"
#include "Sql.h"

ReportStationPicker::ReportStationPicker(ReportView* grid, const QString& cell, const QString& label, QWidget* parent)
    : QComboBox(parent), m_grid(grid), m_cell(cell), m_label(label)
{
    setMinimumContentsLength(10);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(this, &QComboBox::currentTextChanged, this, [this] { writeCaption(); });
    connect(this, &QComboBox::activated, this, [this] { emit picked(key()); });
}

int ReportStationPicker::fill(const QList<ReportChoices::Choice>& choices)
{
    // Blocks this box's own signals until the function returns; otherwise clearing and refilling
    // would write passing texts to the head.
    const QSignalBlocker quiet(this);
    clear();
    for (const ReportChoices::Choice& c : choices) addItem(c.caption, c.key);
    if (count() > 0) setCurrentIndex(0);
    return count();
}

bool ReportStationPicker::fillStations()
{
    int stations = 0;
    // A failed read leaves `stations` at 0, so the operator gets the error and then the message
    // below.
    DbErrors::attempt(QStringLiteral("读取营业站"), [&] { stations = fill(ReportChoices::businessOffices(Sql::db())); });
    if (stations > 0) return true;
    Prompt::show(QStringLiteral("尚未建立营业站信息，不能操作此模块！"), QStringLiteral("提示"), Prompt::Icon::Information);
    return false;
}

QString ReportStationPicker::key() const
{
    const QVariant k = currentData();
    return k.isValid() ? k.toString() : currentText().trimmed();
}

void ReportStationPicker::writeCaption(const QString& label)
{
    m_grid->SetOpFocus(true);
    // The test is for null, not for empty: an empty but non-null label writes the shown text
    // alone.
    m_grid->SetGridTitleCellCaption(m_cell, (label.isNull() ? m_label : label) + currentText());
}
