#include "Sql.h"
#include "frmYHDAGL.h"
#include "CustomerNumbers.h"
#include "WindowPeriod.h"
#include "Session.h"
#include "SessionStart.h"
#include "ArchiveLogic.h"
#include "CustomerFields.h"
#include "CustomerLogic.h"
#include "DbErrors.h"
#include "EditGrid.h"
#include "FieldBinder.h"
#include "FieldEditorWithGrid.h"
#include "Form.h"
#include "InputFilters.h"
#include "KeyedTree.h"
#include "MeterLogic.h"
#include "MeterPane.h"
#include "OrgCode.h"
#include "Prompt.h"
#include "Recordset.h"
#include "StationTree.h"
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

using OrgCode::Node;

namespace {
const QString kDistrict = QStringLiteral("台区编号");
const QString kDistrictMeter = QStringLiteral("台区电表编号");
const QString kBrowse = QStringLiteral("用户浏览");

bool hasCurrent(const Recordset* rs) { return rs->position() >= 0 && rs->position() < rs->recordCount(); }

QComboBox* fixedList(QWidget* parent, const char* name, const QStringList& items)
{
    auto* c = Form::control<QComboBox>(parent, name);
    c->addItems(items);
    return c;
}

// A read-only list bound to a data control, showing the columns as they come.
EditGrid* listGrid(QWidget* parent, const char* name, Recordset* rs)
{
    auto* g = Form::control<EditGrid>(parent, name);
    g->bind(rs);
    g->setWholeRowSelection(true);
    g->setStripes(true);
    return g;
}
} // namespace

frmYHDAGL::frmYHDAGL(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmYHDAGL"));
    setWindowTitle(QStringLiteral("用电客户档案管理"));

    TreeView1 = Form::control<KeyedTree>(this, "TreeView1");
    m_tree = new StationTree(TreeView1, StationTree::Levels::CustomersAndMeters, this);
    m_tree->setMeterPictures(StationTree::MeterPictures::Archive);

    Adodc3 = Form::control<Recordset>(this, "Adodc3");
    Adodc3->setLocking(Recordset::Locking::BatchOptimistic);
    Adodc3->setTable(Customer::kTable);
    Adodc4 = Form::control<Recordset>(this, "Adodc4");
    Adodc4->setTable(Customer::kTable); // typed as the register; the list never writes
    // Typed as their tables, so that amounts show in units; read only.
    adotq = Form::control<Recordset>(this, "adotq");
    adotq->setTable(QStringLiteral("zd_tq_byq"));
    adotb = Form::control<Recordset>(this, "adotb");
    adotb->setTable(QStringLiteral("zd_tq_db"));
    Adodc5 = Form::control<Recordset>(this, "Adodc5");
    Adodc12 = Form::control<Recordset>(this, "Adodc12");
    m_industries = new Recordset(this);
    m_districts = new Recordset(this);
    m_districtMeters = new Recordset(this);

    // The search frame.
    const SearchFrame search = makeSearchFrame(this, m_tree);
    Frame6 = search.frame;
    txtid = search.txtid;
    txtname = search.txtname;
    cmdfind = search.cmdfind;
    cmdnextfind = search.cmdnextfind;

    SSTab1 = Form::control<QTabWidget>(this, "SSTab1");
    const QStringList captions{QStringLiteral("基本概况"), QStringLiteral("台区档案"), QStringLiteral("用户档案"),
                               QStringLiteral("电表档案")};
    for (const QString& c : captions) SSTab1->addTab(new QWidget(SSTab1), c);
    buildListPage(SSTab1->widget(ListPage));
    buildDistrictPage(SSTab1->widget(DistrictPage));
    buildCustomerPage(SSTab1->widget(CustomerPage));
    buildMeterPage(SSTab1->widget(MeterPage));

    cmdhelp = Form::button(this, "cmdhelp", QStringLiteral("帮助(&H)"));
    cmdexit = Form::button(this, "cmdexit", QStringLiteral("退出(&X)"));

    auto* leftCol = new QVBoxLayout;
    leftCol->addWidget(TreeView1, 1);
    leftCol->addWidget(Frame6);
    auto* exitRow = new QHBoxLayout;
    exitRow->addWidget(cmdhelp);
    exitRow->addWidget(cmdexit);
    leftCol->addLayout(exitRow);
    TreeView1->setFixedWidth(twips(2300));
    Frame6->setFixedWidth(twips(2300));
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    l->addLayout(leftCol, 0);
    l->addWidget(SSTab1, 1);
    EnterToTab(this);

    connect(TreeView1, &KeyedTree::nodeClick, this, &frmYHDAGL::ArchiveNodeClicked);
    connect(cmdfind, &QPushButton::clicked, this, [this] { find(false); });
    connect(cmdnextfind, &QPushButton::clicked, this, [this] { find(true); });
    connect(cmdexit, &QPushButton::clicked, this, &FormWindow::closeForm);
}

void frmYHDAGL::buildListPage(QWidget* page)
{
    lbtqll = Form::control<QLabel>(page, "lbtqll");
    lbtqll->setText(QStringLiteral("台区用户浏览表"));
    lbtqll->setAlignment(Qt::AlignCenter);
    VS2 = listGrid(page, "VS2", Adodc4);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(lbtqll);
    l->addWidget(VS2, 1);
}

namespace {
// The district page's boxes of 变压器类型 and 所属线路 (by their place).
constexpr int kDistrictTypeBox = 2;
constexpr int kDistrictLineBox = 3;
}

void frmYHDAGL::buildDistrictPage(QWidget* page)
{
    Frame4 = Form::control<QGroupBox>(page, "Frame4");
    auto* g = new QGridLayout(Frame4);
    g->setContentsMargins(4, 2, 4, 2);
    g->setVerticalSpacing(1);
    m_districtBinder = new FieldBinder(adotq, this);
    const QList<std::pair<QString, QString>> fields{
        {"台区编号:", "变压器编号"}, {"台区名称:", "变压器名称"}, {"变压器类型:", "变压器类型"},
        {"所属线路:", "线路编号"},   {"台区电工:", "村电工编号"}, {"变压器型号:", "变压器型号"},
        {"安装地点:", "安装地点"},   {"制造厂家:", "制造厂家"},   {"出厂日期:", "出厂日期"},
        {"安装日期:", "安装日期"},   {"出厂编号:", "出厂编号"},   {"运行年限:", "运行年限"},
        {"线圈连接组别:", "线圈连接组别"}, {"额定电压:", "额定电压"}, {"额定电流:", "额定电流"},
        {"阻抗电压:", "阻抗电压"},   {"额定容量(kVA):", "额定容量"}, {"变压器用油:", "变压器用油"},
        {"相数:", "相数"},           {"周率:", "周率"},           {"低压侧电压:", "低压侧电压"},
        {"高压侧电流:", "高压侧电流"}, {"低压侧电流:", "低压侧电流"}, {"自重:", "自重"},
        {"油重:", "油重"},           {"总重量:", "总重量"}};
    for (int i = 0; i < fields.size(); ++i) {
        auto* box = Form::box(Frame4, QStringLiteral("txtTQ%1").arg(i).toLatin1().constData());
        box->setReadOnly(true);
        box->setMinimumWidth(40);
        // The type and the line show their names, filled with the district.
        if (i != kDistrictTypeBox && i != kDistrictLineBox) m_districtBinder->bind(box, fields[i].second);
        Form::place(g, i / 3, i % 3, fields[i].first, box);
    }
    cboProperty = fixedList(Frame4, "cboProperty", {QStringLiteral("公有"), QStringLiteral("私有")});
    m_districtBinder->bind(cboProperty, QStringLiteral("产权"));
    Form::place(g, int(fields.size()) / 3, int(fields.size()) % 3, QStringLiteral("产权:"), cboProperty);
    for (int c : {1, 3, 5}) g->setColumnStretch(c, 1);
    // The district page is for viewing only.
    Frame4->setEnabled(false);
    VS1 = listGrid(page, "VS1", adotb);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(Frame4);
    l->addWidget(new QLabel(QStringLiteral("台区总表"), page));
    l->addWidget(VS1, 1);
}

void frmYHDAGL::buildCustomerPage(QWidget* page)
{
    Frame5 = Form::control<QGroupBox>(page, "Frame5");
    Frame5->setTitle(QStringLiteral("用户基本信息"));
    auto* g = new QGridLayout(Frame5);
    g->setContentsMargins(4, 2, 4, 2);
    g->setVerticalSpacing(3);
    txtNumber = Form::box(Frame5, "txtFields7");
    txtNumber->setReadOnly(true); // the number changes only by a move
    txtName = Form::box(Frame5, "txtFields9");
    DataCombo11 = Form::control<DataCombo>(Frame5, "DataCombo11");
    auto* txtLegal = Form::box(Frame5, "txtFields17");
    DataCombo12 = Form::control<DataCombo>(Frame5, "DataCombo12");
    auto* txtAddress = Form::box(Frame5, "txtFields19");
    auto* txtPhone = Form::box(Frame5, "txtFields20");
    auto* txtBank = Form::box(Frame5, "txtFields21");
    auto* txtAccount = Form::box(Frame5, "txtFields22");
    DataCombo13 = Form::control<DataCombo>(Frame5, "DataCombo13");
    auto* txtPrepaid = Form::box(Frame5, "txtFields23");
    txtPrepaid->setReadOnly(true); // kept by collection and prepayment
    auto* txtTaxNo = Form::box(Frame5, "txtFields24");
    cboLLBZ = fixedList(Frame5, "cboLLBZ", Customer::kPowerFactorStandards);
    auto* cboJLFS = fixedList(Frame5, "cboJLFS", Customer::kMeteringMethods);
    DataCombo10 = Form::control<DataCombo>(Frame5, "DataCombo10");
    auto* txtCapacity = Form::box(Frame5, "txtFields25");
    auto* cbody = fixedList(Frame5, "cbody", Customer::kVoltages);
    DataCombo9 = Form::control<DataCombo>(Frame5, "DataCombo9");
    auto* txtShare = Form::box(Frame5, "txtFields26");
    auto* txtRoute = Form::box(Frame5, "txtFields27");
    auto* cboLevy = fixedList(Frame5, "cboKZFS", Customer::kLevyStates);
    auto* cboSharing = fixedList(Frame5, "cboBSFT", Customer::kLossSharing);
    auto* Combo4 = fixedList(Frame5, "Combo4", Customer::kChargingMethods);
    auto* Text23 = Form::box(Frame5, "Text23");
    NumericKeyFilter(txtCapacity);
    NumericKeyFilter(txtShare);

    const QList<std::pair<QString, QWidget*>> fields{
        {"用户编号:", txtNumber},   {"用户名称:", txtName},       {"所属台区:", DataCombo11},
        {"法人代表:", txtLegal},    {"片区编号:", DataCombo12},   {"联系地址:", txtAddress},
        {"联系电话:", txtPhone},    {"开户银行:", txtBank},       {"银行账号:", txtAccount},
        {"用户性质:", DataCombo13}, {"预交费余额:", txtPrepaid},  {"税   号:", txtTaxNo},
        {"力率标准:", cboLLBZ},     {"计量方式:", cboJLFS},       {"行业类型:", DataCombo10},
        {"用户容量:", txtCapacity}, {"供电电压:", cbody},         {"台区电表编号:", DataCombo9},
        {"分摊比例:", txtShare},    {"抄表序号:", txtRoute},      {"开征方式:", cboLevy},
        {"变损分摊:", cboSharing},  {"计费方式:", Combo4},        {"抄表时间:", Text23}};
    for (int i = 0; i < fields.size(); ++i) {
        Form::place(g, i / 2, i % 2, fields[i].first, fields[i].second);
        fields[i].second->setMinimumWidth(60);
    }
    for (QComboBox* c : Frame5->findChildren<QComboBox*>())
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);

    m_customerBinder = new FieldBinder(Adodc3, this);
    m_customerBinder->bind(txtNumber, Customer::kNumber);
    m_customerBinder->bind(txtName, Customer::kName);
    m_customerBinder->bind(DataCombo11, kDistrict);
    m_customerBinder->bind(txtLegal, QStringLiteral("法人代表"));
    m_customerBinder->bind(DataCombo12, QStringLiteral("自编号"));
    m_customerBinder->bind(txtAddress, QStringLiteral("联系地址"));
    m_customerBinder->bind(txtPhone, QStringLiteral("联系电话"));
    m_customerBinder->bind(txtBank, QStringLiteral("开户银行"));
    m_customerBinder->bind(txtAccount, QStringLiteral("银行账号"));
    m_customerBinder->bind(DataCombo13, QStringLiteral("用户性质"));
    m_customerBinder->bind(txtPrepaid, QStringLiteral("预交费余额"), QStringLiteral("0.00"));
    m_customerBinder->bind(txtTaxNo, QStringLiteral("税号"));
    m_customerBinder->bind(cboJLFS, QStringLiteral("计量方式"));
    m_customerBinder->bind(DataCombo10, QStringLiteral("行业类型"));
    m_customerBinder->bind(txtCapacity, QStringLiteral("用户容量"));
    m_customerBinder->bind(cbody, QStringLiteral("供电电压"));
    m_customerBinder->bind(DataCombo9, kDistrictMeter);
    m_customerBinder->bind(txtShare, QStringLiteral("变损比例"));
    m_customerBinder->bind(txtRoute, QStringLiteral("抄表序号"));
    m_customerBinder->bind(cboLevy, QStringLiteral("开征方式"));
    m_customerBinder->bind(cboSharing, QStringLiteral("变损分摊"));
    m_customerBinder->bind(Combo4, QStringLiteral("计费方式"));
    m_customerBinder->bind(Text23, QStringLiteral("抄表日期"));

    bindPowerFactor(Adodc3, cboLLBZ);

    cmdxg = Form::button(page, "cmdxg", QStringLiteral("修改"));
    cmdbc = Form::button(page, "cmdbc", QStringLiteral("保存"));
    cmdcx = Form::button(page, "cmdcx", QStringLiteral("撤消"));
    // 修改 passes the paid-edit lock first, so the editor gets no 修改 of its own.
    m_customerEditor = new FieldEditorWithGrid(this, Adodc3, Frame5, nullptr, FieldEditorWithGrid::GridShows::MasterRows,
                                               {.save = cmdbc, .undo = cmdcx});
    m_customerEditor->addBinder(m_customerBinder);
    m_customerEditor->setRequeryAfterSave(false);
    m_customerEditor->claimKeys = [this](QSqlDatabase db) {
        if (m_moveTo.isEmpty()) return;
        try {
            MoveCustomer(
                db, m_editNumber, m_moveTo,
                [this](QSqlDatabase, const QString& number) {
                    Adodc3->setValue(Customer::kNumber, number);
                    Adodc3->setValue(kDistrict, m_moveTo);
                },
                m_period);
        } catch (const SaveRefused&) {
            // Refused for a reason of its own (paid meanwhile, the month closed): said as it is.
            throw;
        } catch (const DbError& e) {
            DbErrors::logFailure(e, QStringLiteral("改变用户所属台区"));
            throw SaveRefused(Archive::kMoveFailed);
        }
    };
    m_customerEditor->afterSave = [this] { CustomerEditEnded(); };
    m_customerEditor->afterUndo = [this] { CustomerEditEnded(); };

    connect(cmdxg, &QPushButton::clicked, this, &frmYHDAGL::ModifyCustomer);
    connect(cmdbc, &QPushButton::clicked, this, &frmYHDAGL::SaveCustomer);
    connect(DataCombo11, &DataCombo::chosen, this, &frmYHDAGL::DistrictChosen);
    connect(txtName, &QLineEdit::textChanged, this, &frmYHDAGL::RenameCustomerNode);

    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(Frame5, 1);
    l->addLayout(buttonRow({cmdxg, cmdbc, cmdcx}));
}

void frmYHDAGL::buildMeterPage(QWidget* page)
{
    m_pane = new MeterPane(MeterPane::Layout::Archive, page);
    cmdgl = Form::button(page, "cmdgl", QStringLiteral("修改"));
    cmdsave = Form::button(page, "cmdsave", QStringLiteral("保存"));
    cmdcancel = Form::button(page, "cmdcancel", QStringLiteral("撤消"));
    cmdsave->setEnabled(false);
    cmdcancel->setEnabled(false);
    connect(cmdgl, &QPushButton::clicked, this, &frmYHDAGL::ModifyMeter);
    connect(cmdsave, &QPushButton::clicked, this, &frmYHDAGL::SaveMeter);
    connect(cmdcancel, &QPushButton::clicked, this, &frmYHDAGL::CancelMeterEdit);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(2, 2, 2, 2);
    l->setSpacing(2);
    l->addWidget(m_pane, 1);
    l->addLayout(buttonRow({cmdgl, cmdsave, cmdcancel}));
}

QSqlDatabase frmYHDAGL::db() const { return Adodc3->connection(); }

bool frmYHDAGL::isEditingCustomer() const { return m_customerEditor->isEditing(); }

QString frmYHDAGL::shownCustomer() const
{
    return hasCurrent(Adodc3) ? Adodc3->value(Customer::kNumber).toString().trimmed() : QString();
}

void frmYHDAGL::load()
{
    setClientSizeTwips(11900, 7000);
    placeAt(0, 0);
    m_period = session().BusinessPeriod;
    m_pane->setConnection(Sql::db());
    for (Recordset* rs : {Adodc3, Adodc4, adotq, adotb, Adodc5, Adodc12, m_industries, m_districts, m_districtMeters})
        rs->setConnection(m_pane->connection());
    m_tree->setConnection(db());
    auto list = [](Recordset* rs, DataCombo* box, const QString& query, const QString& shown, const QString& bound) {
        DbErrors::attempt(QStringLiteral("读取选择项"), [&] {
            rs->setQuery(query);
            rs->requery();
            box->setRowSource(rs, shown, bound);
        });
    };
    list(m_industries, DataCombo10, QStringLiteral("select 行业分类名称, 编号 from zd_hyfl order by 编号"),
         QStringLiteral("行业分类名称"), QStringLiteral("编号"));
    list(Adodc5, DataCombo13, QStringLiteral("select * from zd_yhxz order by 编号"), QStringLiteral("用户性质"),
         QStringLiteral("编号"));
    list(Adodc12, DataCombo12, QStringLiteral("select * from zd_pq order by 片区编号"), QStringLiteral("片区名称"),
         QStringLiteral("片区编号"));
    DbErrors::attempt(QStringLiteral("读取数据"), [this] {
        for (Recordset* rs : {Adodc3, Adodc4, adotq, adotb}) {
            rs->setQuery(QStringLiteral("select * from ") + (rs == adotq ? QStringLiteral("zd_tq_byq")
                                                             : rs == adotb ? QStringLiteral("zd_tq_db")
                                                                           : Customer::kTable) +
                         QStringLiteral(" where 1=2"));
            rs->requery();
        }
    });
    m_tree->build(OrgCode::kRootKey);
    m_pane->showRatioItems();
    SSTab1->setCurrentIndex(ListPage);
}

void frmYHDAGL::listCustomers(const QString& prefix, const QString& caption)
{
    const auto c = OrgCode::startsWith(Sql::quoted(Customer::kNumber), prefix);
    DbErrors::attempt(QStringLiteral("读取用户"), [&] {
        Adodc4->setQuery(QStringLiteral("select * from yh_jbxx_yh where %1 order by 抄表序号, 用户编号").arg(c.sql), c.binds);
        Adodc4->requery();
    });
    lbtqll->setText(caption + kBrowse);
}

void frmYHDAGL::fillDistrictChoices(const QString& officeCode)
{
    // A customer moves only within its business office.
    const auto c = OrgCode::startsWith(Sql::quoted(QStringLiteral("变压器编号")), officeCode);
    DbErrors::attempt(QStringLiteral("读取台区"), [&] {
        m_districts->setQuery(QStringLiteral("select * from zd_tq_byq where %1 order by 变压器编号").arg(c.sql), c.binds);
        m_districts->requery();
        DataCombo11->setRowSource(m_districts, QStringLiteral("变压器名称"), QStringLiteral("变压器编号"));
    });
}

void frmYHDAGL::fillDistrictMeters(const QString& districtCode)
{
    const auto c = OrgCode::startsWith(Sql::quoted(kDistrictMeter), districtCode.trimmed());
    DbErrors::attempt(QStringLiteral("读取台区电表"), [&] {
        m_districtMeters->setQuery(QStringLiteral("select * from zd_tq_db where %1 order by 台区电表编号").arg(c.sql),
                                   c.binds);
        m_districtMeters->requery();
        DataCombo9->setRowSource(m_districtMeters, kDistrictMeter, kDistrictMeter);
    });
    m_customerBinder->refresh();
}

void frmYHDAGL::showCustomer(const QString& number)
{
    DbErrors::attempt(QStringLiteral("读取用户"), [&] {
        Adodc3->setQuery(QStringLiteral("select * from yh_jbxx_yh where 用户编号=?"), {number});
        Adodc3->requery();
    });
    fillDistrictChoices(OrgCode::officeOf(number));
    fillDistrictMeters(hasCurrent(Adodc3) ? Adodc3->value(kDistrict).toString() : OrgCode::districtOf(number));
}

void frmYHDAGL::ArchiveNodeClicked(const QString& key)
{
    const auto d = OrgCode::decodeTreeKey(key);
    if (!d || d->kind == Node::Root) {
        SSTab1->setCurrentIndex(ListPage);
        return;
    }
    switch (d->kind) {
    case Node::Meter: {
        const QString districtKey = TreeView1->parentKey(TreeView1->parentKey(key));
        m_pane->showMeter(d->code);
        listCustomers(OrgCode::districtOf(d->code), TreeView1->nodeText(districtKey));
        m_pane->loadTariffChoices(OrgCode::customerOf(d->code));
        m_pane->showRatioItems();
        SSTab1->setCurrentIndex(MeterPage);
        break;
    }
    case Node::Customer:
        m_tree->loadChildren(key);
        TreeView1->expandNode(key);
        showCustomer(d->code);
        listCustomers(OrgCode::districtOf(d->code), TreeView1->nodeText(TreeView1->parentKey(key)));
        SSTab1->setCurrentIndex(CustomerPage);
        break;
    case Node::District: {
        m_tree->loadChildren(key);
        TreeView1->expandNode(key);
        DbErrors::attempt(QStringLiteral("读取台区"), [&] {
            adotq->setQuery(QStringLiteral("select * from zd_tq_byq where 变压器编号=?"), {d->code});
            adotq->requery();
            const auto c = OrgCode::startsWith(Sql::quoted(kDistrictMeter), d->code);
            adotb->setQuery(QStringLiteral("select * from zd_tq_db where %1 order by 台区电表编号").arg(c.sql), c.binds);
            adotb->requery();
            const QString type = adotq->recordCount() > 0 ? adotq->value(QStringLiteral("变压器类型")).toString().trimmed() : QString();
            const QString line = adotq->recordCount() > 0 ? adotq->value(QStringLiteral("线路编号")).toString().trimmed() : QString();
            auto nameOr = [](const QString& code, const QString& sql) {
                if (code.isEmpty()) return code;
                const QString name = GetScalar(sql, {code}).toString().trimmed();
                return name.isEmpty() || name == QLatin1String("0") ? code : name;
            };
            Frame4->findChild<QLineEdit*>(QStringLiteral("txtTQ%1").arg(kDistrictTypeBox))
                ->setText(nameOr(type, QStringLiteral("select 名称 from zd_byqlx where 编号 = ?")));
            Frame4->findChild<QLineEdit*>(QStringLiteral("txtTQ%1").arg(kDistrictLineBox))
                ->setText(nameOr(line, QStringLiteral("select 线路名称 from zd_xl where 线路编号 = ?")));
        });
        listCustomers(d->code, TreeView1->nodeText(key));
        SSTab1->setCurrentIndex(DistrictPage);
        break;
    }
    case Node::Office:
        listCustomers(d->code, TreeView1->nodeText(key));
        SSTab1->setCurrentIndex(ListPage);
        break;
    default:
        SSTab1->setCurrentIndex(ListPage);
    }
}

void frmYHDAGL::find(bool next)
{
    QString number;
    if (next) {
        number = m_tree->findNext();
    } else {
        // A number search takes the whole number or the seven digits of a short one.
        if (txtname->text().trimmed().isEmpty() && !txtid->text().trimmed().isEmpty()
            && !CustomerNumbers::typedNumber(txtid->text())) {
            Prompt::show(kNoSuchCustomer);
            return;
        }
        number = m_tree->find(txtid->text(), txtname->text());
    }
    if (number.isEmpty()) return;
    showCustomer(number);
    SSTab1->setCurrentIndex(CustomerPage);
}

// ---------------------------------------------------------------- customer page

void frmYHDAGL::setBrowsing(bool on)
{
    TreeView1->setEnabled(on);
    Frame6->setEnabled(on);
    cmdxg->setEnabled(on);
    cmdgl->setEnabled(on);
}

void frmYHDAGL::ModifyCustomer()
{
    if (isEditingCustomer() || m_meterEditing) return;
    const QString number = shownCustomer();
    // Only the customer chosen in the tree is edited.
    if (number.isEmpty() || TreeView1->selectedKey() != OrgCode::treeKey(Node::Customer, number)) return;
    bool paid = false;
    if (!DbErrors::attempt(QStringLiteral("读取本期电费"), [&] { paid = CustomerHasPaidRows(db(), number); })) return;
    if (paid) {
        Prompt::show(Archive::kPaidRefusal);
        return;
    }
    m_editNumber = number;
    m_moveTo.clear();
    m_districtBefore = Adodc3->value(kDistrict).toString().trimmed();
    m_customerEditor->modify();
    setBrowsing(false);
}

void frmYHDAGL::SaveCustomer()
{
    // The editor's 保存 ran first; when it failed, the record keeps its own
    // number for the next try.
    if (isEditingCustomer() && hasCurrent(Adodc3) && shownCustomer() != m_editNumber)
        Adodc3->setValue(Customer::kNumber, m_editNumber);
}

void frmYHDAGL::CustomerEditEnded()
{
    const QString oldKey = OrgCode::treeKey(Node::Customer, m_editNumber);
    const QString number = shownCustomer();
    if (!m_moveTo.isEmpty() && !number.isEmpty() && number != m_editNumber) {
        // The moved customer leaves its old district; it shows under the new
        // one at the next click there.
        const QString parent = TreeView1->parentKey(oldKey);
        TreeView1->removeNode(oldKey);
        if (!parent.isEmpty()) TreeView1->selectNode(parent);
        showCustomer(number);
    } else if (!m_editNumber.isEmpty()) {
        showCustomer(m_editNumber);
    }
    m_moveTo.clear();
    m_editNumber.clear();
    setBrowsing(true);
}

void frmYHDAGL::DistrictChosen(const QString& district)
{
    if (!isEditingCustomer()) {
        m_moveTo.clear();
        return;
    }
    const QString chosen = district.trimmed();
    if (chosen == m_districtBefore) return;
    if (chosen == OrgCode::districtOf(m_editNumber)) {
        // Back in its own district: no move.
        m_moveTo.clear();
        m_districtBefore = chosen;
        Adodc3->setValue(kDistrictMeter, Adodc3->originalValue(kDistrictMeter));
        fillDistrictMeters(chosen);
        return;
    }
    if (!Prompt::yesNo(Archive::kConfirmMove, QStringLiteral("提示"))) {
        // The list goes back to the district the record had.
        Adodc3->setValue(kDistrict, m_districtBefore);
        m_customerBinder->refresh();
        return;
    }
    m_moveTo = chosen;
    m_districtBefore = chosen;
    fillDistrictMeters(chosen);
    // The new district's first total meter, until another one is chosen.
    const QString first = m_districtMeters->recordCount() > 0 ? m_districtMeters->textAt(0, m_districtMeters->fieldIndex(kDistrictMeter)).trimmed()
                                                               : chosen + QStringLiteral("1");
    Adodc3->setValue(kDistrictMeter, first);
    m_customerBinder->refresh();
}

void frmYHDAGL::RenameCustomerNode(const QString& name)
{
    // Only while the customer is edited, and only its own node.
    if (!isEditingCustomer() || m_editNumber.isEmpty()) return;
    const QString key = OrgCode::treeKey(Node::Customer, m_editNumber);
    if (TreeView1->selectedKey() != key) return;
    if (QTreeWidgetItem* item = TreeView1->node(key)) item->setText(0, name);
}

// ---------------------------------------------------------------- meter page

void frmYHDAGL::setMeterEditing(bool on)
{
    m_meterEditing = on;
    m_pane->setEditing(on);
    cmdsave->setEnabled(on);
    cmdcancel->setEnabled(on);
    setBrowsing(!on);
}

void frmYHDAGL::ModifyMeter()
{
    if (m_meterEditing || isEditingCustomer() || !m_pane->hasMeter()) return;
    bool paid = false;
    const QString number = m_pane->meterNumber();
    if (!DbErrors::attempt(QStringLiteral("读取本期电费"), [&] { paid = MeterHasPaidRows(db(), number); })) return;
    if (paid) {
        Prompt::show(Archive::kPaidRefusal);
        return;
    }
    setMeterEditing(true);
    m_pane->showRatioItems();
}

void frmYHDAGL::SaveMeter()
{
    if (!m_meterEditing || !m_pane->saveMeter()) return;
    // The node shows the meter as it was stored.
    const QString number = m_pane->meterNumber();
    TreeView1->setNodePicture(OrgCode::treeKey(Node::Meter, number),
                              MeterPicture(m_pane->meterRecords()->value(QStringLiteral("拆表标志")).toString(),
                                           m_pane->meterRecords()->value(QStringLiteral("电表状态")).toString(), true));
    setMeterEditing(false);
}

void frmYHDAGL::CancelMeterEdit()
{
    if (!m_meterEditing) return;
    m_pane->cancelMeterEdit();
    setMeterEditing(false);
}
