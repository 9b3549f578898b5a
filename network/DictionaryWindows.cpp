/*
 * Describes each dictionary window as a DictionarySettings value and hands it to
 * DictionaryGridEditor, which does the loading, editing and saving. Most windows are nothing but
 * their settings. Two add to them: the tariff window shows the statistics class of the current row
 * and logs each insert, update and delete through hooks on the record set, and the 变损速查表 window
 * adds a filter row above its grid. The settings must be complete before the base constructor
 * runs, so they are built by free functions rather than in the constructor bodies.
 */
#include "Dictionaries.h"
#include "EditGrid.h"
#include "Form.h"
#include "DictionaryRows.h"
#include "DictionaryWindows.h"
#include "LossTables.h"
#include "OperationLog.h"
#include "Recordset.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
using Key = DictionarySettings::NewKey;
using Dictionaries::Numbered;
using Dictionaries::numberedRows;

// The windows whose grid fills the left part, with the buttons at the right.
DictionarySettings numbered(const char* name, const char* caption, Numbered dictionary, int width)
{
    DictionarySettings s;
    s.name = QString::fromUtf8(name);
    s.caption = QString::fromUtf8(caption);
    s.load = numberedRows(dictionary);
    // The defaults shared by the numbered dictionaries: a new row gets the next code, of `width`
    // characters. Callers change the returned value afterwards, so whatever they set wins.
    s.newKey = Key::Next;
    s.codeWidth = width;
    return s;
}

DictionarySettings tariffs()
{
    DictionarySettings s;
    s.name = QStringLiteral("frmDFBZWH");
    s.caption = QStringLiteral("电价标准维护");
    using Dictionaries::TariffRows;
    // Loads in number order, while the option chosen at opening below has a query of its own that
    // asks for no order.
    s.load = Dictionaries::tariffRows(TariffRows::InOrder);
    s.options = {
        {QStringLiteral("综合分类电价"), Dictionaries::tariffRows(TariffRows::Composite)},
        {QStringLiteral("目录电价"), Dictionaries::tariffRows(TariffRows::Catalogue)},
        {QStringLiteral("全部"), Dictionaries::tariffRows(TariffRows::All)},
    };
    // Counted from zero in the list above, so 2 is 全部.
    s.optionAtOpen = 2;
    // A new row gets a free number of the kind shown: a composite tariff
    // (3x) under 综合分类电价, a catalogue one (2x) otherwise.
    s.newKey = Key::Proposed;
    // `option` is the position in s.options, so reordering that list would change which prefix a
    // new tariff gets. `shown` is handed on to the search for a free number.
    s.proposeKey = [](QSqlDatabase db, int option, const QStringList& shown) {
        return Dictionaries::freeTariffNumber(db, option == 0 ? QStringLiteral("3") : QStringLiteral("2"), shown);
    };
    s.keyColumn = Dictionaries::tariffKey();
    s.editFirstColumn = true;
    s.buttonsAtRight = false;
    s.left = 2000, s.top = 0, s.width = 9855, s.height = 6600;
    return s;
}

// A tariff's change as the operation log keeps it: each field that changed,
// from what to what.
QString tariffChange(const Recordset& rows, const QVariantList& before, const QVariantList& after)
{
    // Used by the update hook of frmDFBZWH. Both lists are in the field order of `rows`; a
    // position missing from `before` counts as empty text.
    const QString key = Dictionaries::tariffKey();
    QStringList changes;
    for (int f = 0; f < after.size(); ++f) {
        // Compared as text. A field going from 0.5 to 0.6 adds "由 0.5 改为 0.6" after its name. The
        // three texts go in by one arg call, so a percent sign inside a value is not taken for a
        // placeholder.
        const QString was = before.value(f).toString(), now = after.value(f).toString();
        if (was != now) changes << QStringLiteral("%1 由 %2 改为 %3").arg(rows.fieldName(f), was, now);
    }
    // The number comes from `before`: a tariff renumbered from 21 to 25 is logged under 21, and
    // the list of changes tells the new number.
    return QStringLiteral("电价标准：电价号 %1 的 %2")
        .arg(before.value(rows.fieldIndex(key)).toString(), changes.join(QStringLiteral("，")));
}

DictionarySettings surcharges()
{
    DictionarySettings s = numbered("frmJJXMWH", "加价项目维护", Numbered::Surcharges, 2);
    s.left = 3000, s.top = 300, s.width = 6225, s.height = 3705;
    return s;
}

DictionarySettings pricingMethods()
{
    // One-character codes, unlike the width of 2 used by the other numbered windows.
    DictionarySettings s = numbered("frmDJJJFSWH", "电价计价方式字典维护", Numbered::PricingModes, 1);
    s.left = 3500, s.top = 300, s.width = 4695, s.height = 3615;
    return s;
}

DictionarySettings meterModels()
{
    DictionarySettings s = numbered("frmDBXHWH", "电表型号/类型维护", Numbered::MeterModels, 2);
    // Two tables share this window. The first option repeats the query already given to
    // numbered(), and optionAtOpen below selects it, so the window opens on the models.
    s.options = {{QStringLiteral("电表型号"), numberedRows(Numbered::MeterModels)},
                 {QStringLiteral("电表类型"), numberedRows(Numbered::MeterKinds)}};
    s.optionAtOpen = 0;
    s.headerTwips = 0;
    s.helpButton = QStringLiteral("cmdhelp");
    s.left = 4000, s.top = 400, s.width = 5475, s.height = 4035;
    return s;
}

DictionarySettings transformerModels()
{
    DictionarySettings s = numbered("frmBYQXHWH", "变压器型号/类型维护", Numbered::TransformerModels, 2);
    // Same arrangement as meterModels: two tables in one window, opening on the first, with one
    // code width for both.
    s.options = {{QStringLiteral("变压器型号"), numberedRows(Numbered::TransformerModels)},
                 {QStringLiteral("变压器类型"), numberedRows(Numbered::TransformerKinds)}};
    s.optionAtOpen = 0;
    s.headerTwips = 0;
    s.helpButton = QStringLiteral("Command1");
    s.left = 4000, s.top = 400, s.width = 5325, s.height = 3495;
    return s;
}

DictionarySettings powerFactors()
{
    DictionarySettings s = numbered("frmGLYSWH", "功率因素维护", Numbered::PowerFactors, 2);
    s.layoutAfterDelete = false;
    s.helpButton = QStringLiteral("cmdhelp");
    s.verticalScrollOnly = true;
    s.left = 4000, s.top = 400, s.width = 7095, s.height = 4860;
    return s;
}

// Shared by the two loss windows. Their rows are not numbered by the program, so newKey is None
// and the key column is given by name instead of a code width.
DictionarySettings lossTable(const char* name, const char* caption, const QString& key, DictionaryQuery load, int width,
                             int height)
{
    DictionarySettings s;
    s.name = QString::fromUtf8(name);
    s.caption = QString::fromUtf8(caption);
    s.load = std::move(load);
    s.newKey = Key::None;
    s.keyColumn = key;
    s.simple = true;
    s.layoutAfterDelete = false;
    s.buttonsAtRight = false;
    s.helpButton = QStringLiteral("cmdhelp");
    s.left = 2000, s.top = 0, s.width = width, s.height = height;
    return s;
}
} // namespace

// The label has to exist before load() runs, because load() ends in showClass(), which writes to
// it.
frmDFBZWH::frmDFBZWH(QWidget* parent) : DictionaryGridEditor(tariffs(), parent)
{
    // Which class of the statistics reports the current tariff number is
    // counted in.
    lblClass = Form::control<QLabel>(this, "lblClass");
    addToTopRow(lblClass, 1500);
    const QString legend = QStringLiteral("统计报表按电价号分类：21、31居民照明，22、32非居照明，23、33商业用电，"
                                          "24、34非普工业，25工业用电，26、35农业生产，27、36农业灌溉；"
                                          "其他电价号只计入合计。");
    lblClass->setToolTip(legend);
    dictionaryGrid->setToolTip(legend);
    // Two signals are needed: a click can move to another tariff, and an edit can change the
    // number of the current one without any click.
    connect(dictionaryGrid, &EditGrid::gridClick, this, &frmDFBZWH::showClass);
    connect(dictionaryGrid, &EditGrid::gridAfterEdit, this, &frmDFBZWH::showClass);
    // Every change of a tariff goes on the operation log with its write.
    const QString key = Dictionaries::tariffKey();
    // The hooks look the key's position up when they run, not here, so they follow the columns of
    // the query loaded at that time. Each logs through the connection it is handed, the one the
    // write uses.
    m_rows->setAfterInsert([this, key](QSqlDatabase db, QVariantList& values) {
        OperationLog::record(db, QStringLiteral("电价标准：增加电价号 %1").arg(values.value(m_rows->fieldIndex(key)).toString()));
    });
    m_rows->setAfterUpdate([this](QSqlDatabase db, const QVariantList& before, const QVariantList& after) {
        OperationLog::record(db, tariffChange(*m_rows, before, after));
    });
    // The number is read from the values passed in, as the row itself is already gone when this
    // runs.
    m_rows->setAfterDelete([this, key](QSqlDatabase db, const QVariantList& values) {
        OperationLog::record(db, QStringLiteral("电价标准：删除电价号 %1").arg(values.value(m_rows->fieldIndex(key)).toString()));
    });
}

void frmDFBZWH::load()
{
    // The grid must be filled first: showClass reads the number from it.
    DictionaryGridEditor::load();
    showClass();
}

void frmDFBZWH::showClass()
{
    const int row = dictionaryGrid->currentRow();
    // Row 0 is not a data row, so it and a missing selection (negative) count as no tariff and
    // leave the label with its caption alone. The number is taken from column 0, which therefore
    // has to stay the first column of the tariff query.
    const QString number = row > 0 ? dictionaryGrid->text(row, 0).trimmed() : QString();
    if (number.isEmpty()) {
        lblClass->setText(QStringLiteral("分类："));
        return;
    }
    const QString cls = Dictionaries::statisticsClass(number);
    lblClass->setText(cls.isEmpty() ? QStringLiteral("分类：无") : QStringLiteral("分类：%1").arg(cls));
}
// The windows from here to frmGLYSWH add nothing of their own; their behaviour is changed in the
// settings functions above.
frmJJXMWH::frmJJXMWH(QWidget* parent) : DictionaryGridEditor(surcharges(), parent) {}
frmDJJJFSWH::frmDJJJFSWH(QWidget* parent) : DictionaryGridEditor(pricingMethods(), parent) {}
frmDBXHWH::frmDBXHWH(QWidget* parent) : DictionaryGridEditor(meterModels(), parent) {}
frmBYQXHWH::frmBYQXHWH(QWidget* parent) : DictionaryGridEditor(transformerModels(), parent) {}
frmGLYSWH::frmGLYSWH(QWidget* parent) : DictionaryGridEditor(powerFactors(), parent) {}

frmBSSC::frmBSSC(QWidget* parent)
    : DictionaryGridEditor(
          lossTable("frmBSSC", "变损速查表", Dictionaries::lossTableKey(), Dictionaries::lossTableQuery(), 9870, 6270), parent)
{
    // The filter's controls are added to the top row from left to right in the order of the calls
    // below.
    auto* capacityLabel = new QLabel(QStringLiteral("容量"), this);
    txtrl = Form::control<QLineEdit>(this, "txtrl");
    auto* modelLabel = new QLabel(QStringLiteral("型号"), this);
    txtxh = Form::control<QLineEdit>(this, "txtxh");
    auto* cmdfind = new QPushButton(QStringLiteral("查询"), this);
    cmdfind->setObjectName(QStringLiteral("cmdfind"));
    // In a dialog a push button is otherwise auto-default, and Enter in one of the boxes could
    // press it.
    cmdfind->setAutoDefault(false);
    addToTopRow(capacityLabel);
    addToTopRow(txtrl, 900);
    addToTopRow(modelLabel);
    addToTopRow(txtxh, 900);
    addToTopRow(cmdfind, 900);
    connect(cmdfind, &QPushButton::clicked, this, &frmBSSC::findClicked);
}

void frmBSSC::findClicked()
{
    // The filter takes the model first, although the capacity box comes first in the window. With
    // both boxes blank there is no query and the grid keeps the rows it shows.
    if (auto q = Dictionaries::lossTableFilter(txtxh->text().trimmed(), txtrl->text().trimmed())) showRows(*q);
}

frmGDBS::frmGDBS(QWidget* parent)
    : DictionaryGridEditor(
          lossTable("frmGDBS", "固定变损维护表", Dictionaries::fixedLossKey(), Dictionaries::fixedLossRows(), 9600, 6225), parent)
{
}
