/*
 * Turns one table of customer fields into the input form of either customer window. build() picks
 * the entries the window shows, makes their widgets in reading order, lays them out in a scrolling
 * grid, and then connects them to the customer recordset in table order. The kind settled for each
 * entry steers both make() and bind(), so the widget made is the one the binding casts to. The
 * resulting Boxes lets the caller find a widget again by its column.
 */
#include "CustomerFields.h"
#include "CustomerLogic.h"
#include "Decimal.h"
#include "FieldBinder.h"
#include "Form.h"
#include "InputFilters.h"
#include "Recordset.h"
#include "RecordsTables.h"
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

using schema::Customers;

namespace CustomerForm {

// The list is built on the first call and lives until the program ends, so build() can keep
// pointers into its entries. In each window a row and pair must be used once only, as two fields
// in one cell would overlap. A fifth value in a place overrides the kind: 所属台区 is read-only for a
// new customer but a keyed list in the archive.
const QList<Field>& fields()
{
    using namespace Customer;
    // clang-format off
    static const QList<Field> all{
        // caption           column                             kind                                 新建用户信息 (frmYHSZ)                  用户档案管理 (frmYHDAGL)
        {"用户编号:",      &Customers::number,              readOnly(),                          {"txtNumber", 1, 0},                    {"txtFields7", 0, 0}},
        {"用户名称:",      &Customers::name,                text(),                              {"txtName", 0, 1},                      {"txtFields9", 0, 1}},
        {"所属台区:",      &Customers::district,            keyedList(),                         {"txtDistrict", 3, 0, {}, readOnly()},  {"DataCombo11", 1, 0}},
        {"法人代表:",      &Customers::legalPerson,         text(),                              {"txtLegal", 1, 1},                     {"txtFields17", 1, 1}},
        {"所属片区:",      &Customers::area,                keyedList(),                         {"cboArea", 2, 0},                      {"DataCombo12", 2, 0, "片区编号:"}},
        {"联系地址:",      &Customers::address,             text(),                              {"txtAddress", 2, 1},                   {"txtFields19", 2, 1}},
        {"联系电话:",      &Customers::phone,               text(),                              {"txtPhone", 4, 0},                     {"txtFields20", 3, 0}},
        {"开户银行:",      &Customers::bank,                text(),                              {"txtBank", 3, 1},                      {"txtFields21", 3, 1}},
        {"银行账号:",      &Customers::account,             text(),                              {"txtAccount", 5, 0},                   {"txtFields22", 4, 0}},
        {"用户性质:",      &Customers::kind,                keyedList(),                         {"cboNature", 8, 1},                    {"DataCombo13", 4, 1}},
        {"预交费余额:",    &Customers::prepaid,             readOnly("0.00"),                    {"txtPrepaid", 6, 0},                   {"txtFields23", 5, 0}},
        {"税   号:",       &Customers::taxNumber,           text(),                              {"txtTaxNo", 4, 1},                     {"txtFields24", 5, 1}},
        {"力率标准:",      &Customers::powerFactorStandard, fixedList(kPowerFactorStandards),    {"cboPowerFactor", 7, 0},               {"cboLLBZ", 6, 0}},
        {"计量方式:",      &Customers::metering,            fixedList(kMeteringMethods),         {"cboMetering", 8, 0},                  {"cboJLFS", 6, 1}},
        {"行业类型:",      &Customers::industry,            keyedList(),                         {"cboIndustry", 5, 1},                  {"DataCombo10", 7, 0}},
        {"用户容量:",      &Customers::capacity,            numeric(),                           {"txtCapacity", 9, 0},                  {"txtFields25", 7, 1}},
        {"供电电压:",      &Customers::voltage,             fixedList(kVoltages),                {"cboVoltage", 6, 1},                   {"cbody", 8, 0}},
        {"台区电表编号:",  &Customers::districtMeter,       keyedList(),                         {"cboDistrictMeter", 9, 1},             {"DataCombo9", 8, 1}},
        {"分摊比例:",      &Customers::lossShare,           numeric(),                           {"txtLossShare", 11, 1},                {"txtFields26", 9, 0}},
        {"抄表序号:",      &Customers::route,               text(),                              {"txtRoute", 0, 0},                     {"txtFields27", 9, 1}},
        {"开征方式:",      &Customers::levy,                fixedList(kLevyStates),              {"cboLevy", 11, 0},                     {"cboKZFS", 10, 0}},
        {"变损分摊:",      &Customers::lossSharing,         fixedList(kLossSharing),             {"cboLossSharing", 10, 1},              {"cboBSFT", 10, 1}},
        {"计费方式:",      &Customers::charging,            fixedList(kChargingMethods),         {"cboCharging", 7, 1},                  {"Combo4", 11, 0}},
        {"抄表时间:",      &Customers::readOn,              text(),                              {"txtReadingDay", 10, 0},               {"Text23", 11, 1}},
    };
    // clang-format on
    return all;
}

// The lookup goes by the address of the column's description, so pass the same Customers member
// the field list names; a copy finds nothing. A column the window doesn't show gives null.
QWidget* Boxes::box(const Schema::ColumnInfo& column) const { return byColumn.value(&column); }
// Also null when the box exists but is of another class, so a caller must know the field's kind in
// its window or test the result.
QLineEdit* Boxes::text(const Schema::ColumnInfo& column) const { return qobject_cast<QLineEdit*>(box(column)); }
QComboBox* Boxes::list(const Schema::ColumnInfo& column) const { return qobject_cast<QComboBox*>(box(column)); }
DataCombo* Boxes::keyed(const Schema::ColumnInfo& column) const { return qobject_cast<DataCombo*>(box(column)); }

namespace {
// A fixed list over a number (力率标准): the item of equal value shows the
// field, and a chosen item's text goes into the field.
void bindByValue(Recordset* customer, QComboBox* list, const QString& field)
{
    // Without a current record, with a null field or with no equal item, the index stays -1 and
    // the list shows no choice. Comparing numbers rather than text lets a stored 0.90 find an item
    // written 0.9.
    auto show = [customer, list, field] {
        int found = -1;
        if (customer->hasCurrent() && !customer->value(field).isNull()) {
            const Decimal v = Decimal::fromVariant(customer->value(field));
            for (int i = 0; i < list->count(); ++i)
                if (Decimal::parse(list->itemText(i)) == v) found = i;
        }
        list->setCurrentIndex(found);
    };
    // The list is the context object, so these connections end with it and the lambda cannot reach
    // a deleted widget.
    QObject::connect(customer, &Recordset::reset, list, show);
    QObject::connect(customer, &Recordset::currentChanged, list, show);
    // textActivated fires only when the user chooses, so setCurrentIndex() above doesn't write
    // back into the record while it is being shown.
    QObject::connect(list, &QComboBox::textActivated, customer, [customer, field](const QString& t) {
        if (customer->hasCurrent()) customer->setValue(field, t);
    });
}

// The pointers lead into the static field list; kind is the one settled for this window, which may
// differ from field->kind.
struct Shown {
    const Field* field;
    const Place* place;
    Kind kind;
};

QWidget* make(QWidget* parent, const Shown& s)
{
    switch (s.kind.box) {
    case Box::FixedList: {
        auto* list = Form::control<QComboBox>(parent, s.place->name);
        // items is set only by fixedList(), which keeps the address of the list it is given, so
        // that list must outlive the form.
        list->addItems(*s.kind.items);
        return list;
    }
    case Box::KeyedList:
        return Form::control<DataCombo>(parent, s.place->name);
    case Box::Text:
    case Box::ReadOnly:
    case Box::Numeric:
        break;
    }
    auto* box = Form::box(parent, s.place->name);
    if (s.kind.box == Box::ReadOnly) box->setReadOnly(true);
    if (s.kind.box == Box::Numeric) NumericKeyFilter(box);
    return box;
}

void bind(FieldBinder* binder, Recordset* customer, const Shown& s, QWidget* box)
{
    const Schema::ColumnInfo& column = *s.field->column;
    switch (s.kind.box) {
    case Box::FixedList:
        // A Decimal column bypasses the binder, since its items are matched by value. The static
        // casts here rely on make() having used the same kind for this box.
        if (column.type == Schema::Type::Decimal) bindByValue(customer, static_cast<QComboBox*>(box), column.name());
        else binder->bind(static_cast<QComboBox*>(box), column);
        return;
    case Box::KeyedList:
        binder->bind(static_cast<DataCombo*>(box), column);
        return;
    case Box::Text:
    case Box::ReadOnly:
    case Box::Numeric:
        binder->bind(static_cast<QLineEdit*>(box), column, s.kind.format);
        return;
    }
}
} // namespace

// The frame must not have a layout yet. Boxes only points at the widgets; their Qt parents own
// them.
Boxes build(QWidget* frame, Window window, FieldBinder* binder, Recordset* customer)
{
    QList<Shown> shown;
    for (const Field& f : fields()) {
        const Place& p = window == Window::NewCustomer ? f.newCustomer : f.archive;
        // A place's own kind wins over the field's; a place without a name leaves the field out of
        // this window.
        if (p.name) shown.push_back({&f, &p, p.kind.value_or(f.kind)});
    }

    auto* outer = new QVBoxLayout(frame);
    outer->setContentsMargins(4, 2, 4, 2);
    auto* area = new QScrollArea(frame);
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    auto* content = new QWidget(area);
    Boxes boxes;
    boxes.grid = new QGridLayout(content);
    boxes.grid->setContentsMargins(0, 0, 0, 0);
    boxes.grid->setVerticalSpacing(3);

    // Made in reading order, row by row, so that Tab and Enter go that way.
    QList<Shown> inOrder = shown;
    // Row decides first, then pair. For a new customer this gives txtRoute (0, 0), txtName (0, 1),
    // txtNumber (1, 0), although the number comes first in the field list.
    std::stable_sort(inOrder.begin(), inOrder.end(), [](const Shown& a, const Shown& b) {
        return std::pair(a.place->row, a.place->pair) < std::pair(b.place->row, b.place->pair);
    });
    for (const Shown& s : inOrder) boxes.byColumn.insert(s.field->column, make(content, s));
    for (const Shown& s : inOrder) {
        QWidget* box = boxes.byColumn.value(s.field->column);
        // The archive's 片区编号: replaces 所属片区: this way; an empty caption falls back to the field's
        // own.
        Form::place(boxes.grid, s.place->row, s.place->pair,
                    s.place->caption.isEmpty() ? s.field->caption : s.place->caption, box);
        box->setMinimumWidth(60);
        // Otherwise a long item could widen its list and, with it, the whole grid column.
        if (auto* list = qobject_cast<QComboBox*>(box))
            list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    boxes.grid->setColumnStretch(1, 1);
    boxes.grid->setColumnStretch(3, 1);
    // The content gets its layout before this call, as QScrollArea requires, and belongs to the
    // area afterwards.
    area->setWidget(content);
    // The frame shows through, as when the boxes sat on it.
    area->viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), which switches the content's background filling on.
    content->setAutoFillBackground(false);
    outer->addWidget(area);

    // Goes through shown, not inOrder, so the binding order stays that of the field list whatever
    // the layout.
    for (const Shown& s : shown) bind(binder, customer, s, boxes.byColumn.value(s.field->column));
    return boxes;
}

} // namespace CustomerForm
