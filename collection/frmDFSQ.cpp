/*
 * Runs the invoicing window around one record list, billLines: a search gives it a new query, and
 * fillFace draws its current record on the bill face. Printing works in two stages. printJob first
 * records the chosen lines as invoices in the database, then draws each recorded line on the face,
 * collects its texts as a page and sends the pages to the printer; invoices beyond the pages that
 * came out are taken back. Each way out of printJob goes through tellPassedOver, which empties or
 * rereads the list. load has to run first, since it sets the period used for printing and the
 * first query.
 */
#include "frmDFSQ.h"
#include "WindowPeriod.h"
#include "Clock.h"
#include "CustomerChooser.h"
#include "DbErrors.h"
#include "DistrictList.h"
#include "Form.h"
#include "InvoiceLogic.h"
#include "OrgCode.h"
#include "PeriodGuard.h"
#include "Printing.h"
#include "Prompt.h"
#include "Recordset.h"
#include "Session.h"
#include "SessionStart.h"
#include "Sql.h"
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <exception>

namespace {
using schema::BillLines;
const QString kNotFound = QStringLiteral("用户不存在或已开票！");

// Radio buttons under one parent exclude each other by Qt's default, so the parent passed here
// also decides which choices compete: the two ways of collecting in one frame, the two means of
// payment in another.
QRadioButton* option(QWidget* parent, const char* name, const QString& caption)
{
    auto* o = Form::control<QRadioButton>(parent, name);
    o->setText(caption);
    return o;
}
}

frmDFSQ::frmDFSQ(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmDFSQ"));
    setWindowTitle(QStringLiteral("当期电费收费管理"));

    billFace = new BillFace(BillFace::Variant::Collection, this);
    // As a child of the face the stamp moves and scrolls with it, but it is not one of the
    // captions the face fills, so fillFace and showLine must set or clear it themselves.
    stampLabel = new QLabel(billFace);
    stampLabel->setObjectName(QStringLiteral("Label1"));
    QFont stamp = stampLabel->font();
    stamp.setPointSizeF(21.75);
    stamp.setBold(true);
    stampLabel->setFont(stamp);
    stampLabel->setStyleSheet(QStringLiteral("color: red"));
    // The label is in no layout. Its place is worked out once from the face's width at this point:
    // it starts 150 pixels before the right edge and is 140 wide, which leaves 10 pixels of
    // margin.
    stampLabel->setGeometry(billFace->width() - 150, 4, 140, 40);
    stampLabel->setAlignment(Qt::AlignCenter);
    billLines = Form::control<Recordset>(this, "billLines");
    typeBillFields(*billLines);

    auto* searchFrame = Form::control<QGroupBox>(this, "Frame5");
    searchFrame->setTitle(QStringLiteral("条件"));
    districtOption = option(searchFrame, "Option1", QStringLiteral("台区编号"));
    numberOption = option(searchFrame, "Option2", QStringLiteral("用户编号"));
    nameOption = option(searchFrame, "Option3", QStringLiteral("用户名称"));
    auto* searchGroup = new QButtonGroup(this);
    for (QRadioButton* o : {districtOption, numberOption, nameOption}) searchGroup->addButton(o);
    districtList = Form::control<QComboBox>(searchFrame, "DataCombo1");
    districtList->setMinimumWidth(110);
    txtid = Form::box(searchFrame, "txtid");
    // The whole number or its last seven digits.
    txtid->setMaxLength(OrgCode::kCustomerWidth);
    txtid->setFixedWidth(70);
    txtname = Form::box(searchFrame, "txtname");
    txtname->setFixedWidth(90);
    cmdkp = Form::button(searchFrame, "cmdkp", QStringLiteral("开票"));
    auto* f5 = new QHBoxLayout(searchFrame);
    f5->setContentsMargins(6, 2, 6, 4);
    f5->addWidget(districtOption);
    f5->addWidget(districtList, 1);
    f5->addWidget(numberOption);
    f5->addWidget(txtid);
    f5->addWidget(nameOption);
    f5->addWidget(txtname);
    f5->addWidget(cmdkp);

    auto* browseFrame = Form::control<QGroupBox>(this, "Frame3");
    browseFrame->setTitle(QStringLiteral("浏览发票"));
    m_nav = makeBillNavButtons(browseFrame);
    layOutBillNavButtons(browseFrame, m_nav);

    auto* collectionFrame = Form::control<QGroupBox>(this, "Frame2");
    collectionFrame->setTitle(QStringLiteral("收款方式"));
    doorToDoorOption = option(collectionFrame, "Option7", QStringLiteral("走收"));
    counterOption = option(collectionFrame, "Option6", QStringLiteral("坐收"));
    auto* f2 = new QHBoxLayout(collectionFrame);
    f2->setContentsMargins(4, 2, 4, 4);
    f2->addWidget(doorToDoorOption);
    f2->addWidget(counterOption);
    auto* paymentFrame = Form::control<QGroupBox>(this, "Frame1");
    paymentFrame->setTitle(QStringLiteral("付款种类"));
    chequeOption = option(paymentFrame, "Option5", QStringLiteral("支票"));
    cashOption = option(paymentFrame, "Option4", QStringLiteral("现金"));
    auto* f1 = new QHBoxLayout(paymentFrame);
    f1->setContentsMargins(4, 2, 4, 4);
    f1->addWidget(chequeOption);
    f1->addWidget(cashOption);

    cmdDY = Form::button(this, "cmdDY", QStringLiteral("打印"));
    cmdexit = Form::button(this, "cmdexit", QStringLiteral("关闭(&C)"));
    cmdhelp = Form::button(this, "cmdhelp", QStringLiteral("帮助(&H)"));
    // The print button stands outside the browse frame and is added to the set by hand. This has
    // to come before connectBillNavButtons and the first FillBillFace, which both receive m_nav.
    m_nav.print = cmdDY;

    auto* side = new QVBoxLayout;
    side->addWidget(collectionFrame);
    side->addWidget(paymentFrame);
    side->addWidget(browseFrame);
    side->addStretch(1);
    side->setSpacing(4);
    side->addWidget(cmdDY);
    side->addWidget(cmdexit);
    side->addWidget(cmdhelp);
    auto* middle = new QHBoxLayout;
    faceArea = new BillFaceArea(billFace, this);
    middle->addWidget(faceArea, 1);
    middle->addLayout(side);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(6, 4, 6, 4);
    l->setSpacing(4);
    l->addWidget(searchFrame);
    l->addLayout(middle, 1);

    connectBillNavButtons(*billFace, *billLines, m_nav);
    // Qt runs slots in the order they were connected. Anything connectBillNavButtons attached to
    // these clicks therefore runs first, and fillFace then redraws the face and stamp for the
    // record that is current afterwards.
    for (QPushButton* b : {m_nav.first, m_nav.previous, m_nav.next, m_nav.last})
        connect(b, &QPushButton::clicked, this, [this] { fillFace(); });
    connect(cmdkp, &QPushButton::clicked, this, &frmDFSQ::FindBillsToInvoice);
    connect(txtid, &QLineEdit::returnPressed, this, &frmDFSQ::FindBillsToInvoice);
    connect(txtname, &QLineEdit::returnPressed, this, &frmDFSQ::FindBillsToInvoice);
    // activated comes only from a choice by the user, so the setCurrentIndex(-1) in eventFilter
    // does not start a district search. setChecked in turn does not emit clicked, which is why
    // showDistrict is called here directly.
    connect(districtList, &QComboBox::activated, this, [this] {
        districtOption->setChecked(true);
        showDistrict();
        txtname->clear();
        txtid->clear();
    });
    connect(districtOption, &QRadioButton::clicked, this, &frmDFSQ::showDistrict);
    connect(numberOption, &QRadioButton::clicked, this, &frmDFSQ::emptyList);
    connect(nameOption, &QRadioButton::clicked, this, &frmDFSQ::emptyList);
    connect(cmdDY, &QPushButton::clicked, this, &frmDFSQ::PrintInvoicesAndCollect);
    connect(cmdexit, &QPushButton::clicked, this, &FormWindow::closeForm);
    txtid->installEventFilter(this);
    txtname->installEventFilter(this);
}

void frmDFSQ::load()
{
    placeAt(200, 200);
    growToShow(faceArea);
    // Taken once, when the window opens. printJob hands this same period to each request, to the
    // print run and to the taking back, so a job stays tied to the period whose bills were listed.
    m_period = session().period();
    numberOption->setChecked(true);
    counterOption->setChecked(true);
    cashOption->setChecked(true);
    const bool ok = DbErrors::attempt(QString(), [this] {
        // The code travels as item data behind the visible name; showDistrict reads it back with
        // currentData.
        for (const DistrictList::District& d : DistrictList::all(Sql::db())) districtList->addItem(d.name, d.code.text());
        // Gives the record list a valid query before any search, so that fillFace below can ask it
        // for its record count.
        const Invoicing::LineList none = Invoicing::noLines();
        billLines->setQuery(none.sql, none.binds);
        billLines->requery();
    });
    if (!ok) Prompt::info(QStringLiteral("数据错误"));
    fillFace();
    // The window opens searching by customer number: the cashier types it at once.
    txtid->setFocus();
}

bool frmDFSQ::eventFilter(QObject* o, QEvent* e)
{
    // A click in a search box chooses its search and empties the others.
    if (e->type() == QEvent::MouseButtonPress && (o == txtid || o == txtname)) {
        QRadioButton* mode = o == txtid ? numberOption : nameOption;
        (o == txtid ? txtname : txtid)->clear();
        districtList->setCurrentIndex(-1);
        // Checking the button from code emits no clicked signal, so emptyList has to be called
        // explicitly to drop the lines of the previous search.
        mode->setChecked(true);
        emptyList();
    }
    return FormWindow::eventFilter(o, e);
}

// Replaces the query and rereads, but does not redraw: callers follow it with fillFace. A failed
// read is reported by attempt and not returned, so callers can only judge by the record count.
void frmDFSQ::setList(const Invoicing::LineList& list)
{
    billLines->setQuery(list.sql, list.binds);
    DbErrors::attempt(QStringLiteral("读取电费"), [this] { billLines->requery(); });
}

void frmDFSQ::fillFace()
{
    stampLabel->clear();
    FillBillFace(*billFace, *billLines, m_nav);
    // The count is tested first because an empty list has no current record to read a state from.
    // State 4 is the one that gets the red stamp; for other states the stamp stays cleared.
    if (billLines->recordCount() > 0 && billLines->get(BillLines::state) == 4)
        stampLabel->setText(QStringLiteral("已冲账"));
}

void frmDFSQ::emptyList()
{
    setList(Invoicing::noLines());
    fillFace();
}

void frmDFSQ::showDistrict()
{
    // With no district selected, as after a click in a search box, currentData is an invalid
    // variant and its text is empty, so the query is then built from an empty code.
    setList(Invoicing::districtLines(DistrictCode::fromStored(districtList->currentData().toString())));
    fillFace();
}

// Handles the number and name searches. With the district option checked neither branch runs and
// the face is only redrawn, because showDistrict has already loaded that list.
void frmDFSQ::FindBillsToInvoice()
{
    if (numberOption->isChecked()) {
        // One customer: the one the number names among the period's bill
        // lines, or the one the operator chooses when several business
        // offices share it.
        QList<CustomerNumbers::Candidate> inLines, inRegister;
        if (!DbErrors::attempt(QStringLiteral("读取电费"), [&] {
                inLines = CustomerNumbers::CandidatesIn(Sql::db(), BillLines::table(), txtid->text());
                // The register is read only when the bill lines know nothing of the number, and it
                // only decides the message: absent there too means not found, present means not
                // calculated yet. If either read fails, the method returns with the old list and
                // face untouched.
                if (inLines.isEmpty()) inRegister = CustomerNumbers::Candidates(Sql::db(), txtid->text());
            }))
            return;
        const CustomerChoice chosen = chooseCustomer(inLines);
        if (!chosen.found()) {
            setList(Invoicing::noLines());
            // A customer without a bill line is not calculated yet.
            if (!chosen.cancelled) Prompt::info(inRegister.isEmpty() ? kNotFound : CustomerNumbers::kNotCalculated);
        } else {
            // The customer was found among the period's bill lines, so an empty result here means
            // there are lines but none left to invoice, hence the different message.
            setList(Invoicing::customerLines(CustomerNumber::fromStored(chosen.number)));
            if (billLines->recordCount() == 0) Prompt::info(CustomerNumbers::kAlreadyInvoiced);
        }
    } else if (nameOption->isChecked()) {
        const QString name = txtname->text().trimmed();
        setList(Invoicing::namedLines(name));
        // Lines of several customers with the same name stay in the list together. Printing later
        // takes only those of the customer on the face, so the operator has to page to the right
        // one first.
        const int n = billLines->recordCount();
        if (n == 0) Prompt::info(kNotFound);
        else if (n > 1)
            Prompt::info(QStringLiteral("数据库中存在%1个%2请通过翻页按钮确定您要打印的用户!").arg(n).arg(name));
    }
    fillFace();
}

void frmDFSQ::PrintInvoicesAndCollect()
{
    // Checked before any line is chosen or recorded, so without a printer no invoice is created.
    if (!Printing::service().hasPrinter()) {
        Prompt::show(QStringLiteral("请安装打印机驱动程序后重试,谢谢"), QStringLiteral("提示"));
        txtid->setFocus();
        txtid->clear();
        txtname->clear();
        cmdDY->setEnabled(false);
        return;
    }
    // The lines to invoice: the whole list, or in a name search the lines of
    // the customer on the face.
    QList<int> chosen;
    const int meterField = billLines->fieldIndex(BillLines::meter);
    // Compares by the customer part of the meter code, so a customer's other meters and segments
    // are included. In a name search with three lines where records 0 and 2 belong to the customer
    // on the face, chosen becomes 0 and 2.
    const auto customerOf = [this, meterField](int record) {
        return OrgCode::customerOf(billLines->valueAt(record, meterField).toString());
    };
    const QString onFace = customerOf(billLines->position());
    for (int i = 0; i < billLines->recordCount(); ++i)
        if (!nameOption->isChecked() || customerOf(i) == onFace) chosen << i;

    // A district's list is kept whole when its job was printed, or not at
    // all; a customer's invoices as far as the printer took them.
    printJob(chosen, districtOption->isChecked() ? RefusedPage::Abandon : RefusedPage::KeepTaken);
}

// Fills only the part of the request that differs from line to line; the collection, payment,
// operator and period set by printJob stay, so one request serves the whole job. It also moves the
// list's position, which lineName relies on.
void frmDFSQ::aimAt(int record, Invoicing::InvoiceRequest& r)
{
    billLines->move(record);
    fillFace();
    r.period = billLines->get(BillLines::period);
    r.meter = billLines->get(BillLines::meter);
    r.segment = billLines->get(BillLines::segment);
    r.today = Clock::today();
    Invoicing::ShownLine shown;
    // The complete line goes along as text, as it was listed. This is what lets the invoicing
    // notice that a line has changed since then and answer Changed instead of invoicing other
    // figures than those shown.
    for (int f = 0; f < billLines->fieldCount(); ++f) shown.insert(billLines->fieldName(f), billLines->value(f).toString());
    r.shown = shown;
}

// Takes the name from the list's current record but meter and segment from the arguments, so call
// it while the list still stands on the line aimAt chose. Meter 01 with segment 02 gives 名称（01
// 02）, without a segment 名称（01）.
QString frmDFSQ::lineName(const QString& meter, const QString& segment) const
{
    return billLines->get(BillLines::customerName).trimmed() + QStringLiteral("（") + meter
           + (segment.isEmpty() ? QString() : u' ' + segment) + QStringLiteral("）");
}

// done says that each issued invoice came out on paper. Only then, and with nothing passed over,
// is the window reset for the next customer. After an error both lists are empty and done is
// false: no further message, just the reread.
void frmDFSQ::tellPassedOver(const QStringList& taken, const QStringList& changed, bool done)
{
    if (taken.isEmpty() && changed.isEmpty() && done) {
        afterPrint();
        return;
    }
    QStringList told;
    if (!taken.isEmpty())
        told << QStringLiteral("下列电费已在其他工作站开票、收费或冲账，没有开票：%1。").arg(taken.join(QStringLiteral("、")));
    if (!changed.isEmpty())
        told << QStringLiteral("下列电费在列出后已经改变，没有开票，请核对后重新打印：%1。")
                    .arg(changed.join(QStringLiteral("、")));
    if (!told.isEmpty()) Prompt::info(told.join(u'\n'));
    // The list as it stands now: what was printed has left it, what changed
    // shows its new amounts.
    DbErrors::attempt(QStringLiteral("读取电费"), [this] { billLines->requery(); });
    fillFace();
}

void frmDFSQ::printJob(const QList<int>& chosen, RefusedPage refused)
{
    Invoicing::InvoiceRequest r;
    r.collection = counterOption->isChecked() ? Invoicing::Collection::AtCounter : Invoicing::Collection::DoorToDoor;
    r.paymentMeans = cashOption->isChecked() ? Invoicing::kCash : Invoicing::kCheque;
    r.operatorName = session().OperatorName;
    r.openedFor = m_period;
    QStringList taken, changed;
    QList<BillLine> recorded;         // the invoices as their transaction recorded them, in print order
    // Must stay in step with recorded: entry i of both belongs to page i, which is how the count
    // of printed pages is turned into invoice numbers below.
    QList<Invoicing::Issued> issued;  // the same, for taking back
    try {
        if (chosen.size() == 1) {
            // One invoice: the counter's own path, a few statements.
            aimAt(chosen.first(), r);
            // The callback reads the line through the connection and tables it is given, so it
            // sees the number and payment just written. It holds r and recorded by reference; both
            // are locals here that outlive the call to invoice.
            r.recorded = [&](QSqlDatabase db, const Invoicing::BillTables& t) {
                if (const auto line = Invoicing::recordedLine(db, t, r)) recorded << *line;
            };
            const Invoicing::Invoice done = Invoicing::invoice(Sql::db(), r);
            if (done.outcome == Invoicing::Outcome::Invoiced) issued << done.issued;
            else {
                // A line that was not invoiced must not leave a page behind, whatever the callback
                // has already stored.
                recorded.clear();
                (done.outcome == Invoicing::Outcome::Changed ? changed : taken) << lineName(r.meter.caption(), r.segment);
            }
        } else {
            // Several: one run, the lines locked and compared together, the
            // numbers taken last.
            Invoicing::PrintRun run(Sql::db(), m_period);
            // Names are gathered while the list stands on each record, because the outcomes arrive
            // only after the loop. Outcome i is matched with name i, so both must keep the order
            // of adding.
            QStringList names;
            for (int record : chosen) {
                aimAt(record, r);
                run.add(r);
                names << lineName(r.meter.caption(), r.segment);
            }
            const QList<Invoicing::Outcome> outcomes = run.mark();
            for (int i = 0; i < outcomes.size(); ++i)
                if (outcomes[i] != Invoicing::Outcome::Invoiced)
                    (outcomes[i] == Invoicing::Outcome::Changed ? changed : taken) << names[i];
            // If no line is left to invoice, nothing is numbered or committed and both lists stay
            // empty. Otherwise they are read before the commit, and an exception from any of these
            // steps ends in a catch that returns before printing.
            if (run.size() > 0) {
                run.number();
                recorded = run.recorded();
                issued = run.issued();
                run.commit();
            }
        }
    } catch (const PeriodChanged& e) {
        periodMoved(Sql::db(), e, m_period);
        tellPassedOver({}, {}, false);
        return;
    } catch (const DbError& e) {
        DbErrors::report(e, QStringLiteral("开票"));
        tellPassedOver({}, {}, false);
        return;
    }
    // Each invoice is drawn from its line as recorded, number and payment included.
    QList<QStringList> pages;
    // The visible face serves as the drawing surface: each line is put on it and its texts are
    // read back as a page. The list is not moved, and tellPassedOver restores the face afterwards.
    for (const BillLine& line : recorded) {
        showLine(line);
        pages << billFace->printTexts();
    }
    const int out = printInvoiceFaces(InvoiceLayout::CurrentPeriod, pages, refused);
    QStringList printed;
    // Pages are sent in the order of issued, so the first out entries are those on paper. With 5
    // issued and out at 3, entries 0 to 2 are printed and mid(3) gives the last two to take back.
    for (int i = 0; i < out; ++i) printed << issued[i].number;
    // The session moves on to the last number that reached paper, not to the last one issued.
    if (!printed.isEmpty()) session().InvoiceNumber = printed.last();
    if (out < issued.size()) {
        Invoicing::TakenBack takenBack;
        const QList<Invoicing::Issued> unprinted = issued.mid(out);
        // If the taking back itself fails, takenBack is still empty, so every unprinted number is
        // entered as left and the cashier is told which invoices exist without paper.
        if (!DbErrors::attempt(QStringLiteral("开票"),
                               [&] { takenBack = Invoicing::takeBack(Sql::db(), m_period, unprinted); }))
            for (const Invoicing::Issued& i : unprinted) takenBack.left << i.number;
        Prompt::warning(notPrintedMessage(printed));
        if (!takenBack.left.isEmpty()) Prompt::warning(Invoicing::keptWithoutPaper(takenBack.left));
    }
    tellPassedOver(taken, changed, out == issued.size());
}

void frmDFSQ::showLine(const Recordset& line) { showLine(billLineOf(line)); }

// Draws from a recorded line instead of the list's current record, so the stamp is decided here
// again by the same state 4 as in fillFace.
void frmDFSQ::showLine(const BillLine& line)
{
    stampLabel->clear();
    billFace->setCaptions(billFaceCaptions(line, billFace->variant(), session().OperatorName, Clock::today()));
    if (line.state == 4) stampLabel->setText(QStringLiteral("已冲账"));
}

QString frmDFSQ::notPrintedMessage(const QStringList& kept)
{
    if (kept.isEmpty()) return QStringLiteral("发票没有送到打印机，没有开票，也没有收费。");
    return QStringLiteral("打印机出错，只有发票%1已打印并入账，其余电费没有开票。").arg(kept.join(QStringLiteral("、")));
}

void frmDFSQ::afterPrint()
{
    setList(Invoicing::noLines());
    fillFace();
    txtid->setFocus();
    txtid->clear();
    txtname->clear();
    // Comes after fillFace, since that call passes the print button to FillBillFace through m_nav
    // and could otherwise have the last word on its state.
    cmdDY->setEnabled(false);
}
