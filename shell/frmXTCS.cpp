/*
 * Edits the system parameters in a grid and, on a second tab, the bureau name and the document
 * counters. The constructor gives each of the three record sets a hook that receives a row as it
 * was and as it became, together with the connection; a hook can refuse a value by throwing
 * SaveRefused and writes the change to the operation log. load() fills the record sets before the
 * bound boxes are refreshed, and saved() reads the parameters back into the session.
 */
#include "Form.h"
#include "frmXTCS.h"
#include "DbErrors.h"
#include "Decimal.h"
#include "OperationLog.h"
#include "Session.h"
#include "CollectionTables.h"
#include "ShellTables.h"
#include "EditGrid.h"
#include "FieldBinder.h"
#include "Recordset.h"
#include "SessionStart.h"
#include "SystemParameters.h"
#include <QGroupBox>
#include <optional>
#include <QTabWidget>

namespace {
using schema::Bureau;
using schema::DocumentCounters;
using schema::Parameters;

// Passed to the base class constructor, so it is a free function: no member of the window exists
// yet at that point.
DictionarySettings parameters()
{
    DictionarySettings s;
    s.name = QStringLiteral("frmXTCS");
    s.caption = QStringLiteral("系统参数维护");
    // No row is added or deleted here: the parameters come with the database.
    s.load = SystemParameters::editorQuery();
    s.buttons = DictionarySettings::ButtonSet::ModifyUndoSave;
    s.newKey = DictionarySettings::NewKey::None;
    s.firstEditedColumn = 2; // 编号 and 名称 are fixed
    s.dataErrorMessage = QStringLiteral("你输入的数据不合法,请重新输入!");
    s.gridPage = QStringLiteral("电量电费参数设置");
    s.helpButton = QStringLiteral("cmdhelp");
    s.left = 3000, s.top = 400, s.width = 7800, s.height = 5400;
    return s;
}
// Closes each refusal in the checks below: the specific reason ends in a comma and this text
// follows it.
const QString kNotValid = QStringLiteral("你输入的数据不合法,请重新输入!");

// A record set's value as the grid holds it: in whole units (the text of
// the number), not in the stored millionths.
Decimal decimalOf(const QVariant& v) { return Decimal::fromVariant(v); }

// Refuses a parameter value outside the range its readers take.
void checkParameter(const QString& name, const QVariant& stored)
{
    // A parameter without a range is accepted as it is, null included.
    if (!SystemParameters::rangeOf(name)) return;
    // Null is tested before the conversion to a number, so that an empty value is reported as
    // empty and not judged as a number. The name is trimmed for the message only; the range is
    // looked up with the name as read.
    if (stored.isNull()) throw SaveRefused(QStringLiteral("“%1”不能为空，").arg(name.trimmed()) + kNotValid);
    const QString fault = SystemParameters::rangeFault(name, decimalOf(stored));
    if (!fault.isEmpty()) throw SaveRefused(QStringLiteral("“%1”%2，").arg(name.trimmed(), fault) + kNotValid);
}
} // namespace

frmXTCS::frmXTCS(QWidget* parent) : DictionaryGridEditor(parameters(), parent)
{
    // Both record sets must exist before the binders further down, which take them in their
    // constructors.
    m_bureauRow = Form::control<Recordset>(this, "Adodc2");
    m_bureauRow->setTable(Bureau::table());
    m_bureauRow->setLocking(Recordset::Locking::BatchOptimistic);
    m_counters = Form::control<Recordset>(this, "Adodc3");
    m_counters->setTable(DocumentCounters::table());
    m_counters->setLocking(Recordset::Locking::BatchOptimistic);

    auto* page = new QWidget(gridTabs);
    miscFrame = Form::control<QGroupBox>(page, "Frame3");
    auto* outer = new QVBoxLayout(page);
    outer->addWidget(miscFrame);
    outer->addStretch();
    auto* grid = new QGridLayout(miscFrame);
    bureauNameBox = Form::box(miscFrame, "Text1");
    invoiceNumberBox = Form::box(miscFrame, "Text2");
    receiptNumberBox = Form::box(miscFrame, "Text3");
    feeNumberBox = Form::box(miscFrame, "Text4");
    Form::place(grid, 0, 0, QStringLiteral("县局名称"), bureauNameBox);
    Form::place(grid, 1, 0, QStringLiteral("发票编号"), invoiceNumberBox);
    Form::place(grid, 2, 0, QStringLiteral("预交费票号"), receiptNumberBox);
    Form::place(grid, 3, 0, QStringLiteral("贴费票号"), feeNumberBox);
    gridTabs->addTab(page, QStringLiteral("杂项"));

    m_bureau = new FieldBinder(m_bureauRow, this);
    m_bureau->bind(bureauNameBox, Bureau::name);
    m_numbers = new FieldBinder(m_counters, this);
    m_numbers->bind(invoiceNumberBox, DocumentCounters::invoice);
    m_numbers->bind(receiptNumberBox, DocumentCounters::receipt);
    m_numbers->bind(feeNumberBox, DocumentCounters::fee);
    // Each parameter within its range; every change on the operation log.
    m_rows->setAfterUpdate([this](QSqlDatabase db, const QVariantList& before, const QVariantList& after) {
        // The row lists hold values by field position, so the positions are looked up by field
        // name when the hook runs. The check stands before the log entry: a refused value throws
        // first and leaves no line in the log.
        const QString name = after.value(m_rows->fieldIndex(Parameters::name)).toString();
        const int value = m_rows->fieldIndex(Parameters::value);
        checkParameter(name, after.value(value));
        OperationLog::record(db, QStringLiteral("系统参数：%1 由 %2 改为 %3")
                                     .arg(name.trimmed(), decimalOf(before.value(value)).toString(),
                                          decimalOf(after.value(value)).toString()));
    });
    // A counter never goes below zero, and the invoice counter never below
    // the numbers already issued: they would be issued again.
    m_counters->setAfterUpdate([this](QSqlDatabase db, const QVariantList& before, const QVariantList& after) {
        // Each changed field is checked and logged by itself. If the invoice counter goes from 100
        // to 120 and the other two stay, one line is written, saying 100 became 120.
        for (int f = 0; f < after.size(); ++f) {
            if (after[f] == before[f]) continue;
            const QString field = m_counters->fieldName(f);
            bool ok = false;
            // Text that is no whole number, an empty one included, leaves ok false and is refused
            // with the same message as a negative number.
            const qint64 n = after[f].toString().toLongLong(&ok);
            if (!ok || n < 0) throw SaveRefused(QStringLiteral("“%1”不能小于0，").arg(field) + kNotValid);
            if (field == DocumentCounters::invoice.name()) {
                // Read only when the invoice counter itself changed, over the connection the hook
                // was given. The highest issued number itself is still accepted: with 500 issued,
                // 499 is refused and 500 passes.
                const qint64 issued = SystemParameters::highestInvoiceNumberUnderLock(db);
                if (n < issued)
                    throw SaveRefused(QStringLiteral("发票编号不能小于已经开出的最大发票号 %1，").arg(issued) + kNotValid);
            }
            OperationLog::record(db, QStringLiteral("票据编号：%1 由 %2 改为 %3").arg(field, before[f].toString(), after[f].toString()));
        }
    });
    m_bureauRow->setAfterUpdate([this](QSqlDatabase db, const QVariantList& before, const QVariantList& after) {
        // Looked up when the hook runs, because the query of this record set is set only in
        // load(), after the constructor.
        const int name = m_bureauRow->fieldIndex(Bureau::name);
        OperationLog::record(db, QStringLiteral("县局名称由 %1 改为 %2").arg(before.value(name).toString(), after.value(name).toString()));
    });
    // A value is stored with six decimals: a text that they would round is
    // refused, never stored as another value.
    dictionaryGrid->setTextCheck([this](int col, const QString& text) {
        // An empty result means the text is accepted. Blank text passes here, and a null value is
        // judged by checkParameter() at the save. With six decimals, 0.123456 is accepted and
        // 0.1234567 refused.
        if (m_rows->fieldType(col) != Schema::Type::Decimal || text.trimmed().isEmpty()) return QString();
        if (SystemParameters::exactDecimal(text)) return QString();
        return QStringLiteral("参数值最多保留%1位小数，").arg(Decimal::Scale) + kNotValid;
    });
    // Hands the second tab's record sets and binders to the base editor, so that they take part in
    // its work along with the grid.
    addDataControl(m_bureauRow, m_bureau);
    addDataControl(m_counters, m_numbers);
    enableInEditMode(miscFrame);
}

void frmXTCS::load()
{
    DictionaryGridEditor::load();
    // The two reads are separate attempts, so that trouble with the bureau name need not keep the
    // counters from being read.
    DbErrors::attempt(QStringLiteral("读取县局名称"), [this] {
        m_bureauRow->setQuery(SystemParameters::bureauQuery());
        m_bureauRow->requery();
        m_bureauRow->moveFirst();
    });
    DbErrors::attempt(QStringLiteral("读取票据编号"), [this] {
        m_counters->setQuery(SystemParameters::countersQuery());
        m_counters->requery();
        m_counters->moveFirst();
    });
    // The binders come last: they show the current record, which is settled only by the
    // moveFirst() calls above.
    m_bureau->refresh();
    m_numbers->refresh();
}

void frmXTCS::saved()
{
    // The session's parameters follow the save at once (even one that
    // changed nothing).
    DbErrors::attempt(QStringLiteral("读取系统参数"), [this] { loadSystemParameters(m_rows->connection()); });
    // Tested after the reload, so that the warning speaks of the parameters as just saved, one
    // fault to a line.
    if (!session().ParameterFaults.isEmpty()) Prompt::warning(session().ParameterFaults.join(u'\n'));
}
