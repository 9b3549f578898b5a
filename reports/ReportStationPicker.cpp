/*
 * A combo box of names with keys that also writes the current choice into a title cell of its
 * report grid. A change of text rewrites the caption, while picked() is emitted only when the user
 * chooses.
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

int ReportStationPicker::fill(QSqlDatabase db, const QString& query, const QVariantList& binds)
{
    // With signals blocked, filling writes no caption; a caller that wants one calls
    // writeCaption() afterwards.
    const QSignalBlocker quiet(this);
    clear();
    // A query with a single column makes the name its own key.
    for (const QVariantList& r : Sql::rows(db, query, binds))
        addItem(r.value(0).toString().trimmed(), r.size() > 1 ? r[1].toString().trimmed() : r.value(0).toString().trimmed());
    if (count() > 0) setCurrentIndex(0);
    return count();
}

bool ReportStationPicker::fillStations()
{
    // Stays 0 when the read fails, so false covers both a failure and an empty table.
    int stations = 0;
    DbErrors::attempt(QStringLiteral("读取营业站"), [&] {
        stations = fill(Sql::db(), QStringLiteral("select 营业站名称, 营业站编号 from zd_yyz order by 营业站编号"));
    });
    if (stations > 0) return true;
    Prompt::show(QStringLiteral("尚未建立营业站信息，不能操作此模块！"), QStringLiteral("提示"), Prompt::Icon::Information);
    return false;
}

QString ReportStationPicker::key() const
{
    // The data is invalid when no item is current; the text then stands in.
    const QVariant k = currentData();
    return k.isValid() ? k.toString() : currentText().trimmed();
}

void ReportStationPicker::writeCaption(const QString& label)
{
    m_grid->SetOpFocus(true);
    // Only a null label falls back to m_label; an empty one that is not null writes the bare text.
    m_grid->SetGridTitleCellCaption(m_cell, (label.isNull() ? m_label : label) + currentText());
}
