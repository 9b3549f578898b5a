/*
 * Edits one meter of a customer together with its split items, holding both as unsaved batch rows
 * until a save writes them in one transaction. A query fills the meter recordset, whose signals
 * lead to recordShown, which sets the controls the field binder does not cover; showRatioItems
 * then loads the item rows for the meter's billing mode. Edits go back into the recordsets through
 * the binder, the click handlers and the grid. A caller shows or adds a meter, loads the
 * customer's tariff choices and switches editing on before saveMeter can succeed; cancelMeterEdit
 * drops the batch and shows the stored state again.
 */
#include "MeterPane.h"
#include "DbErrors.h"
#include "Clock.h"
#include "EditGrid.h"
#include "FieldBinder.h"
#include "FieldEditorWithGrid.h"
#include "Form.h"
#include "MeterLogic.h"
#include "OrgCode.h"
#include "NetworkTables.h"
#include "RecordSources.h"
#include "RecordsTables.h"
#include "Session.h"
#include "Prompt.h"
#include "Recordset.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

using schema::Meters;

namespace {
// Column names as strings, for the binder and setValue, which address a field by name instead of
// by its typed handle.
const QString kTariff = Meters::tariff.name();
const QString kType = Meters::kind.name();
const QString kPeak = Meters::peakStart.name();
const QString kValley = Meters::valleyStart.name();
const QString kHead = Meters::head.name();
const QString kInstalled = Meters::installedOn.name();
const QString kTested = Meters::checkedOn.name();
const QString kParentFlag = Meters::parentFlag.name();
const QString kParent = Meters::parent.name();
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
constexpr int kPriceRole = Qt::UserRole + 1; // the price an item row takes

// A column of the item rows shown, by what it holds: the split items' or
// the quantity items', as the rows are of one table or the other.
int itemField(const Recordset* items, const Schema::ColumnInfo& split, const Schema::ColumnInfo& quantity)
{
    // The two item tables name their columns separately, so the field is looked up through the
    // table the recordset currently has. showRatioItems therefore has to set the table before
    // anything asks for a field.
    return items->fieldIndex((items->table() == schema::SplitItems::table() ? split : quantity).name());
}
int itemKey(const Recordset* items)
{
    return itemField(items, schema::SplitItems::number, schema::QuantityItems::number);
}

// The pickers' "no date": their minimum, shown blank.
const QDate kNoDate(1900, 1, 1);

// Text that is empty, in another format or no real day gives kNoDate: "2023-02-30" fails the parse
// and the picker shows blank.
QDate dateOf(const QString& v)
{
    const QDate d = QDate::fromString(v.trimmed(), kDateFormat);
    return d.isValid() ? d : kNoDate;
}
} // namespace

// Builds the controls, binds them to the meter columns and connects the handlers last. The archive
// layout drops the reading cycle and adds three final readings; the remaining fields are common to
// both layouts.
MeterPane::MeterPane(Layout layout, QWidget* parent) : QWidget(parent), m_layout(layout)
{
    const bool archive = layout == Layout::Archive;
    setObjectName(QStringLiteral("MeterPane"));
    m_meters = Form::control<Recordset>(this, "Adodc1");
    // Batch locking keeps changes in the recordset until writeBatch. Cancel and a failed save both
    // depend on this, here and for the items below.
    m_meters->setLocking(Recordset::Locking::BatchOptimistic);
    m_meters->setTable(Meters::table());
    m_ratioItems = Form::control<Recordset>(this, "Adodc2");
    m_ratioItems->setLocking(Recordset::Locking::BatchOptimistic);
    m_ratioItems->setTable(schema::SplitItems::table());
    m_types = new Recordset(this);
    m_models = new Recordset(this);
    m_tariffs = new Recordset(this);
    m_masters = new Recordset(this);

    // 电表信息
    meterFieldsFrame = Form::control<QGroupBox>(this, "Frame2");
    meterFieldsFrame->setTitle(QStringLiteral("电表信息"));
    auto* g = new QGridLayout(meterFieldsFrame);
    g->setContentsMargins(4, 2, 4, 2);
    g->setVerticalSpacing(2);
    g->setHorizontalSpacing(4);
    // Index 1 is not used, and 7 and 9 have control names of their own, so the array index and not
    // the name identifies a field. Indexes 26 to 28 are filled in the archive layout alone.
    for (int i : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) {
        const QString name = i == 7 ? QStringLiteral("txtws") : i == 9 ? QStringLiteral("txtDBZT")
                                                                        : QStringLiteral("txtFields%1").arg(i);
        txtFields[i] = Form::box(meterFieldsFrame, name.toLatin1().constData());
    }
    if (archive)
        for (int i : {26, 27, 28}) txtFields[i] = Form::box(meterFieldsFrame, QStringLiteral("txtFields%1").arg(i).toLatin1().constData());
    txtFields[0]->setReadOnly(true);
    // The time-of-use start readings (13, 14) and the lift height (15) start locked; recordShown
    // and the two check box handlers unlock them when the matching flag is on.
    for (int i : {13, 14, 15}) txtFields[i]->setReadOnly(true);
    meterKindList = Form::control<DataCombo>(meterFieldsFrame, "DataCombo1");
    modelList = Form::control<DataCombo>(meterFieldsFrame, "DataCombo2");
    tariffList = Form::control<DataCombo>(meterFieldsFrame, "DataCombo3");
    parentMeterList = Form::control<DataCombo>(meterFieldsFrame, "DataCombo4");
    cbozmbbz = Form::control<QComboBox>(meterFieldsFrame, "cbozmbbz");
    cbozmbbz->addItems(Meter::kParentFlags);
    cbocszq = Form::control<QComboBox>(meterFieldsFrame, "cbocszq");
    cbocszq->addItems(Meter::kCycles);
    stateList = Form::control<QComboBox>(meterFieldsFrame, "Combo1");
    stateList->addItems(Meter::kStates);
    cboctbb = Form::control<QComboBox>(meterFieldsFrame, "cboctbb");
    cboctbb->addItems(Meter::kCtRatios);
    DTPzbrq = Form::control<QDateEdit>(meterFieldsFrame, "DTPzbrq");
    DTP = Form::control<QDateEdit>(meterFieldsFrame, "DTP");
    for (QDateEdit* d : {DTPzbrq, DTP}) {
        d->setDisplayFormat(kDateFormat);
        d->setCalendarPopup(true);
        d->setMinimumDate(kNoDate);
        // Qt shows this text when the date equals the minimum, which is how kNoDate appears blank.
        // It has to be a space, because an empty string switches the feature off.
        d->setSpecialValueText(QStringLiteral(" "));
    }
    // Marks the date as set by the operator, unless recordShown is moving the picker itself. The
    // mark stays until the next recordShown, and prepareMeterWrite writes the date column when it
    // is on.
    connect(DTPzbrq, &QDateEdit::dateChanged, this, [this] { m_installedSet = m_installedSet || !m_showing; });
    connect(DTP, &QDateEdit::dateChanged, this, [this] { m_testedSet = m_testedSet || !m_showing; });
    timeOfUseCheck = Form::control<QCheckBox>(meterFieldsFrame, "Check1");
    timeOfUseCheck->setText(QStringLiteral("是否峰谷表"));
    highLiftCheck = Form::control<QCheckBox>(meterFieldsFrame, "Check2");
    highLiftCheck->setText(QStringLiteral("是否高扬程"));

    // Wraps a field and its unit label in one widget, so that the pair takes a single grid place.
    // The field is reparented to the wrapper, so hiding the wrapper hides the field too.
    auto withUnit = [this](QWidget* field, const QString& unit) {
        auto* w = new QWidget(meterFieldsFrame);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(2);
        field->setParent(w);
        l->addWidget(field, 1);
        l->addWidget(new QLabel(unit, w));
        return w;
    };
    QList<std::pair<QString, QWidget*>> fields{
        {"电表编号:", txtFields[0]},  {"电表量程:", txtFields[9]},  {"电表类型:", meterKindList},
        {"型号:", modelList},        {"生产厂家:", txtFields[2]},  {"表号:", txtFields[3]},
        {"电价:", tariffList},        {"电表初值:", txtFields[4]},  {"子母标志:", cbozmbbz},
        {"母表编号:", parentMeterList},    {"装表日期", DTPzbrq},        {"校验日期:", DTP},
        {"最大用电量:", withUnit(txtFields[5], QStringLiteral("KWH"))}, {"倍率:", txtFields[6]}, {"位数:", txtFields[7]},
        {"抄算周期:", withUnit(cbocszq, QStringLiteral("个月"))}, {"电表状态:", stateList}, {"CT变比:", cboctbb},
        {"CT变比值:", txtFields[8]},  {"PT变比:", txtFields[10]},   {"PT变比值:", txtFields[11]},
        {"产权分界:", txtFields[12]}, {"峰表初值:", txtFields[13]}, {"谷表初值:", txtFields[14]}};
    if (archive) {
        // No reading cycle here; the final readings in its place and after.
        fields[15].second->hide();
        // Index 15 is the reading cycle's place in the list above; inserting a field before it
        // means changing this number as well.
        fields[15] = {"电表终值:", withUnit(txtFields[26], QStringLiteral("KWH"))};
        fields << std::pair<QString, QWidget*>{"峰表终值:", withUnit(txtFields[27], QStringLiteral("KWH"))}
               << std::pair<QString, QWidget*>{"谷表终值:", withUnit(txtFields[28], QStringLiteral("KWH"))};
    }
    for (int i = 0; i < fields.size(); ++i) Form::place(g, i / 3, i % 3, fields[i].first, fields[i].second);
    // Rounds up to the first row below the fields, three to a row: 24 fields fill rows 0 to 7 and
    // give 26 / 3 = 8, while the archive's 26 reach into row 8 and give 28 / 3 = 9.
    const int last = int(fields.size() + 2) / 3;
    g->addWidget(timeOfUseCheck, last, 1);
    g->addWidget(highLiftCheck, last, 2, 1, 2);
    Form::place(g, last, 2, QStringLiteral("扬程高度"), txtFields[15]);
    for (int c : {1, 3, 5}) g->setColumnStretch(c, 1);

    // 定比设置
    ratioFrame = Form::control<QGroupBox>(this, "Frame3");
    ratioFrame->setTitle(QStringLiteral("定比设置"));
    opf = Form::control<QRadioButton>(ratioFrame, "opf");
    opf->setText(QStringLiteral("非定比定量"));
    opb = Form::control<QRadioButton>(ratioFrame, "opb");
    opb->setText(QStringLiteral("定比"));
    opl = Form::control<QRadioButton>(ratioFrame, "opl");
    opl->setText(QStringLiteral("定量"));
    preferentialOption = Form::control<QRadioButton>(ratioFrame, "Option1");
    preferentialOption->setText(QStringLiteral("居民优待"));
    cmdadd = Form::button(ratioFrame, "cmdadd", QStringLiteral("增加"));
    cmddelete = Form::button(ratioFrame, "cmddelete", QStringLiteral("删除"));
    cmdadd->setEnabled(false);
    cmddelete->setEnabled(false);
    ratioGrid = Form::control<EditGrid>(ratioFrame, "VS");
    ratioGrid->bind(m_ratioItems);
    // A child of the grid's viewport, so that the cell rectangle from visualRect can be used as
    // its geometry without conversion.
    cboDJ = Form::control<QComboBox>(ratioGrid->viewport(), "cboDJ");
    cboDJ->hide();
    auto* f3 = new QHBoxLayout(ratioFrame);
    f3->setContentsMargins(4, 2, 4, 2);
    auto* modes = new QVBoxLayout;
    modes->addWidget(new QLabel(QStringLiteral("定比定量设置"), ratioFrame));
    for (QWidget* w : {static_cast<QWidget*>(opf), static_cast<QWidget*>(opb), static_cast<QWidget*>(opl),
                       static_cast<QWidget*>(preferentialOption)})
        modes->addWidget(w);
    auto* itemButtons = new QHBoxLayout;
    itemButtons->addWidget(cmdadd);
    itemButtons->addWidget(cmddelete);
    modes->addLayout(itemButtons);
    modes->addStretch();
    f3->addLayout(modes);
    f3->addWidget(ratioGrid, 1);

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(meterFieldsFrame);
    l->addWidget(ratioFrame, 1);
    // Both frames stay disabled until setEditing turns them on, so browsing cannot change a field.
    meterFieldsFrame->setEnabled(false);
    ratioFrame->setEnabled(false);

    m_binder = new FieldBinder(m_meters, this);
    m_binder->bind(txtFields[0], Meters::number.name());
    m_binder->bind(txtFields[9], Meters::plate.name());
    m_binder->bind(meterKindList, kType);
    m_binder->bind(modelList, Meters::model.name());
    m_binder->bind(txtFields[2], Meters::maker.name());
    m_binder->bind(txtFields[3], Meters::serialNumber.name());
    m_binder->bind(tariffList, kTariff);
    m_binder->bind(txtFields[4], Meters::start.name());
    m_binder->bind(cbozmbbz, kParentFlag);
    m_binder->bind(parentMeterList, kParent);
    m_binder->bind(txtFields[5], Meters::maximum.name());
    m_binder->bind(txtFields[6], Meters::multiplier.name());
    m_binder->bind(txtFields[7], Meters::digits.name());
    if (!archive) m_binder->bind(cbocszq, Meters::cycle.name());
    m_binder->bind(stateList, Meters::state.name());
    m_binder->bind(cboctbb, Meters::ctRatio.name());
    m_binder->bind(txtFields[8], Meters::ctRatioValue.name());
    m_binder->bind(txtFields[10], Meters::ptRatio.name());
    m_binder->bind(txtFields[11], Meters::ptRatioValue.name());
    m_binder->bind(txtFields[12], Meters::boundary.name());
    m_binder->bind(txtFields[13], kPeak);
    m_binder->bind(txtFields[14], kValley);
    m_binder->bind(txtFields[15], kHead);
    if (archive) {
        m_binder->bind(txtFields[26], Meters::end.name());
        m_binder->bind(txtFields[27], Meters::peakEnd.name());
        m_binder->bind(txtFields[28], Meters::valleyEnd.name());
    }

    GridRules rules;
    // Asked at the time of each edit attempt, so the grid follows setEditing without the rules
    // being applied again.
    rules.editMode = [this] { return m_editing; };
    rules.clickEdits = GridRules::columns({3}); // the price and tariff come from the list
    rules.typing = GridRules::Typing::OpenEditor;
    rules.typeEdits = GridRules::columns({3});
    rules.dataErrors = GridRules::DataErrors::Message;
    rules.onlyFormatErrors = true;
    rules.errorText = kFormatErrorMessage;
    rules.errorTitle = QStringLiteral("错误提示");
    rules.errorIcon = Prompt::Icon::Exclamation;
    applyGridRules(ratioGrid, rules);

    // Both signals are needed: a new query can replace the rows, and a move can change the current
    // one. Each must bring dates, check boxes and locks into line with the meter shown.
    connect(m_meters, &Recordset::reset, this, &MeterPane::recordShown);
    connect(m_meters, &Recordset::currentChanged, this, &MeterPane::recordShown);
    // Connected to clicked, which Qt does not emit for setChecked. showRatioItems can therefore
    // check the matching button without starting another change of mode; with toggled the two
    // would call each other.
    connect(opf, &QRadioButton::clicked, this, [this] { chooseBillingMode(Meter::kOrdinary); });
    connect(opb, &QRadioButton::clicked, this, [this] { chooseBillingMode(Meter::kFixedRatio); });
    connect(opl, &QRadioButton::clicked, this, [this] { chooseBillingMode(Meter::kFixedQuantity); });
    connect(preferentialOption, &QRadioButton::clicked, this, [this] { chooseBillingMode(Meter::kPreferential); });
    connect(cmdadd, &QPushButton::clicked, this, &MeterPane::addSplitItem);
    connect(cmddelete, &QPushButton::clicked, this, &MeterPane::deleteSplitItem);
    connect(ratioGrid, &EditGrid::gridClick, this, &MeterPane::gridClicked);
    connect(cboDJ, qOverload<int>(&QComboBox::activated), this, &MeterPane::chooseItemTariff);
    // The tariff list lies over the cell of one row. Once the current cell moves, a choice made in
    // it would go to another row, so it is hidden.
    connect(ratioGrid->selectionModel(), &QItemSelectionModel::currentChanged, cboDJ, &QWidget::hide);
    connect(cbozmbbz, &QComboBox::textActivated, this, &MeterPane::parentMeterFlagChosen);
    connect(timeOfUseCheck, &QCheckBox::clicked, this, &MeterPane::timeOfUseToggled);
    connect(highLiftCheck, &QCheckBox::clicked, this, &MeterPane::highLiftToggled);
}

// Must run before the other methods touch the database. It gives every recordset the connection,
// loads the meter type and model lists once, and ends with no meter shown. A list that fails to
// load is reported and the other is still tried.
void MeterPane::setConnection(QSqlDatabase db)
{
    // The period the window works in: a meter saved now is read in it.
    m_period = session().period();
    for (Recordset* rs : {m_meters, m_ratioItems, m_types, m_models, m_tariffs, m_masters}) rs->setConnection(db);
    auto list = [](Recordset* rs, DataCombo* box, const Records::Query& query) {
        try {
            rs->setQuery(query.sql, query.binds);
            rs->requery();
            box->setRowSource(rs, schema::CodeAndName::name.name(), schema::CodeAndName::code.name());
        } catch (const DbError& e) {
            DbErrors::report(e, QStringLiteral("读取选择列表"));
        }
    };
    list(m_types, meterKindList, Records::meterKinds());
    list(m_models, modelList, Records::meterModels());
    showNothing();
}

QSqlDatabase MeterPane::connection() const { return m_meters->connection(); }

bool MeterPane::hasMeter() const { return m_meters->hasCurrent(); }

QString MeterPane::meterNumber() const
{
    // An empty string stands for no meter; showRatioItems passes it on to ItemsOf in that case.
    return hasMeter() ? m_meters->get(Meters::number).text() : QString();
}

QString MeterPane::currentMode() const
{
    return hasMeter() ? EffectiveMode(m_meters->get(Meters::splitMode)) : Meter::kOrdinary;
}

void MeterPane::showMeters(const Records::Query& query)
{
    try {
        m_meters->setQuery(query.sql, query.binds);
        m_meters->requery();
        m_meters->moveFirst();
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("读取电表"));
    }
}

void MeterPane::showNothing() { showMeters(Records::noMeter()); }

void MeterPane::showCustomerMeters(const QString& customerNumber) { showMeters(Records::metersOfCustomer(customerNumber)); }

void MeterPane::showMeter(const QString& meterNumber) { showMeters(Records::meter(meterNumber)); }

void MeterPane::showMetersOfShortNumber(const QString& shortNumber)
{
    showMeters(Records::metersOfShortNumber(shortNumber));
}

void MeterPane::recordShown()
{
    // The date pickers, check boxes and locks always follow the shown
    // meter, so that no meter is saved with another meter's dates.
    m_showing = true;
    const bool has = hasMeter();
    // With m_storedTariff set, the list is rebuilt to hold just the tariff stored in this meter,
    // as caption and code alike. A stored "21" gives one entry "21", so the combo has something to
    // match when the customer's choices are not loaded.
    if (m_storedTariff) {
        tariffList->clear();
        const QString tariff = has ? m_meters->get(Meters::tariff).trimmed() : QString();
        if (!tariff.isEmpty()) tariffList->addItem(tariff, tariff);
        tariffList->setBoundText(tariff);
    }
    DTPzbrq->setDate(has ? dateOf(m_meters->get(Meters::installedOn)) : kNoDate);
    DTP->setDate(has ? dateOf(m_meters->get(Meters::checkedOn)) : kNoDate);
    // Cleared after both pickers are filled, so that a mark left from the previous meter cannot
    // cause this meter's dates to be written.
    m_installedSet = m_testedSet = false;
    const bool tou = has && m_meters->get(Meters::timeOfUse) == 1;
    const bool lift = has && m_meters->get(Meters::highHead) == 1;
    timeOfUseCheck->setChecked(tou);
    highLiftCheck->setChecked(lift);
    txtFields[13]->setReadOnly(!tou);
    txtFields[14]->setReadOnly(!tou);
    txtFields[15]->setReadOnly(!lift);
    // A sub-meter needs the list of master meters to show its parent. m_showing is still true
    // here, so the call loads the list without refreshing the binder.
    if (has && m_meters->get(Meters::parentFlag).trimmed() == Meter::kSubMeter)
        parentMeterFlagChosen(Meter::kSubMeter);
    m_showing = false;
}

// Fills the tariff list of the meter and that of the item rows from the same choices, and keeps
// the codes for tariffAcceptable. If the read fails the codes stay empty, and a save is then
// refused for a meter that needs a price.
void MeterPane::loadTariffChoices(const QString& customerNumber)
{
    m_customer = customerNumber;
    cboDJ->clear();
    tariffList->clear();
    QList<TariffChoice> choices;
    try {
        choices = LoadTariffChoices(connection(), customerNumber);
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("读取电价"));
    }
    m_tariffCodes.clear();
    for (const TariffChoice& c : choices) {
        cboDJ->addItem(c.label, c.code);
        // The price text travels with the entry, so chooseItemTariff can write price and code
        // together without another read.
        cboDJ->setItemData(cboDJ->count() - 1, c.text, kPriceRole);
        tariffList->addItem(c.label, c.code);
        m_tariffCodes << c.code;
    }
    // Clearing the list above also lost the shown selection; the refresh brings back the tariff
    // held in the meter row.
    m_binder->refresh();
}

// Makes the item rows, the radio buttons and the add and delete buttons agree with the mode in the
// meter row. Whoever changes that mode has to call this afterwards, as chooseBillingMode and
// cancelMeterEdit do.
void MeterPane::showRatioItems()
{
    cboDJ->hide();
    QString mode = Meter::kOrdinary;
    if (hasMeter()) {
        mode = EffectiveMode(m_meters->get(Meters::splitMode));
        // A meter always carries one of the four modes.
        if (m_meters->get(Meters::splitMode) != mode) m_meters->set(Meters::splitMode, mode);
    }
    const ItemQuery q = ItemsOf(mode, meterNumber());
    try {
        // Set before the query, because the column lookup and the key search both go by the
        // recordset's table.
        m_ratioItems->setTable(q.table);
        m_ratioItems->setQuery(q.sql, q.binds);
        m_ratioItems->requery();
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("读取分项"));
    }
    QRadioButton* option = mode == Meter::kFixedRatio       ? opb
                           : mode == Meter::kFixedQuantity  ? opl
                           : mode == Meter::kPreferential   ? preferentialOption
                                                            : opf;
    option->setChecked(true);
    cmdadd->setEnabled(hasMeter() && q.editable);
    cmddelete->setEnabled(hasMeter() && q.editable);
    for (int c = 0; c < ratioGrid->cols(); ++c) ratioGrid->setColumnHidden(c, c > 3); // the row key stays out of sight
    ratioGrid->setColWidthTwips(0, 2000);
    for (int c = 1; c <= 3; ++c) ratioGrid->setColWidthTwips(c, 1000);
}

void MeterPane::chooseBillingMode(const QString& mode)
{
    if (!hasMeter()) return;
    // The mode has to be in the row first: showRatioItems takes it from there and would otherwise
    // load the items of the old mode.
    m_meters->set(Meters::splitMode, mode);
    showRatioItems();
}

// Returns the keys of all rows held, stored ones included, with list index equal to record index.
// claimKeys depends on that order when it removes a row's own key by its index.
QStringList MeterPane::pendingItemKeys() const
{
    QStringList keys;
    for (int r = 0; r < m_ratioItems->recordCount(); ++r) keys << m_ratioItems->textAt(r, itemKey(m_ratioItems)).trimmed();
    return keys;
}

void MeterPane::addSplitItem()
{
    if (!hasMeter()) return;
    QString key;
    try {
        if (currentMode() == Meter::kPreferential) {
            // An allowance tier row of the meter's reading cycle.
            const QString cycle = m_meters->get(Meters::cycle).trimmed();
            // This key is built from the cycle, not the meter number: cycle "2" gives "优待2", an
            // empty one "优待1". As it does not begin with the meter number, claimKeys leaves it
            // alone.
            key = Meter::kPreferentialKey + (cycle.isEmpty() ? Meter::kCycles.first() : cycle);
        } else {
            // The held keys are passed along because rows added earlier are not stored yet. With
            // items 1 and 2 stored and 3 just added, the result ends in 4; without them it would
            // be 3 again.
            key = NextItemKey(connection(), m_ratioItems->table(), meterNumber(), pendingItemKeys());
        }
        m_ratioItems->addNew();
        m_ratioItems->setValue(itemKey(m_ratioItems), key);
    } catch (const DbError&) {
        return;
    }
    ratioGrid->setColWidthTwips(0, 2000);
    for (int c = 1; c <= 3; ++c) ratioGrid->setColWidthTwips(c, 1000);
    ratioGrid->refreshGrid();
}

// Asks first, then deletes in the batch, so the stored row remains until a save and
// cancelMeterEdit can bring it back.
void MeterPane::deleteSplitItem()
{
    if (!m_ratioItems->hasCurrent()) return;
    if (!Prompt::yesNo(kConfirmDeleteItem, QStringLiteral("提示"), Prompt::Icon::Exclamation)) return;
    m_ratioItems->deleteCurrent();
}

void MeterPane::gridClicked()
{
    // Grid row 0 is the header and column 1 the price, the one cell that opens the list. The model
    // has no header row, hence the minus one below.
    if (!m_editing || ratioGrid->currentRow() < 1 || ratioGrid->currentCol() != 1) return;
    const QRect cell = ratioGrid->visualRect(ratioGrid->model()->index(ratioGrid->currentRow() - 1, 1));
    cboDJ->setGeometry(cell.left(), cell.top(), qMax(cell.width(), 80), cell.height());
    // Starts with nothing chosen; otherwise the tariff picked for another row would appear to
    // belong to this one.
    cboDJ->setCurrentIndex(-1);
    cboDJ->show();
    cboDJ->raise();
    cboDJ->setFocus();
}

void MeterPane::chooseItemTariff(int index)
{
    cboDJ->hide();
    const int row = ratioGrid->currentRow();
    if (index < 0 || row < 1 || !m_ratioItems->hasCurrent()) return;
    const QString code = cboDJ->itemData(index).toString();
    // Column 2 holds the tariff code, and a meter may not have two items on one tariff. If row 1
    // has "21", choosing "21" for row 2 shows the message and leaves row 2 as it was.
    for (int r = 1; r < ratioGrid->rows(); ++r)
        if (ratioGrid->text(r, 2).trimmed() == code) {
            Prompt::show(kDuplicateTariff);
            return;
        }
    try {
        m_ratioItems->setValueAt(row - 1, itemField(m_ratioItems, schema::SplitItems::price, schema::QuantityItems::price),
                                 cboDJ->itemData(index, kPriceRole));
        m_ratioItems->setValueAt(row - 1, itemField(m_ratioItems, schema::SplitItems::tariff, schema::QuantityItems::tariff),
                                 code);
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("填写电价"));
    }
    ratioGrid->refreshGrid();
}

// Runs both on the operator's choice and from recordShown, told apart by m_showing. A choice other
// than sub-meter clears the parent number, while merely showing such a meter leaves the stored
// value untouched.
void MeterPane::parentMeterFlagChosen(const QString& flag)
{
    if (flag.trimmed() != Meter::kSubMeter) {
        if (hasMeter() && !m_showing) m_meters->set(Meters::parent, QString());
        return;
    }
    try {
        const Records::Query masters = Records::masterMeters();
        m_masters->setQuery(masters.sql, masters.binds);
        m_masters->requery();
        parentMeterList->setRowSource(m_masters, Meters::number.name(), Meters::number.name());
        if (!m_showing) m_binder->refresh();
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("读取总表"));
    }
}

// Switching the flag off also sets both start readings to zero, so that no reading stays behind in
// fields that are now locked. Switching it on again does not bring the old values back.
void MeterPane::timeOfUseToggled(bool on)
{
    if (!hasMeter()) return;
    m_meters->set(Meters::timeOfUse, on ? 1 : 0);
    if (!on) {
        m_meters->set(Meters::peakStart, Decimal(0));
        m_meters->set(Meters::valleyStart, Decimal(0));
    }
    txtFields[13]->setReadOnly(!on);
    txtFields[14]->setReadOnly(!on);
}

void MeterPane::highLiftToggled(bool on)
{
    if (!hasMeter()) return;
    m_meters->set(Meters::highHead, on ? 1 : 0);
    if (!on) m_meters->set(Meters::head, Decimal(0));
    txtFields[15]->setReadOnly(!on);
}

// Prepares an unsaved meter and returns its provisional number, which claimKeys may still replace
// at the save. Errors are not caught here, including the one for a customer whose numbers have
// reached 99, so the caller handles them. It does not switch editing on; that is left to the
// caller as well.
QString MeterPane::addMeter(const QString& customerNumber)
{
    // Number and start values are read before anything is discarded, so a failure in either leaves
    // the meter on screen and its items as they were.
    const QString number = NextMeterNumber(connection(), customerNumber);
    const auto values = NewMeterValues(connection(), number);
    m_ratioItems->cancelBatch();
    // An empty result comes first, so that the added row is the only one in the recordset and the
    // batch holds no other meter.
    const Records::Query none = Records::noMeter();
    m_meters->setQuery(none.sql, none.binds);
    m_meters->requery();
    m_meters->addNew();
    for (int i = 0; i < values.names().size(); ++i) m_meters->setValue(values.names()[i], values.values()[i]);
    m_newMeter = true;
    recordShown();
    // A new meter is installed and calibrated today unless the operator
    // sets other days: the pickers show it and the save stores what they show.
    DTPzbrq->setDate(Clock::today());
    DTP->setDate(Clock::today());
    // Has to follow recordShown, which clears both marks. Setting them here means today's dates
    // are saved even if the operator never touches the pickers.
    m_installedSet = m_testedSet = true;
    showRatioItems();
    return number;
}

void MeterPane::setEditing(bool on)
{
    m_editing = on;
    meterFieldsFrame->setEnabled(on);
    ratioFrame->setEnabled(on);
    if (!on) cboDJ->hide();
}

// Settles the final keys inside the save's transaction, before any row is written. The meter
// number comes first, since the item keys begin with it; then each added item whose key has been
// stored meanwhile gets a new one.
void MeterPane::claimKeys(QSqlDatabase db)
{
    const QString table = m_ratioItems->table();
    if (m_newMeter) {
        const QString proposed = meterNumber();
        const QString number = ClaimMeterNumber(db, proposed);
        if (number != proposed) {
            // Another workstation took the number meanwhile: the meter and
            // its new items move on to the next free one.
            m_meters->set(Meters::number, MeterNumber::fromStored(number));
            for (int r = 0; r < m_ratioItems->recordCount(); ++r) {
                const QString key = m_ratioItems->textAt(r, itemKey(m_ratioItems)).trimmed();
                // Just the leading number is exchanged and the item's own number kept: when 100003
                // becomes 100004, the key 1000032 becomes 1000042. Stored rows keep their keys.
                if (m_ratioItems->isRecordAdded(r) && key.startsWith(proposed))
                    m_ratioItems->setValueAt(r, itemKey(m_ratioItems), number + key.mid(proposed.size()));
            }
        }
    }
    const QString meter = meterNumber();
    for (int r = 0; r < m_ratioItems->recordCount(); ++r) {
        const QString key = m_ratioItems->textAt(r, itemKey(m_ratioItems)).trimmed();
        if (!m_ratioItems->isRecordAdded(r) || !key.startsWith(meter) || !ItemKeyTaken(db, table, key)) continue;
        // The row's own key is left out, as it is being replaced; the others must count, or two
        // rows could get the same number. With new items 3 and 4 here and a 3 stored meanwhile,
        // the first becomes 5 and the second stays 4.
        QStringList others = pendingItemKeys();
        others.removeAt(r);
        m_ratioItems->setValueAt(r, itemKey(m_ratioItems), NextItemKey(db, table, meter, others));
    }
}

// Checks the ratios, completes the meter row, checks the tariff, then writes meter and items
// together. When it returns false the pane is still in its former state of editing, and the saved
// number is empty.
bool MeterPane::saveMeter()
{
    m_savedNumber.clear();
    // Only an edit is written: a meter shown for browsing stays as stored.
    if (!m_editing || !hasMeter()) return false;
    if (currentMode() == Meter::kFixedRatio && m_ratioItems->recordCount() > 0) {
        QStringList ratios;
        const int ratio = m_ratioItems->fieldIndex(schema::SplitItems::ratio.name());
        for (int r = 0; r < m_ratioItems->recordCount(); ++r) ratios << m_ratioItems->textAt(r, ratio);
        // Each item takes a share of the energy: a negative share beside one
        // above the whole would sum to 1 and still bill nonsense.
        if (const int wrong = RatioOutOfRange(ratios); wrong >= 0) {
            Prompt::show(kRatioOutOfRange);
            // The index counts from 0 and grid rows from 1 below the header, so index 0 opens row
            // 1. Column 3 holds the ratio.
            ratioGrid->selectCell(wrong + 1, 3);
            ratioGrid->editCell();
            return false;
        }
        // The sum must be exact: 0.25 and 0.75 pass, 0.3 and 0.6 give 0.9 and are refused. The
        // cursor goes to the first row because no single item is at fault.
        if (!RatiosSumToOne(ratios)) {
            Prompt::show(kRatioSumWrong);
            ratioGrid->selectCell(1, 3);
            ratioGrid->editCell();
            return false;
        }
    }
    try {
        // Comes before the tariff check, because it may set a reactive meter's tariff to "0",
        // which that check accepts.
        prepareMeterWrite();
        if (!tariffAcceptable()) return false;
        // The customer and the row to lock are taken before claimKeys runs. A new meter passes an
        // empty lock number, as it has no stored row yet.
        SaveEditedMeter(connection(), m_period, OrgCode::customerOf(meterNumber()), m_newMeter ? QString() : meterNumber(),
                        [this](QSqlDatabase db) {
            // Keys first, since both writes below store them.
            claimKeys(db);
            m_ratioItems->writeBatch();
            m_meters->writeBatch();
            return meterNumber();
        });
        // Reached once SaveEditedMeter has returned without an error. Accepting inside the
        // callback would mark rows as stored although a later step could still roll them back, and
        // a second attempt would then skip them.
        m_ratioItems->acceptBatch();
        m_meters->acceptBatch();
    } catch (const DbError& e) {
        // Nothing was written; the meter and its items stay as edited.
        ShowSaveFailure(e);
        return false;
    }
    // Read after the save, because claimKeys may have changed the number that addMeter returned.
    m_savedNumber = meterNumber();
    m_newMeter = false;
    setEditing(false);
    return true;
}

void MeterPane::prepareMeterWrite()
{
    m_binder->check();
    // For an existing meter in the other layout the tariff is left as it stands, even when its
    // type is reactive.
    const bool reactiveRule = m_newMeter || m_layout == Layout::Archive;
    if (reactiveRule && IsReactiveMeterType(m_meters->get(Meters::kind))) m_meters->set(Meters::tariff, Meter::kNoTariff);
    // A date is written only when the operator set it; blank stays empty.
    const auto dateValue = [](QDateEdit* d) {
        // Blank is stored as a null value, not as the text "1900-01-01".
        return d->date() == kNoDate ? QVariant() : QVariant(d->date().toString(kDateFormat));
    };
    if (m_installedSet) m_meters->setValue(kInstalled, dateValue(DTPzbrq));
    if (m_testedSet) m_meters->setValue(kTested, dateValue(DTP));
}

// Expects loadTariffChoices to have run for this meter's customer. The two messages separate a
// customer with no tariffs on offer from a tariff that is not among those offered.
bool MeterPane::tariffAcceptable()
{
    const QString tariff = m_meters->get(Meters::tariff).trimmed();
    // A reactive meter carries no price.
    if (tariff == Meter::kNoTariff && IsReactiveMeterType(m_meters->get(Meters::kind))) return true;
    if (m_tariffCodes.contains(tariff)) return true;
    Prompt::show(m_tariffCodes.isEmpty()
                     ? QStringLiteral("电价标准中没有本用户供电电压的电价，请先在电价标准设置中填写电价！")
                     : QStringLiteral("请在电价列表中选择本电表的电价！"),
                 QStringLiteral("提示"), Prompt::Icon::Exclamation);
    tariffList->setFocus();
    return false;
}

void MeterPane::cancelMeterEdit()
{
    // Both batches are dropped before anything is shown again. recordShown then restores the date
    // pickers, which the binder does not cover, and clears their marks; showRatioItems comes last,
    // because it reloads the items by the mode now in the meter row.
    m_meters->cancelBatch();
    m_ratioItems->cancelBatch();
    m_newMeter = false;
    setEditing(false);
    recordShown();
    showRatioItems();
}
