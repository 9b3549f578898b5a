/*
 * Provides the common body of a window that finds the bill lines of a chosen period by customer
 * number or name and steps through them on a drawn bill. The constructor makes and connects the
 * controls, layOut places them, and load fills the years and the late fee parameters. A search
 * stores the period and its tables in m_period and m_tables, queries m_bills with them and then
 * calls showLine. The current record of m_bills is what the shown-line methods, the fee
 * calculation and the bill face read, so they need a line to be present.
 */
#include "PastBillForm.h"
#include "CustomerChooser.h"
#include "Capitals.h"
#include "Clock.h"
#include "DbErrors.h"
#include "Form.h"
#include "Recordset.h"
#include "Session.h"
#include "Sql.h"
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using schema::BillLines;

// Creates the controls and their signal connections but gives the window no layout and no data;
// layOut and load do that.
PastBillForm::PastBillForm(const char* name, const QString& caption, const QString& searchCaption, QWidget* parent)
    : FormWindow(parent)
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(caption);
    yearList = Form::control<QComboBox>(this, "Combo1");
    monthList = Form::control<QComboBox>(this, "Combo2");
    // Two digits are needed because chosenPeriod joins the year and month texts: 2024 and 03 make
    // 202403.
    for (int m = 1; m <= 12; ++m) monthList->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
    txtid = Form::box(this, "txtid");
    txtname = Form::box(this, "txtname");
    txtid->setMaximumWidth(90);
    txtname->setMaximumWidth(110);
    cmdkp = Form::button(this, "cmdkp", searchCaption);
    cmdDY = Form::button(this, "cmdDY", QStringLiteral("打印"));
    cmdexit = Form::button(this, "cmdexit", QStringLiteral("关闭(&C)"));
    cmdhelp = Form::button(this, "cmdhelp", QStringLiteral("帮助(&H)"));
    m_bills = Form::control<Recordset>(this, "Adodc1");
    typeBillFields(*m_bills);
    billFace = new BillFace(BillFace::Variant::Collection, this);
    billFace->setObjectName(QStringLiteral("Picture1"));
    faceArea = new BillFaceArea(billFace, this);
    stampFrame = Form::control<QFrame>(billFace, "Shape1");
    stampFrame->setFrameShape(QFrame::Box);
    // The selector names this frame because QLabel is itself a QFrame: a plain QFrame rule would
    // draw the border around the label inside as well.
    stampFrame->setStyleSheet(QStringLiteral("QFrame#Shape1 { border: 2px solid red; }"));
    stampLabel = Form::control<QLabel>(stampFrame, "Label7");
    QFont stampFont(QStringLiteral("楷体_GB2312"));
    stampFont.setPointSizeF(21.75);
    stampFont.setBold(true);
    stampLabel->setFont(stampFont);
    stampLabel->setAlignment(Qt::AlignCenter);
    stampLabel->setStyleSheet(QStringLiteral("color: red;"));
    auto* stampLayout = new QVBoxLayout(stampFrame);
    stampLayout->setContentsMargins(2, 2, 2, 2);
    stampLayout->addWidget(stampLabel);
    // Over the top right corner of the form.
    const int faceWidth = qRound(BillFace::pictureSizeMm().width() / 25.4 * 96);
    // The face width is converted from millimetres to pixels at 96 to the inch. A face of 254 mm
    // is 960 pixels wide, so the stamp runs from 730 to 950 and leaves 10 at the right. The frame
    // is a child of billFace, so these are positions on the bill.
    stampFrame->setGeometry(faceWidth - 230, 4, 220, 44);
    stampFrame->hide();
    m_nav = makeBillNavButtons(this);

    conditionFrame = Form::control<QGroupBox>(this, "Frame1");
    conditionFrame->setTitle(QStringLiteral("条件"));
    auto* cond = new QHBoxLayout(conditionFrame);
    cond->setContentsMargins(6, 2, 6, 4);
    cond->addWidget(new QLabel(QStringLiteral("营业期"), conditionFrame));
    cond->addWidget(yearList);
    cond->addWidget(new QLabel(QStringLiteral("年"), conditionFrame));
    cond->addWidget(monthList);
    cond->addWidget(new QLabel(QStringLiteral("月"), conditionFrame));
    cond->addSpacing(8);
    cond->addWidget(new QLabel(QStringLiteral("户号："), conditionFrame));
    cond->addWidget(txtid);
    cond->addWidget(new QLabel(QStringLiteral("户名："), conditionFrame));
    cond->addWidget(txtname);
    cond->addWidget(cmdkp);
    browseFrame = Form::control<QGroupBox>(this, "Frame2");
    browseFrame->setTitle(QStringLiteral("浏览发票"));
    layOutBillNavButtons(browseFrame, m_nav);

    // Enter presses the search button instead of searching directly, so both ways run the same
    // code and Enter does nothing while the button is disabled.
    connect(txtid, &QLineEdit::returnPressed, cmdkp, &QPushButton::click);
    connect(txtname, &QLineEdit::returnPressed, cmdkp, &QPushButton::click);
    connect(cmdexit, &QPushButton::clicked, this, &FormWindow::closeForm);
    // Without the filters, eventFilter would not see the mouse presses in the two boxes.
    txtid->installEventFilter(this);
    txtname->installEventFilter(this);
    for (QPushButton* b : {m_nav.first, m_nav.previous, m_nav.next, m_nav.last}) {
        const Browse where = b == m_nav.first ? Browse::First
                             : b == m_nav.previous ? Browse::Previous
                             : b == m_nav.next     ? Browse::Next
                                                   : Browse::Last;
        // The direction is copied into the lambda, since the loop's variables are gone by the time
        // a button is clicked.
        connect(b, &QPushButton::clicked, this, [this, where] {
            ::browse(*m_bills, where);
            showLine();
        });
    }
}

void PastBillForm::load()
{
    placeAt(200, 200);
    DbErrors::attempt(QStringLiteral("读取营业期"), [this] {
        for (const int y : History::officeYears(Sql::db(), session().period())) yearList->addItem(QString::number(y));
    });
    // With no year read, the index -1 leaves the year text empty.
    yearList->setCurrentIndex(yearList->count() > 0 ? 0 : -1);
    monthList->setCurrentIndex(0);
    // feeParametersReady keeps parameters it already has, so they are dropped first to have them
    // read afresh.
    m_fee.reset();
    feeParametersReady();
    // Cleared before emptyList, which builds its query from m_tables.
    m_tables = {};
    m_period = {};
    emptyList();
}

// Puts the window's own choices above the browse buttons and its action buttons at the bottom of
// the side column, while the bill takes the spare width. Call it once, as a Qt widget holds a
// single top-level layout.
void PastBillForm::layOut(std::initializer_list<QWidget*> choices, std::initializer_list<QPushButton*> buttons)
{
    auto* side = new QVBoxLayout;
    side->setSpacing(4);
    for (QWidget* w : choices) side->addWidget(w);
    side->addWidget(browseFrame);
    side->addStretch(1);
    for (QPushButton* b : buttons) side->addWidget(b);
    auto* middle = new QHBoxLayout;
    middle->addWidget(faceArea, 1);
    middle->addLayout(side);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(6, 4, 6, 4);
    l->setSpacing(4);
    l->addWidget(conditionFrame);
    l->addLayout(middle, 1);
}

bool PastBillForm::eventFilter(QObject* watched, QEvent* e)
{
    // A click in one search box empties the other and the list.
    if (e->type() == QEvent::MouseButtonPress && (watched == txtid || watched == txtname)) {
        (watched == txtid ? txtname : txtid)->clear();
        // The lines on show belong to the search being replaced, so they go together with the
        // other box's text.
        emptyList();
    }
    // The press is passed on, so the box still gets its focus and cursor. Moving by keyboard
    // clears nothing, so both boxes can hold text; search then goes by the number.
    return FormWindow::eventFilter(watched, e);
}

Period PastBillForm::chosenPeriod() const
{
    return Period::fromText(yearList->currentText().trimmed() + monthList->currentText().trimmed());
}

// Empties the list by running a query that selects no lines. showLine follows even if that read
// fails, so the display is refreshed in both cases.
void PastBillForm::emptyList()
{
    const PastBills::Query none = PastBills::noLines(m_tables);
    m_bills->setQuery(none.sql, none.binds);
    DbErrors::attempt(QStringLiteral("读取电费"), [this] { m_bills->requery(); });
    showLine();
}

// Returns false when the current period is refused or a read fails, and true when the search ran
// to its end, even if it found nothing. Callers must use hasLine to learn whether there is a line.
bool PastBillForm::search(PastBills::Lines which, bool refuseCurrent)
{
    const Period p = chosenPeriod();
    const Period business = session().period();
    if (refuseCurrent && p == business) {
        Prompt::info(PastBills::kCurrentPeriodRefused);
        return false;
    }
    const QString number = txtid->text().trimmed(), name = txtname->text().trimmed();
    // With both boxes blank no query is run, and the lines already listed stay.
    if (number.isEmpty() && name.isEmpty()) {
        showLine();
        return true;
    }
    std::optional<PastBills::PeriodTables> tables;
    // An error and a missing year are kept apart: a failed read returns here, while an empty
    // result without an error means the period has no tables.
    if (!DbErrors::attempt(QStringLiteral("读取电费"), [&] { tables = History::tablesOf(Sql::db(), p, business); }))
        return false;
    if (!tables) {
        // A year without history tables holds no bill of that customer.
        m_tables = {};
        emptyList();
        Prompt::info(PastBills::kNoCustomer);
        return true;
    }
    // Stored before the query because run reads both members. computedLateFee later uses the same
    // tables, whatever the period boxes show by then.
    m_tables = *tables;
    m_period = p;
    auto run = [&](const PastBills::Search& s) {
        const PastBills::Query q = PastBills::findQuery(m_tables, m_period, s, which);
        m_bills->setQuery(q.sql, q.binds);
        return DbErrors::attempt(QStringLiteral("读取电费"), [this] { m_bills->requery(); });
    };
    if (!number.isEmpty()) {
        // The customers the number names among the period's bill lines (a
        // customer moved or closed since keeps its old number there); the
        // operator chooses when several business offices share it.
        QList<CustomerNumbers::Candidate> inLines, inRegister;
        if (!DbErrors::attempt(QStringLiteral("读取电费"), [&] {
                inLines = CustomerNumbers::CandidatesIn(Sql::db(), m_tables.bills, number, PastBills::inPeriod(), {p.text()});
                // The register is asked only when the typed number has no line in the period. Its
                // customers' earlier numbers are then tried on the bills; when lines were found
                // directly, inRegister stays empty and the loops do nothing.
                if (inLines.isEmpty()) inRegister = CustomerNumbers::Candidates(Sql::db(), number);
                // A customer moved since: the period's bills bear a number he had then.
                for (const auto& c : inRegister)
                    for (const QString& old : CustomerNumbers::earlierNumbers(Sql::db(), c.number))
                        inLines += CustomerNumbers::CandidatesIn(Sql::db(), m_tables.bills, old,
                                                                 PastBills::inPeriod(), {p.text()});
            }))
            return false;
        if (inLines.isEmpty()) {
            // No bill of the period: say whether the customer exists at all.
            emptyList();
            // A number unknown to the register and a known customer without a bill in this period
            // get different messages.
            Prompt::info(inRegister.isEmpty() ? PastBills::kNoCustomer : CustomerNumbers::kNotCalculated);
            return true;
        }
        const CustomerChoice chosen = chooseCustomer(inLines);
        if (!chosen.found()) {
            emptyList();
            return true;
        }
        // Searches by the number of the chosen candidate, not by the text typed. The candidates
        // were matched by period alone, while this query also applies the kind of lines asked for,
        // so it can come back empty.
        if (!run({chosen.number, {}})) return false;
        // The customer's lines are all paid or invoiced.
        if (m_bills->recordCount() == 0) Prompt::info(CustomerNumbers::kAlreadyInvoiced);
    } else if (!name.isEmpty()) {
        if (!run({{}, name})) return false;
        // This counts bill lines, so a single customer with several meters or segments also gives
        // more than one.
        const int n = m_bills->recordCount();
        if (n == 0) Prompt::info(PastBills::kNoCustomer);
        else if (n > 1) Prompt::info(PastBills::severalFoundMessage(n, name));
    }
    showLine();
    return true;
}

// The condition to check before shownKey, shownPeriod, shownInt or computedLateFee, which read the
// current record without testing for one.
bool PastBillForm::hasLine() const { return m_bills->recordCount() > 0 && !m_bills->eof(); }

PastBills::LineKey PastBillForm::shownKey() const
{
    // The meter alone would not do, as it can have separate lines for flat, peak and valley.
    return PastBills::LineKey(m_bills->get(BillLines::meter), m_bills->get(BillLines::segment));
}

Period PastBillForm::shownPeriod() const { return m_bills->get(BillLines::period); }

int PastBillForm::shownInt(const Schema::ColumnOf<int>& column) const { return m_bills->get(column); }

// Reads the parameters once and keeps them. After a failed read m_fee stays empty, so the next
// call tries again.
bool PastBillForm::feeParametersReady()
{
    if (!m_fee)
        DbErrors::attempt(QStringLiteral("读取滞纳金标准"), [this] { m_fee = LateFee::loadParameters(Sql::db()); });
    return m_fee.has_value();
}

PastBills::LineKey PastBillForm::keyAt(int record) const
{
    return PastBills::LineKey(m_bills->getAt(record, BillLines::meter), m_bills->getAt(record, BillLines::segment));
}

// Gathers the listed lines of the shown meter, has their fees worked out together and returns the
// one for the shown line. Gives nullopt when the parameters are not loaded or the calculation
// fails.
std::optional<Decimal> PastBillForm::computedLateFee()
{
    if (!m_fee) return std::nullopt;
    // The fee is the meter's bill's: one of its lines carries it.
    const PastBills::LineKey k = shownKey();
    QList<PastBills::LineKey> meterLines;
    int shown = -1;
    for (int r = 0; r < m_bills->recordCount(); ++r) {
        const PastBills::LineKey line = keyAt(r);
        if (line.meter() != k.meter()) continue;
        // Taken before the append, when the size equals the index this line is about to get. With
        // rows A, B flat and B peak and the third one current, meterLines holds the two B lines
        // and shown is 1.
        if (r == m_bills->position()) shown = int(meterLines.size());
        meterLines << line;
    }
    QList<Decimal> fees;
    if (!DbErrors::attempt(QStringLiteral("计算滞纳金"), [&] {
            fees = PastBills::lateFees(Sql::db(), m_tables, shownPeriod(), meterLines, *m_fee);
        }))
        return std::nullopt;
    // Relies on the fees coming back in the order of meterLines. QList::value gives a default
    // Decimal for an index outside the list, including -1.
    return fees.value(shown);
}

// The fee comes from the caller; the line is the current record of m_bills, and the date is
// today's, not one from the bill's period.
void PastBillForm::fillFace(Decimal fee)
{
    billFace->setCaptions(
        billFaceCaptions(billLineOf(*m_bills), billFace->variant(), session().OperatorName, Clock::today(), fee));
}

// Leaves the listed lines and the chosen period alone. Clearing the boxes from code is no mouse
// press, so eventFilter does not empty the list.
void PastBillForm::resetSearch()
{
    txtid->setFocus();
    txtid->clear();
    txtname->clear();
    cmdDY->setEnabled(false);
}
