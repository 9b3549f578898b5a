#include "frmCBGL.h"
#include "NumberReader.h"
#include "CustomerNumbers.h"
#include "DbErrors.h"
#include "Form.h"
#include "KeyedTree.h"
#include "MeterLogic.h"
#include "MeterPane.h"
#include "OrgCode.h"
#include "Prompt.h"
#include "RecordsTables.h"
#include "Recordset.h"
#include "Session.h"
#include "StationTree.h"
#include "WindowPeriod.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using OrgCode::Node;

namespace {
const QString kTip = QStringLiteral("提示");
const QString kReplacedPicture = QStringLiteral("hb");
const QString kRemovedPicture = QStringLiteral("cc");
const QString kLeaveReplacement = QStringLiteral("电表更换尚未确定，放弃本次换表吗？");
} // namespace

MeterChangeWindow::MeterChangeWindow(Mode mode, QWidget* parent) : FormWindow(parent), m_mode(mode)
{
    const bool removal = mode == Mode::Removal;
    setObjectName(removal ? QStringLiteral("frmCBGL") : QStringLiteral("frmHBGL"));
    setWindowTitle(removal ? QStringLiteral("拆表管理") : QStringLiteral("电表更换管理"));

    m_tree = StationTree::inWindow(this, StationTree::Levels::CustomersAndMeters);
    customerTree = m_tree->tree();
    m_tree->setMeterPictures(StationTree::MeterPictures::Archive);
    customerTree->setPicture(kReplacedPicture, KeyedTree::letterPicture(QColor(60, 120, 200), QStringLiteral("换")));
    m_pane = new MeterPane(MeterPane::Layout::Archive, this);
    // The read-only pane of these windows: the stored tariff code, and the
    // check boxes' short captions.
    m_pane->showStoredTariff();
    m_pane->findChild<QCheckBox*>(QStringLiteral("Check1"))->setText(QStringLiteral("峰谷表"));
    m_pane->findChild<QCheckBox*>(QStringLiteral("Check2"))->setText(QStringLiteral("高扬程"));

    auto* numberLabel = new QLabel(QStringLiteral("用户编号"), this);
    numberLabel->setObjectName(QStringLiteral("Label6"));
    txtid = Form::box(this, "txtid");
    cmdfind = Form::button(this, "cmdfind", QStringLiteral("查找"));
    changeButton = Form::button(this, "Command1", removal ? QStringLiteral("拆表") : QStringLiteral("换表"));
    helpButton = Form::button(this, "Command2", QStringLiteral("帮助"));
    closeButton = Form::button(this, "Command3", QStringLiteral("关闭"));
    QList<QPushButton*> buttons{changeButton};
    if (!removal) {
        confirmButton = Form::button(this, "Command4", QStringLiteral("确定"));
        confirmButton->setEnabled(false);
        buttons << confirmButton;
    }
    buttons << helpButton << closeButton;

    auto* findRow = new QHBoxLayout;
    findRow->addWidget(numberLabel);
    findRow->addWidget(txtid, 1);
    findRow->addWidget(cmdfind);
    auto* leftCol = new QVBoxLayout;
    leftCol->addLayout(findRow);
    leftCol->addWidget(customerTree, 1);
    customerTree->setFixedWidth(twips(2500));
    auto* rightCol = new QVBoxLayout;
    rightCol->addWidget(m_pane, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : buttons) row->addWidget(b);
    rightCol->addLayout(row);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    l->addLayout(leftCol, 0);
    l->addLayout(rightCol, 1);

    connect(customerTree, &KeyedTree::nodeClick, this, &MeterChangeWindow::ArchiveNodeClicked);
    connect(cmdfind, &QPushButton::clicked, this, &MeterChangeWindow::FindCustomer);
    connect(changeButton, &QPushButton::clicked, this,
            removal ? &MeterChangeWindow::RemoveMeter : &MeterChangeWindow::ReplaceMeter);
    if (confirmButton) connect(confirmButton, &QPushButton::clicked, this, &MeterChangeWindow::ConfirmMeterReplacement);
    connect(closeButton, &QPushButton::clicked, this, &FormWindow::closeForm);
}

void MeterChangeWindow::load()
{
    setClientSizeTwips(11900, 7000);
    placeAt(0, 0);
    m_period = session().period();
    m_pane->setConnection(Sql::db());
    m_tree->setConnection(m_pane->connection());
    m_tree->build(OrgCode::kRootKey);
    // Nothing is acted on before a meter is chosen.
    m_pane->showNothing();
    m_pane->showRatioItems();
}

void MeterChangeWindow::closeEvent(QCloseEvent* e)
{
    if (m_replacing && !Prompt::yesNo(kLeaveReplacement, kTip)) {
        e->ignore();
        return;
    }
    if (m_replacing) {
        m_pane->cancelMeterEdit();
        setReplacing(false);
    }
    FormWindow::closeEvent(e);
}

void MeterChangeWindow::ArchiveNodeClicked(const QString& key)
{
    m_lastKey = key;
    const auto d = OrgCode::decodeTreeKey(key);
    if (d && d->kind == Node::Meter) {
        m_pane->showMeter(d->code);
    } else if (d && d->kind == Node::District) {
        m_tree->loadChildren(key);
        customerTree->expandNode(key);
        return; // the pane keeps what it showed
    } else if (d && d->kind == Node::Customer) {
        m_tree->loadChildren(key);
        customerTree->expandNode(key);
        m_pane->showCustomerMeters(d->code);
    } else {
        m_pane->showNothing();
    }
    m_pane->showRatioItems();
}

void MeterChangeWindow::FindCustomer()
{
    if (m_replacing || txtid->text().trimmed().isEmpty()) return;
    const auto typed = CustomerNumbers::typedNumber(txtid->text());
    if (!typed) {
        Prompt::show(kNoSuchCustomer);
        return;
    }
    const QString number = m_tree->find(*typed, {});
    if (number.isEmpty()) return;
    // The pane shows the customer's meters; a meter is acted on only once
    // its node is chosen.
    m_lastKey = customerTree->selectedKey();
    m_pane->showCustomerMeters(number);
    m_pane->showRatioItems();
}

QString MeterChangeWindow::chosenMeter() const
{
    const QString code = OrgCode::codeOfKey(m_lastKey, Node::Meter);
    if (code.isEmpty() || m_pane->meterNumber() != code) return {};
    return code;
}

std::optional<FinalReadings> MeterChangeWindow::askReadings(const MeterState& m, const QString& title)
{
    const QStringList prompts = m.timeOfUse
        ? QStringList{Archive::kFlatPrompt, Archive::kPeakPrompt, Archive::kValleyPrompt}
        : QStringList{Archive::kReadingPrompt};
    QList<Decimal> values;
    for (const QString& p : prompts) {
        const std::optional<QString> typed = Prompt::input(p, title);
        // Every register's reading is needed; Cancel ends the whole entry.
        if (!typed || typed->trimmed().isEmpty()) {
            Prompt::show(Archive::kMustEnterReading, kTip, Prompt::Icon::Information);
            return std::nullopt;
        }
        const auto v = NumberReader::number(*typed, NumberReader::Sign::NotNegative);
        if (!v) {
            Prompt::show(Archive::kReadingNotNumber, kTip, Prompt::Icon::Information);
            return std::nullopt;
        }
        values << *v;
    }
    FinalReadings r{values[0], {}, {}};
    if (m.timeOfUse) {
        r.peak = values[1];
        r.valley = values[2];
    }
    if (BelowStart(m, r) && !Prompt::yesNo(Archive::kBelowStart, kTip)) return std::nullopt;
    return r;
}

void MeterChangeWindow::RemoveMeter()
{
    const QString meter = chosenMeter();
    if (meter.isEmpty()) return;
    MeterState m;
    bool hasSubMeters = false;
    if (!DbErrors::attempt(QStringLiteral("读取电表"), [&] {
            m = ReadMeterState(m_pane->connection(), meter);
            hasSubMeters = HasSubMeters(m_pane->connection(), meter);
        }))
        return;
    if (!m.exists) {
        Prompt::show(Archive::kNoSuchMeter);
        return;
    }
    if (m.removalFlag != Meter::kInService) {
        Prompt::show(Archive::kAlreadyRemoved, kTip, Prompt::Icon::Exclamation);
        return;
    }
    if (hasSubMeters) {
        Prompt::show(Archive::kHasSubMeters);
        return;
    }
    if (!Prompt::yesNo(QStringLiteral("真的要拆除电表") + meter + QStringLiteral("吗？"), kTip)) return;
    const auto readings = askReadings(m, windowTitle());
    if (!readings) return;
    if (!DbErrors::attempt(QStringLiteral("拆表"),
                           [&] { ::RemoveMeter(m_pane->connection(), meter, *readings, m_period); })) {
        followPeriod(m_pane->connection(), m_period);
        return;
    }
    // Only a stored removal shows on the node.
    customerTree->setNodePicture(m_lastKey, kRemovedPicture);
    m_pane->showMeter(meter);
    m_pane->showRatioItems();
}

void MeterChangeWindow::setReplacing(bool on)
{
    m_replacing = on;
    // The new meter's tariff is chosen from the customer's list.
    if (on && m_pane->hasMeter()) m_pane->loadTariffChoices(OrgCode::customerOf(m_pane->meterNumber()));
    customerTree->setEnabled(!on);
    m_pane->meterFrame()->setEnabled(on);
    confirmButton->setEnabled(on);
    // No other customer can be brought into the pane, nor the window left
    // unasked, while a replacement is open.
    cmdfind->setEnabled(!on);
    txtid->setEnabled(!on);
    closeButton->setEnabled(!on);
}

void MeterChangeWindow::ReplaceMeter()
{
    const QString meter = chosenMeter();
    if (meter.isEmpty()) return;
    if (!Prompt::yesNo(QStringLiteral("真的要更换电表") + meter + QStringLiteral("吗？"), kTip)) return;
    MeterState m;
    if (!DbErrors::attempt(QStringLiteral("读取电表"), [&] { m = ReadMeterState(m_pane->connection(), meter); })) return;
    if (!m.exists) {
        Prompt::show(Archive::kNoSuchMeter);
        return;
    }
    const auto readings = askReadings(m, QStringLiteral("换表管理"));
    if (!readings) return;
    m_readings = *readings;
    // The pane shows the old meter's final readings; the operator then types
    // the new meter's data over the record.
    Recordset* rs = m_pane->meterRecords();
    DbErrors::attempt(QStringLiteral("换表"), [&] {
        const Sql::Values values = FinalReadingValues(m, m_readings);
        for (int i = 0; i < values.names().size(); ++i) rs->setValue(values.names()[i], values.values()[i]);
    });
    setReplacing(true);
}

void MeterChangeWindow::ConfirmMeterReplacement()
{
    if (!m_replacing || !m_pane->hasMeter()) return;
    const QString meter = m_pane->meterNumber();
    Recordset* rs = m_pane->meterRecords();
    // The final readings and the consumption left are computed by the
    // replacement from the meter as it stands under its lock (a reading
    // saved meanwhile moved its start reading on): the pane shows what they
    // were when typed, and writes only the new meter's data.
    const QStringList computed = FinalReadingValues({}, m_readings).names();
    // The replacement's own step wrote those under the meter's lock, and a
    // reading saved meanwhile moved the start readings on: the new meter's
    // data is written over the row as the replacement found it.
    QStringList takenUnderLock = computed;
    takenUnderLock << schema::Meters::start.name() << schema::Meters::peakStart.name()
                   << schema::Meters::valleyStart.name();
    const auto writeNewMeter = [rs, computed, takenUnderLock](QSqlDatabase) {
        rs->takeAsRead(takenUnderLock);
        QList<QPair<QString, QVariant>> shown;
        for (const QString& column : computed) {
            shown << QPair<QString, QVariant>{column, rs->value(column)};
            rs->setValue(column, rs->originalValue(column));
        }
        const auto showAgain = [rs, &shown] {
            for (const auto& [column, value] : shown) rs->setValue(column, value);
        };
        try {
            rs->writeBatch();
        } catch (...) {
            showAgain();
            throw;
        }
        showAgain(); // until the confirmation is stored, the pane shows them as typed
    };
    const bool done = DbErrors::attempt(QStringLiteral("换表"), [&] {
        m_pane->prepareMeterWrite();
        ::ReplaceMeter(m_pane->connection(), meter, m_readings, session().OperatorName, writeNewMeter, m_period);
        rs->acceptBatch();
    });
    // A failed confirmation keeps the replacement open as typed.
    if (!done) {
        followPeriod(m_pane->connection(), m_period);
        return;
    }
    customerTree->setNodePicture(OrgCode::treeKey(Node::Meter, meter), kReplacedPicture);
    setReplacing(false);
    m_pane->showMeter(meter);
    m_pane->showRatioItems();
}
