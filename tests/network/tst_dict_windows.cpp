// The dictionary windows driven as a user drives them: open from the menu
// table, click buttons and cells, type, answer the questions, then look at
// the database.
#include "Form.h"
#include "Decimal.h"
#include "DictionaryGridEditor.h"
#include "EditGrid.h"
#include "Numbering.h"
#include "Recordset.h"
#include "Session.h"
#include "Sql.h"
#include "TestSupport.h"
#include "frmMain.h"
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

class tst_dict_windows : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void windowsOpenAsDesigned_data();
    void windowsOpenAsDesigned();
    void addProposesTheNextCode_data();
    void addProposesTheNextCode();
    void undoDropsTheNewRow();
    void deleteAsksFirst();
    void clickAndTypingFollowTheMode();
    void editsAreWrittenWhenTheRowIsLeft();
    void refusedTariffKeepsTheTypedRow();
    void tariffEditsAreLogged();
    void codeTakenMeanwhileIsRenumberedAtSave();
    void usedUpRangeIsRefused();
    void textInANumberColumnIsRefusedNamingTheField();
    void tariffPriceIsNeverEmptiedOrReadFromAnExponent_data();
    void tariffPriceIsNeverEmptiedOrReadFromAnExponent();
    void optionButtonsSwitchTheTable();
    void tariffFilters();
    void lossTablesEditWithoutQuestions();
    void lossTableFilter();

    void tariffChangedElsewhereIsNotWrittenOver();
private:
    DictionaryGridEditor* open(const QString& name);
};

namespace {
EditGrid* grid(QWidget* w) { return w->findChild<EditGrid*>("VS"); }
QString caption(QWidget* w, const QString& button) { return w->findChild<QAbstractButton*>(button)->text(); }

QLineEdit* cellEditor(EditGrid* g) { return qobject_cast<QLineEdit*>(g->cellEditor()); }

// Type into the current cell outside the cell editor: the first key opens the
// editor, the rest goes into it, Enter ends the edit.
void typeIntoCell(EditGrid* g, const QString& text)
{
    QTest::keyClick(g, text.at(0).toLatin1());
    if (QLineEdit* e = cellEditor(g)) {
        QTest::keyClicks(e, text.mid(1));
        QTest::keyClick(e, Qt::Key_Return);
        QTRY_VERIFY(!g->isEditing());
    }
}

void escapeEditor(EditGrid* g)
{
    QVERIFY2(g->isEditing(), "no cell editor");
    QTest::keyClick(g->cellEditor(), Qt::Key_Escape);
    QTRY_VERIFY(!g->isEditing());
}

// Click a cell, which opens its editor in edit mode, and replace its text.
void editCell(EditGrid* g, int row, int col, const QString& text)
{
    clickCell(g, row, col);
    commitCellEditor(g, text);
}

QStringList column(EditGrid* g, int col)
{
    QStringList out;
    for (int r = 1; r < g->rows(); ++r) out << g->text(r, col);
    return out;
}

void setCodes(const QString& table, const QStringList& codes)
{
    Sql::exec(QString("delete from %1").arg(table));
    for (const QString& c : codes) insertRow(table, {"编号"}, {c});
}

int count(const QString& table) { return GetScalar(QString("select count(*) from %1").arg(table)).toInt(); }
} // namespace

void tst_dict_windows::init()
{
    startCase();
    loginAs("admin", "g");
    m_prompt->clear();
}

void tst_dict_windows::cleanup()
{
    endCase();
}

DictionaryGridEditor* tst_dict_windows::open(const QString& name)
{
    frmMain::instance()->openWindow(name);
    auto* w = qobject_cast<DictionaryGridEditor*>(Shell::currentChildForm().data());
    if (!w) qWarning("%s is not a dictionary window", qPrintable(name));
    return w;
}

void tst_dict_windows::windowsOpenAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QRect>("place"); // left, top, client width, height in twips
    QTest::addColumn<QString>("help");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("header");  // twips; 0: the grid's own
    QTest::addColumn<int>("menu");    // item of the 基础信息录入 menu
    QTest::newRow("tariffs") << "frmDFBZWH" << "电价标准维护" << QRect(2000, 0, 9855, 6600) << ""
                             << QStringList{"综合分类电价", "目录电价", "全部"} << 500 << 9;
    QTest::newRow("surcharges") << "frmJJXMWH" << "加价项目维护" << QRect(3000, 300, 6225, 3705) << "" << QStringList() << 500 << 10;
    QTest::newRow("pricing methods") << "frmDJJJFSWH" << "电价计价方式字典维护" << QRect(3500, 300, 4695, 3615) << ""
                                     << QStringList() << 500 << 11;
    QTest::newRow("meter models") << "frmDBXHWH" << "电表型号/类型维护" << QRect(4000, 400, 5475, 4035) << "cmdhelp"
                                  << QStringList{"电表型号", "电表类型"} << 0 << 12;
    QTest::newRow("transformer models") << "frmBYQXHWH" << "变压器型号/类型维护" << QRect(4000, 400, 5325, 3495)
                                        << "Command1" << QStringList{"变压器型号", "变压器类型"} << 0 << 13;
    QTest::newRow("power factors") << "frmGLYSWH" << "功率因素维护" << QRect(4000, 400, 7095, 4860) << "cmdhelp"
                                   << QStringList() << 500 << 14;
    QTest::newRow("loss quick table") << "frmBSSC" << "变损速查表" << QRect(2000, 0, 9870, 6270) << "cmdhelp"
                                      << QStringList() << 500 << 15;
    QTest::newRow("fixed loss") << "frmGDBS" << "固定变损维护表" << QRect(2000, 0, 9600, 6225) << "cmdhelp" << QStringList()
                                << 500 << 16;
}

void tst_dict_windows::windowsOpenAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QRect, place);
    QFETCH(QString, help);
    QFETCH(QStringList, options);
    QFETCH(int, header);
    QFETCH(int, menu);
    // Two rows in every table, so that the data rows get their height.
    setCodes("zd_glys", {"01", "02"});
    setCodes("zd_dbxh", {"01", "02"});
    setCodes("zd_byqxh", {"01", "02"});
    setCodes("zd_jjfs", {"1", "2"});
    setCodes("zd_bsb", {"1", "2"});
    insertRow("zd_dj", {"电价号"}, {"21"});
    insertRow("zd_dj", {"电价号"}, {"31"});
    insertRow("gdbs", {"额定容量", "月损耗"}, {50, 120});
    insertRow("gdbs", {"额定容量", "月损耗"}, {100, 200});

    frmMain::instance()->menuItem(QString("mjcxx(%1)").arg(menu))->trigger();
    auto* w = qobject_cast<DictionaryGridEditor*>(Shell::currentChildForm().data());
    QVERIFY(w);
    QCOMPARE(w->objectName(), name);
    QCOMPARE(w->windowTitle(), title);
    QCOMPARE(w->frame()->pos(), QPoint(twips(place.left()), twips(place.top())));
    QCOMPARE(w->size(), QSize(twips(place.width()), twips(place.height())));
    QCOMPARE(caption(w, "cmdadd"), QString("增加"));
    QCOMPARE(caption(w, "cmdsave"), QString("修改"));
    QCOMPARE(caption(w, "cmddelete"), QString("删除"));
    QCOMPARE(caption(w, "cmdexit"), QString("退出"));
    if (help.isEmpty()) {
        QVERIFY(!w->findChild<QAbstractButton*>("cmdhelp"));
    } else {
        QCOMPARE(caption(w, help), QString("帮助"));
        click(w, help); // no action
        QVERIFY(m_prompt->shown.isEmpty());
    }
    QStringList shownOptions;
    for (int i = 1; auto* o = w->findChild<QRadioButton*>(QString("Option%1").arg(i)); ++i) shownOptions << o->text();
    QCOMPARE(shownOptions, options);
    if (!options.isEmpty()) // 全部 in the tariff window, the first table in the others
        QVERIFY(w->findChild<QRadioButton*>(QString("Option%1").arg(name == "frmDFBZWH" ? 3 : 1))->isChecked());

    EditGrid* g = grid(w);
    QCOMPARE(g->rows(), 3);
    QVERIFY(g->horizontalHeader()->stretchLastSection());
    QCOMPARE(g->selectionBehavior(), QAbstractItemView::SelectRows);
    if (header) QCOMPARE(g->rowHeightTwips(0), twips(header) * 15);
    if (name != "frmBSSC" && name != "frmGDBS")
        for (int r = 1; r < g->rows(); ++r) QCOMPARE(g->rowHeightTwips(r), twips(400) * 15);
    // Columns wider than the grid scroll; the power factors share out the
    // grid's width so that only the vertical scroll bar is needed.
    QCOMPARE(g->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    if (name == "frmGLYSWH") QVERIFY(g->horizontalHeader()->length() <= g->viewport()->width());

    click(w, "cmdexit");
    QTRY_VERIFY(!Shell::currentChildForm());
}

void tst_dict_windows::addProposesTheNextCode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("codes"); // the table's codes before
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("nameColumn"); // a name the new row needs before it is saved, or -1
    QTest::newRow("surcharges emptied") << "frmJJXMWH" << "" << "zd_jjxm" << QStringList() << "01" << 1;
    QTest::newRow("pricing methods empty") << "frmDJJJFSWH" << "" << "zd_jjfs" << QStringList() << "1" << -1;
    QTest::newRow("power factors 01-09") << "frmGLYSWH" << "" << "zd_glys"
                                         << QStringList{"01", "02", "03", "04", "05", "06", "07", "08", "09"} << "10" << -1;
    QTest::newRow("meter types") << "frmDBXHWH" << "Option2" << "zd_dblx"
                                 << QStringList{"01", "02", "03", "04", "05", "06"} << "07" << 1;
    QTest::newRow("meter models") << "frmDBXHWH" << "" << "zd_dbxh" << QStringList{"01"} << "02" << 1;
    QTest::newRow("transformer types") << "frmBYQXHWH" << "Option2" << "zd_byqlx"
                                       << QStringList{"01", "02", "03", "04"} << "05" << 1;
}

void tst_dict_windows::addProposesTheNextCode()
{
    QFETCH(QString, name);
    QFETCH(QString, option);
    QFETCH(QString, table);
    QFETCH(QStringList, codes);
    QFETCH(QString, expected);
    QFETCH(int, nameColumn);
    setCodes(table, codes);
    DictionaryGridEditor* w = open(name);
    QVERIFY(w);
    if (!option.isEmpty()) click(w, option);
    EditGrid* g = grid(w);
    click(w, "cmdadd");
    QCOMPARE(caption(w, "cmdsave"), QString("保存"));
    QCOMPARE(caption(w, "cmddelete"), QString("撤消"));
    QCOMPARE(g->rows(), codes.size() + 2);
    QCOMPARE(g->currentRow(), g->rows() - 1);
    QCOMPARE(g->text(g->rows() - 1, 0), expected);
    QCOMPARE(count(table), codes.size()); // written when saved
    if (nameColumn >= 0) editCell(g, g->rows() - 1, nameColumn, "新增项目");
    click(w, "cmdsave");
    QCOMPARE(caption(w, "cmdsave"), QString("修改"));
    QCOMPARE(caption(w, "cmddelete"), QString("删除"));
    QVERIFY(Sql::exists(QString("select 1 from %1 where 编号=?").arg(table), {expected}));
    QCOMPARE(count(table), codes.size() + 1);
    QVERIFY(m_prompt->shown.isEmpty());
}

void tst_dict_windows::undoDropsTheNewRow()
{
    DictionaryGridEditor* w = open("frmJJXMWH");
    EditGrid* g = grid(w);
    click(w, "cmdadd");
    editCell(g, 3, 1, "农网还贷");
    QCOMPARE(g->rows(), 4);
    click(w, "cmddelete"); // 撤消
    QCOMPARE(g->rows(), 3);
    QCOMPARE(caption(w, "cmdsave"), QString("修改"));
    QCOMPARE(caption(w, "cmddelete"), QString("删除"));
    QCOMPARE(count("zd_jjxm"), 2);
    // An edit of a stored row not yet written goes too.
    click(w, "cmdsave"); // 修改
    editCell(g, 1, 1, "改名");
    click(w, "cmddelete");
    QCOMPARE(g->text(1, 1), QString("三峡加价费"));
    QCOMPARE(GetScalar("select 项目名称 from zd_jjxm where 编号='01'").toString(), QString("三峡加价费"));
}

void tst_dict_windows::deleteAsksFirst()
{
    DictionaryGridEditor* w = open("frmJJXMWH");
    EditGrid* g = grid(w);
    clickCell(g, 2, 1);
    m_prompt->answer(Prompt::Answer::No);
    click(w, "cmddelete");
    QCOMPARE(m_prompt->shown.size(), 1);
    const Prompt::Message asked = m_prompt->shown.first();
    QCOMPARE(asked.text, QString("确定要删除？ Y/N"));
    QCOMPARE(asked.title, QString("提示"));
    QCOMPARE(asked.buttons, Prompt::Buttons::YesNo);
    QCOMPARE(asked.icon, Prompt::Icon::Question);
    QCOMPARE(count("zd_jjxm"), 2);

    m_prompt->answer(Prompt::Answer::Yes);
    click(w, "cmddelete");
    QCOMPARE(column(g, 0), QStringList{"01"});
    QVERIFY(!Sql::exists("select 1 from zd_jjxm where 编号='02'"));
    QCOMPARE(caption(w, "cmddelete"), QString("删除")); // the mode does not change
    QCOMPARE(g->rowHeightTwips(0), twips(500) * 15);

    m_prompt->answer(Prompt::Answer::Yes);
    click(w, "cmddelete");
    QCOMPARE(count("zd_jjxm"), 0);
    m_prompt->clear();
    m_prompt->answer(Prompt::Answer::Yes);
    click(w, "cmddelete"); // nothing left to delete: asked, then nothing happens
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(g->rows(), 1);
}

void tst_dict_windows::clickAndTypingFollowTheMode()
{
    DictionaryGridEditor* w = open("frmJJXMWH");
    EditGrid* g = grid(w);
    // Browse mode: a click opens nothing, and a keystroke never changes a stored row.
    clickCell(g, 1, 1);
    QVERIFY(!g->isEditing());
    QTest::keyClick(g, 'x');
    QVERIFY(!g->isEditing());
    QCOMPARE(g->text(1, 1), QString("三峡加价费"));
    QVERIFY(!g->recordset()->hasPendingChanges());

    click(w, "cmdsave"); // 修改
    clickCell(g, 1, 0);
    QVERIFY(!g->isEditing()); // the code is never edited
    QTest::keyClick(g, '7');
    QCOMPARE(g->text(1, 0), QString("01"));
    clickCell(g, 2, 2);
    QVERIFY(g->isEditing());
    escapeEditor(g);
    typeIntoCell(g, "0.004"); // the typed key replaces the whole text
    QCOMPARE(g->text(2, 2), QString("0.004"));
    click(w, "cmdsave"); // 保存
    QCOMPARE(Decimal::fromStored(GetScalar("select 加价标准 from zd_jjxm where 编号='02'")), *Decimal::parse(u"0.004"));
    clickCell(g, 1, 1);
    QTest::keyClick(g, Qt::Key_Return); // Enter moves to the next cell
    QCOMPARE(g->currentCol(), 2);

    // The tariff window edits every column, 电价号 included.
    insertRow("zd_dj", {"电价号", "电价类别"}, {"21", "居民生活"});
    DictionaryGridEditor* t = open("frmDFBZWH");
    EditGrid* tg = grid(t);
    click(t, "cmdsave");
    clickCell(tg, 1, 0);
    QVERIFY(tg->isEditing());
    escapeEditor(tg);
    typeIntoCell(tg, "22");
    click(t, "cmdsave");
    QCOMPARE(GetScalar("select 电价类别 from zd_dj where 电价号='22'").toString(), QString("居民生活"));
    QCOMPARE(count("zd_dj"), 1);
}

void tst_dict_windows::editsAreWrittenWhenTheRowIsLeft()
{
    DictionaryGridEditor* w = open("frmJJXMWH");
    EditGrid* g = grid(w);
    click(w, "cmdsave");
    editCell(g, 1, 2, "0.007");
    QCOMPARE(Decimal::fromStored(GetScalar("select 加价标准 from zd_jjxm where 编号='01'")), Decimal(0));
    clickCell(g, 2, 1); // leaving the row writes it
    QCOMPARE(Decimal::fromStored(GetScalar("select 加价标准 from zd_jjxm where 编号='01'")), *Decimal::parse(u"0.007"));
    // 撤消 afterwards cannot take back what was written.
    click(w, "cmddelete");
    QCOMPARE(Decimal::fromStored(GetScalar("select 加价标准 from zd_jjxm where 编号='01'")), *Decimal::parse(u"0.007"));
    // An open cell editor is taken over by 保存.
    click(w, "cmdsave");
    clickCell(g, 2, 2);
    cellEditor(g)->setText("0.002");
    click(w, "cmdsave");
    QCOMPARE(Decimal::fromStored(GetScalar("select 加价标准 from zd_jjxm where 编号='02'")), *Decimal::parse(u"0.002"));
}

void tst_dict_windows::refusedTariffKeepsTheTypedRow()
{
    insertRow("zd_dj", {"电价号", "电价类别"}, {"00", "待定"});
    insertRow("zd_dj", {"电价号", "电价类别"}, {"21", "居民生活"});
    insertRow("zd_dj", {"电价号", "电价类别"}, {"31", "综合居民"});
    DictionaryGridEditor* w = open("frmDFBZWH");
    EditGrid* g = grid(w);
    // Under 综合分类电价 a new row is offered the first free composite number.
    click(w, "Option1");
    click(w, "cmdadd");
    QCOMPARE(g->text(2, 0), QString("32"));
    click(w, "cmddelete"); // 撤消
    // Under 全部 the first free catalogue number.
    click(w, "Option3");
    click(w, "cmdadd");
    QCOMPARE(g->text(4, 0), QString("22"));

    // A number typed over it that exists: refused, in the program's own
    // words, and the row stays as typed to be put right.
    editCell(g, 4, 0, "21");
    editCell(g, 4, 1, "非居民照明");
    click(w, "cmdsave");
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->lastText(), QString("电价号已经存在，不能重复，这一行没有保存！"));
    QCOMPARE(m_prompt->shown.last().title, QString("错误提示"));
    QVERIFY(!m_prompt->shown.last().detail.isEmpty());
    for (const char* engine : {"UNIQUE", "constraint", "zd_dj", "duplicate"})
        QVERIFY2(!m_prompt->shown.last().detail.contains(engine, Qt::CaseInsensitive), engine);
    QCOMPARE(Shell::currentChildForm().data(), w); // the window stays open
    QCOMPARE(g->text(4, 1), QString("非居民照明"));
    QVERIFY(g->recordset()->hasPendingChanges());
    QCOMPARE(caption(w, "cmdsave"), QString("保存")); // not saved: still in edit mode
    QCOMPARE(count("zd_dj"), 3);

    // Put right, it is saved with what was typed.
    editCell(g, 4, 0, "22");
    click(w, "cmdsave");
    QCOMPARE(GetScalar("select 电价类别 from zd_dj where 电价号='22'").toString(), QString("非居民照明"));
    QCOMPARE(count("zd_dj"), 4);
}

// Each tariff added, changed or deleted leaves its row on the operation log,
// written with the change itself.
void tst_dict_windows::tariffEditsAreLogged()
{
    insertRow("zd_dj", {"电价号", "电价类别", "1KV"}, {"21", "居民生活", "0.52"});
    DictionaryGridEditor* w = open("frmDFBZWH");
    EditGrid* g = grid(w);
    auto logged = [] {
        QStringList out;
        for (const QVariantList& r : Sql::rows(Sql::db(), "select 操作内容 from czrz where 打开窗口 = 0 and 操作员名 = 'admin' "
                                                          "order by 序号"))
            out << r[0].toString();
        return out;
    };
    click(w, "cmdadd");
    QCOMPARE(g->text(2, 0), QString("22"));
    editCell(g, 2, 1, "非居民照明");
    click(w, "cmdsave");
    QCOMPARE(logged(), QStringList{"电价标准：增加电价号 22"});

    click(w, "cmdsave"); // 修改
    QCOMPARE(g->text(0, 2), QString("1KV"));
    editCell(g, 1, 2, "0.55");
    click(w, "cmdsave");
    QCOMPARE(logged().value(1), QString("电价标准：电价号 21 的 1KV 由 0.52 改为 0.55"));

    g->selectCell(2, 0);
    m_prompt->answer(Prompt::Answer::Yes);
    click(w, "cmddelete");
    QVERIFY(!Sql::exists("select 1 from zd_dj where 电价号='22'"));
    QCOMPARE(logged().value(2), QString("电价标准：删除电价号 22"));
    QCOMPARE(logged().size(), 3);
}

void tst_dict_windows::codeTakenMeanwhileIsRenumberedAtSave()
{
    DictionaryGridEditor* w = open("frmJJXMWH");
    EditGrid* g = grid(w);
    click(w, "cmdadd");
    QCOMPARE(g->text(3, 0), QString("03"));
    editCell(g, 3, 1, "城市附加");
    insertRow("zd_jjxm", {"编号", "项目名称"}, {"03", "另一工作站"}); // saved first elsewhere
    click(w, "cmdsave");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(g->text(3, 0), QString("04"));
    QCOMPARE(GetScalar("select 项目名称 from zd_jjxm where 编号='04'").toString(), QString("城市附加"));
    QCOMPARE(GetScalar("select 项目名称 from zd_jjxm where 编号='03'").toString(), QString("另一工作站"));
}

void tst_dict_windows::usedUpRangeIsRefused()
{
    setCodes("zd_jjfs", {"1", "2", "3", "4", "5", "6", "7", "8", "9"});
    DictionaryGridEditor* w = open("frmDJJJFSWH");
    EditGrid* g = grid(w);
    click(w, "cmdadd");
    QCOMPARE(m_prompt->lastText(), Numbering::kRangeFullMessage);
    QCOMPARE(g->rows(), 10); // no row added
    QCOMPARE(caption(w, "cmdsave"), QString("修改"));

    // The last code taken by another workstation between 增加 and 保存.
    Sql::exec("delete from zd_jjfs where 编号='9'");
    w->closeForm();
    w = open("frmDJJJFSWH");
    g = grid(w);
    m_prompt->clear();
    click(w, "cmdadd");
    QCOMPARE(g->text(g->rows() - 1, 0), QString("9"));
    insertRow("zd_jjfs", {"编号"}, {"9"});
    click(w, "cmdsave");
    QCOMPARE(m_prompt->lastText(), Numbering::kRangeFullMessage);
    QCOMPARE(count("zd_jjfs"), 9);
    QCOMPARE(GetScalar("select max(编号) from zd_jjfs").toString(), QString("9"));
    QCOMPARE(g->rows(), 10);
}

// A text a number column cannot take is refused with a sentence naming the
// field, and the cell keeps what it had.
void tst_dict_windows::textInANumberColumnIsRefusedNamingTheField()
{
    insertRow("zd_glys", {"编号", "功率因数", "标准80"}, {"01", "0.7", "-0.5"});
    DictionaryGridEditor* w = open("frmGLYSWH");
    EditGrid* g = grid(w);
    click(w, "cmdsave");
    editCell(g, 1, 2, "abc");
    QCOMPARE(m_prompt->shown.size(), 1);
    QVERIFY2(m_prompt->lastText().contains("标准80"), qPrintable(m_prompt->lastText()));
    clickCell(g, 1, 3);
    escapeEditor(g);
    QTest::keyClick(g, 'x');
    QVERIFY(!g->isEditing());
    QCOMPARE(m_prompt->shown.size(), 2);
    QVERIFY2(m_prompt->lastText().contains("标准85"), qPrintable(m_prompt->lastText()));
    click(w, "cmdsave");
    QCOMPARE(m_prompt->shown.size(), 2);
    QCOMPARE(g->text(1, 2), QString("-0.5"));
    QCOMPARE(Decimal::fromStored(GetScalar("select 标准80 from zd_glys")), *Decimal::parse(u"-0.5"));
    QCOMPARE(GetScalar("select 标准85 from zd_glys").toInt(), 0);
}

void tst_dict_windows::tariffPriceIsNeverEmptiedOrReadFromAnExponent_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("emptied") << "" << "1KV不能为空，请核对后重新输入！";
    QTest::newRow("exponent") << "1e5" << "数据格式错误：1KV 不能取值 \"1e5\"";
    QTest::newRow("full-width") << "０.５" << "数据格式错误：1KV 不能取值 \"０.５\"";
}

// A price once given is never emptied, and a text that is no plain number
// is refused naming the field: the stored price stays.
void tst_dict_windows::tariffPriceIsNeverEmptiedOrReadFromAnExponent()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    insertRow("zd_dj", {"电价号", "电价类别", "1KV"}, {"21", "居民生活", "0.52"});
    DictionaryGridEditor* w = open("frmDFBZWH");
    EditGrid* g = grid(w);
    click(w, "cmdsave"); // 修改
    editCell(g, 1, 2, typed);
    click(w, "cmdsave");
    QCOMPARE(m_prompt->lastText(), message);
    QCOMPARE(Decimal::fromStored(GetScalar("select \"1KV\" from zd_dj where 电价号='21'")), *Decimal::parse(u"0.52"));
}

void tst_dict_windows::optionButtonsSwitchTheTable()
{
    DictionaryGridEditor* w = open("frmDBXHWH");
    EditGrid* g = grid(w);
    QCOMPARE(g->rows(), 1); // no meter model yet
    click(w, "cmdadd");
    QCOMPARE(g->text(1, 0), QString("01"));
    editCell(g, 1, 1, "DD862");
    click(w, "Option2");
    // The other table, still in edit mode; the model left behind was written.
    QCOMPARE(column(g, 1), (QStringList{"三相四线有功表", "三相四线无功表", "三相三线有功表", "三相三线无功表",
                                         "单相单线有功表", "电子式单线有功表"}));
    QCOMPARE(caption(w, "cmdsave"), QString("保存"));
    QCOMPARE(caption(w, "cmddelete"), QString("撤消"));
    QCOMPARE(GetScalar("select 名称 from zd_dbxh where 编号='01'").toString(), QString("DD862"));
    click(w, "Option1");
    QCOMPARE(column(g, 0), QStringList{"01"});
    QCOMPARE(w->frame()->pos(), QPoint(twips(4000), twips(400)));
}

void tst_dict_windows::tariffFilters()
{
    for (const char* t : {"36", "21", "0", "31", "22"}) insertRow("zd_dj", {"电价号"}, {t});
    DictionaryGridEditor* w = open("frmDFBZWH");
    EditGrid* g = grid(w);
    QCOMPARE(column(g, 0), (QStringList{"0", "21", "22", "31", "36"}));
    click(w, "Option1");
    QCOMPARE(column(g, 0), (QStringList{"31", "36"}));
    click(w, "Option2");
    QCOMPARE(column(g, 0), (QStringList{"0", "21", "22"}));
    click(w, "Option3");
    QStringList all = column(g, 0);
    all.sort();
    QCOMPARE(all, (QStringList{"0", "21", "22", "31", "36"}));
    QCOMPARE(g->cols(), 22); // 电价号, 电价类别 and the twenty prices
}

void tst_dict_windows::lossTablesEditWithoutQuestions()
{
    const QStringList cols{"编号", "电量范围", "变压器型号", "容量", "有功变损", "无功变损"};
    insertRow("zd_bsb", cols, {"1", 1000, "S7", 100, 12, 40});
    insertRow("zd_bsb", cols, {"2", 3000, "S7", 100, 20, 60});
    DictionaryGridEditor* w = open("frmBSSC");
    EditGrid* g = grid(w);
    const int share = qRound(double(g->width() * 15) / 6 - 120);
    for (int c = 0; c < 5; ++c) QCOMPARE(g->columnWidth(c), twips(share));

    QTest::keyClick(g, '5'); // typing outside the cell editor does nothing
    click(w, "cmdsave");
    clickCell(g, 1, 0); // every cell, in edit mode
    QVERIFY(g->isEditing());
    escapeEditor(g);
    QTest::keyClick(g, '5');
    QVERIFY(!g->isEditing());
    editCell(g, 1, 4, "abc"); // the grid's own message
    QCOMPARE(m_prompt->lastText(), kGridFormatMessage);
    editCell(g, 1, 4, "13.5");
    click(w, "cmdsave");
    QCOMPARE(Decimal::fromStored(GetScalar("select 有功变损 from zd_bsb where 编号='1'")), *Decimal::parse(u"13.5"));

    m_prompt->clear();
    clickCell(g, 2, 1);
    click(w, "cmddelete"); // no question
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(count("zd_bsb"), 1);

    // The fixed-loss table: a new row has no key of its own.
    DictionaryGridEditor* f = open("frmGDBS");
    EditGrid* fg = grid(f);
    click(f, "cmdadd");
    QCOMPARE(fg->rows(), 2);
    QVERIFY(fg->text(1, 0).isEmpty());
    editCell(fg, 1, 0, "100");
    editCell(fg, 1, 1, "180");
    click(f, "cmdsave");
    QCOMPARE(Decimal::fromStored(GetScalar("select 月损耗 from gdbs where 额定容量=?", {Decimal(100).toVariant()})), Decimal(180));
    click(f, "cmddelete");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(count("gdbs"), 0);
    click(f, "cmddelete"); // nothing left: nothing happens
    QCOMPARE(fg->rows(), 1);
}

void tst_dict_windows::lossTableFilter()
{
    const QStringList cols{"编号", "电量范围", "变压器型号", "容量", "有功变损", "无功变损"};
    insertRow("zd_bsb", cols, {"1", 1000, "S7", 100, 12, 40});
    insertRow("zd_bsb", cols, {"2", 1000, "S7", 50, 8, 25});
    insertRow("zd_bsb", cols, {"3", 1000, "S9", 100, 10, 30});
    DictionaryGridEditor* w = open("frmBSSC");
    EditGrid* g = grid(w);
    click(w, "cmdfind"); // both empty: the grid stays as it is
    QCOMPARE(g->rows(), 4);
    typeInto(w, "txtxh", " S7 ");
    typeInto(w, "txtrl", "100");
    click(w, "cmdfind");
    QCOMPARE(column(g, 0), QStringList{"1"});
    typeInto(w, "txtxh", "");
    click(w, "cmdfind");
    QStringList rows = column(g, 0);
    rows.sort();
    QCOMPARE(rows, (QStringList{"1", "3"}));
    QCOMPARE(g->rowHeightTwips(0), twips(500) * 15);
}

// Two administrators edit one tariff: the other workstation stores 0.6 for
// 1KV while 0.55 is typed here. This save is refused and says why; the row
// shows the other's 0.6; typed again over it, it is saved. A row left (and
// so written at once) and a delete are refused alike.
void tst_dict_windows::tariffChangedElsewhereIsNotWrittenOver()
{
    insertRow("zd_dj", {"电价号", "电价类别", "1KV"}, {"21", "居民生活", "0.5"});
    insertRow("zd_dj", {"电价号", "电价类别", "1KV"}, {"22", "非居民照明", "0.7"});
    const auto price = [](const char* tariff) {
        return Decimal::fromStored(GetScalar("select \"1KV\" from zd_dj where 电价号=?", {QString(tariff)}));
    };
    OtherWorkstation other;
    const auto elsewhere = [&](const QString& statement) { Sql::exec(other.db(), statement); };
    DictionaryGridEditor* w = open("frmDFBZWH");
    EditGrid* g = grid(w);
    const int kv = g->recordset()->fieldIndex("1KV");
    QCOMPARE(column(g, 0), (QStringList{"21", "22"}));

    click(w, "cmdsave"); // 修改
    editCell(g, 1, kv, "0.55");
    elsewhere("update zd_dj set \"1KV\" = 600000 where 电价号 = '21'");
    click(w, "cmdsave"); // 保存
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(m_prompt->lastText(), kChangedElsewhere);
    QCOMPARE(price("21"), *Decimal::parse(u"0.6"));
    QCOMPARE(g->text(1, kv), QString("0.6"));
    QCOMPARE(caption(w, "cmdsave"), QString("保存")); // still editing, to type it again
    editCell(g, 1, kv, "0.55");
    click(w, "cmdsave");
    QCOMPARE(m_prompt->shown.size(), 1);
    QCOMPARE(price("21"), *Decimal::parse(u"0.55"));
    QCOMPARE(caption(w, "cmdsave"), QString("修改"));

    // Leaving the row writes it: refused the same way.
    click(w, "cmdsave");
    editCell(g, 2, kv, "0.75");
    elsewhere("update zd_dj set 电价类别 = '商业' where 电价号 = '22'");
    clickCell(g, 1, 0);
    QCoreApplication::processEvents(); // told once the move has settled
    QCOMPARE(m_prompt->shown.size(), 2);
    QCOMPARE(m_prompt->lastText(), kChangedElsewhere);
    QCOMPARE(price("22"), *Decimal::parse(u"0.7"));
    QCOMPARE(GetScalar("select 电价类别 from zd_dj where 电价号='22'").toString(), QString("商业"));
    QCOMPARE(g->text(2, 1), QString("商业"));
    QVERIFY(!g->recordset()->hasPendingChanges());
    click(w, "cmddelete"); // 撤消

    // A delete of a row changed meanwhile: refused, the row stays as it now is.
    elsewhere("update zd_dj set \"1KV\" = null where 电价号 = '22'");
    clickCell(g, 2, 0);
    m_prompt->answer(Prompt::Answer::Yes);
    click(w, "cmddelete");
    QCOMPARE(m_prompt->lastText(), kChangedElsewhere);
    QCOMPARE(count("zd_dj"), 2);
    QCOMPARE(column(g, 0), (QStringList{"21", "22"}));
    QCOMPARE(g->text(2, kv), QString());
    // Asked again, the row as it is now is deleted.
    clickCell(g, 2, 0);
    m_prompt->answer(Prompt::Answer::Yes);
    click(w, "cmddelete");
    QCOMPARE(count("zd_dj"), 1);
}

QTEST_MAIN(tst_dict_windows)
#include "tst_dict_windows.moc"
