// Every editable field of every record and dictionary window, driven from
// the declarations: each field bound to a box (FieldBinder) or shown in a
// dictionary grid is looked up in its table's declaration, and its domain
// gives the cases — a number below its least and above its greatest,
// letters where a number belongs, a text longer than its column keeps, a
// required value left empty. Each is typed into the real window, saved as
// the operator saves, and must leave the database as it was, the window
// answering as it answers a value its field cannot take: the record windows
// with the sentence naming the field (the type's own message for letters,
// or the window's one fixed message), the dictionary grids with a sentence
// naming the field (or with their own message). A field added to a
// declaration or a window is tested here without a new line.
#include "DictionaryGridEditor.h"
#include "EditGrid.h"
#include "FieldBinder.h"
#include "FieldEditorWithGrid.h"
#include "FormWindow.h"
#include "KeyedTree.h"
#include "Recordset.h"
#include "Schema.h"
#include "Sql.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

class tst_domains : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyFieldRefusesWhatItsDomainDoesNotTake();
    void aNewRecordWithoutItsNameIsNotStored();

private:
    void fixture();
};

namespace {

struct Probe {
    QString what;     // shown in a failure
    QString text;     // typed
    QString sentence; // the answer of the editing base
};

// The values a column's domain refuses, with the sentence each earns.
QList<Probe> probesOf(const Schema::Column& c)
{
    QList<Probe> out;
    const Schema::Domain& d = c.domain;
    const bool number = c.type == Schema::Type::Decimal || c.type == Schema::Type::Integer;
    auto add = [&](const QString& what, const QString& text, const QString& sentence) {
        out << Probe{what, text, sentence};
    };
    if (number) {
        if (d.hasLeast) {
            const Decimal below = d.leastExcluded ? Decimal::fromRaw(d.least) : Decimal::fromRaw(d.least) - Decimal(1);
            add("below", below.toString(), Schema::outsideDomain(c, below.toString()));
        }
        if (d.hasGreatest) {
            const Decimal above = Decimal::fromRaw(d.greatest) + Decimal(1);
            add("above", above.toString(), Schema::outsideDomain(c, above.toString()));
        }
        add("letters", QStringLiteral("abc"), kFormatErrorMessage);
    } else if (c.type == Schema::Type::Text) {
        if (d.longest > 0) {
            const QString longer(d.longest + 1, QChar(u'名'));
            add("too long", longer, Schema::outsideDomain(c, longer));
        }
        if (d.required) add("empty", QString(), Schema::refusedWhenMissing(c, QString()));
    }
    return out;
}

QStringList rowsOf(const QString& table)
{
    QStringList out;
    for (const QVariantList& r : Sql::rows(Sql::db(), QStringLiteral("select * from %1").arg(table))) {
        QStringList values;
        for (const QVariant& v : r) values << (v.isNull() ? QStringLiteral("∅") : v.toString());
        out << values.join(u'|');
    }
    out.sort();
    return out;
}

const Schema::Column* columnOf(const Recordset* rs, const QString& field)
{
    if (!rs || rs->isReadOnly()) return nullptr;
    const Schema::Table* t = Schema::find(rs->table());
    return t ? t->column(field) : nullptr;
}

bool usable(QWidget* w, QWidget* window) { return w && w->isVisibleTo(window) && w->isEnabled(); }

} // namespace

void tst_domains::init() { startCase(QDateTime(QDate(2024, 3, 15), QTime(9, 30))); }

void tst_domains::cleanup() { endCase(); }

// One row of every table a window edits, so that every window shows a record.
void tst_domains::fixture()
{
    insertOffice("01", "城关供电所", "202403");
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"01", "城关站"});
    insertRow("zd_xl", {"线路编号", "线路名称"}, {"01", "东线"});
    insertRow("zd_xl_db", {"线路电表编号", "线路电表名称", "倍率"}, {"011", "东线总表", "1"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型", "线路编号"}, {"01001", "一台区", "01", "01"});
    insertRow("zd_tq_db", {"台区电表编号", "台区电表名称", "倍率"}, {"010011", "一台区总表", "1"});
    insertRow("zd_pq", {"片区编号", "片区名称"}, {"01", "东片"});
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "台区编号", "台区电表编号", "变损比例"},
              {"010010001", "张三", "01001", "010011", "0.25"});
    insertRow("yh_jbxx_db", {"电表编号", "电表状态", "倍率", "电表初值", "电价号"}, {"01001000101", "正常", "1", "100", "01"});
    insertRow("zd_dj", {"电价号", "电价类别", "1KV"}, {"01", "居民生活", "0.5583"});
    insertRow("zd_bsb", {"编号", "电量范围", "变压器型号", "容量", "有功变损", "无功变损"}, {"01", "100", "S9", "50", "10", "20"});
    insertRow("gdbs", {"额定容量", "月损耗"}, {"50", "30"});
    insertRow("zd_dbxh", {"编号", "名称"}, {"01", "DD862"});
    insertRow("zgb", {"职工名称"}, {"李四"});
    insertRow("cdg", {"电工名称"}, {"王五"});
    insertRow("jl_jly", {"编号", "姓名"}, {"01", "赵六"});
    insertRow("jl_dnbjyt", {"编号", "名称"}, {"01", "一号台"});
    insertRow("jl_dybjyt", {"编号", "名称"}, {"01", "二号台"});
    insertRow("jc_wzqd", {"编号", "违窃日期", "追补电量"}, {"01", "2024-03-01", "10"});
    insertRow("jc_dlcc", {"编号", "差错日期", "差错电量"}, {"01", "2024-03-01", "10"});
    insertRow("jc_sgjl", {"编号", "事故日期", "损失电量"}, {"01", "2024-03-01", "10"});
}

void tst_domains::everyFieldRefusesWhatItsDomainDoesNotTake()
{
    fixture();
    registerProgram(); // the window table
    QStringList failures;
    int driven = 0;
    QStringList windowsDriven;
    for (const QString& name : WindowRegistry::names()) {
        FormWindow* w = openAsAdmin(name, *m_prompt);
        if (!w) continue;
        QApplication::processEvents();
        m_prompt->clear();
        const int before = driven;

        // Record windows: every box of their binders. A window of the kit
        // enters its edit mode by its editor's 修改; the others as listed.
        struct Way {
            QStringList nodes;   // tree nodes clicked first
            QString edit, save;  // buttons
        };
        static const QHash<QString, Way> ways{
            {"frmYHSZ", {{"t01001"}, "cmdadd", "cmdsave"}},
            {"frmYHDAGL", {{"t01001", "h010010001"}, "cmdxg", "cmdbc"}},
            {"frmDBSZ", {{"t01001", "h010010001"}, "cmddadd", "cmdsave"}}, // a new meter
            {"frmTQ", {{"z01", "t01001"}, "", ""}}, // the district chosen in the tree; the editor's buttons
            {"Frmzg", {{}, "cmdsave", "cmdsave"}},
            {"FrmCDG", {{}, "cmdsave", "cmdsave"}},
        };
        const QList<FieldEditorWithGrid*> editors = w->findChildren<FieldEditorWithGrid*>();
        QAbstractButton* saveButton = nullptr;
        const Way way = ways.value(name);
        if (auto* tree = w->findChild<KeyedTree*>("TreeView1"))
            for (const QString& node : way.nodes) tree->clickNode(node);
        if (!way.save.isEmpty()) {
            if (!way.edit.isEmpty()) click(w, way.edit);
            saveButton = w->findChild<QAbstractButton*>(way.save);
        } else if (editors.size() == 1 && editors[0]->master() && editors[0]->master()->recordCount() > 0) {
            const FieldEditorWithGrid::Buttons& b = editors[0]->buttons();
            if (b.modify && b.save) {
                b.modify->click();
                if (editors[0]->isEditing()) saveButton = b.save;
            }
        }
        QApplication::processEvents();
        m_prompt->clear();
        for (FieldBinder* binder : saveButton ? w->findChildren<FieldBinder*>() : QList<FieldBinder*>{})
            for (const FieldBinder::Bound& bound : binder->bound()) {
                auto* box = qobject_cast<QLineEdit*>(bound.box);
                const Schema::Column* column = columnOf(binder->recordset(), bound.field);
                if (!box || !column || !usable(box, w) || box->isReadOnly()) continue;
                const QString original = box->text();
                for (const Probe& p : probesOf(*column)) {
                    const QString what = QStringLiteral("%1 %2 %3 “%4”: ").arg(name, box->objectName(), p.what, p.text.left(8));
                    const QStringList stored = rowsOf(binder->recordset()->table());
                    m_prompt->clear();
                    typeInto(box, p.text);
                    if (box->text() != p.text) { // the box refused the keys: nothing to save
                        typeInto(box, original);
                        continue;
                    }
                    saveButton->click();
                    QApplication::processEvents();
                    ++driven;
                    if (rowsOf(binder->recordset()->table()) != stored) failures << what + "saved";
                    QStringList texts;
                    for (const Prompt::Message& m : m_prompt->shown) texts << m.text;
                    // The field's refusal at the save: its sentence, the type's
                    // message for letters, or the window's one fixed message
                    // for any failed save.
                    const bool fixed = texts.size() == 1 && texts[0] != p.sentence && texts[0] != kFormatErrorMessage
                        && (texts[0].contains(QStringLiteral("请检查")) || texts[0].contains(QStringLiteral("请核对")));
                    if (texts.size() != 1
                        || (texts[0] != p.sentence && !fixed && !(p.what == "letters" && texts[0] == kFormatErrorMessage)))
                        failures << what + "answered " + texts.join(" / ") + " (expected " + p.sentence + ")";
                    // The box as it was, for the next field's case.
                    typeInto(box, original);
                    m_prompt->clear();
                }
            }

        // Grids: every column a click opens, in every grid over a table —
        // a record window's child rows while its record is edited (above),
        // a dictionary or record book after its 修改. Each answers a value
        // its domain refuses as it answers letters in a number column.
        for (EditGrid* grid : w->findChildren<EditGrid*>()) {
            Recordset* rs = grid->recordset();
            if (!rs || rs->isReadOnly() || rs->recordCount() == 0 || !usable(grid, w)) continue;
            bool editorRows = false;
            for (FieldEditorWithGrid* e : editors)
                editorRows = editorRows || (e->isEditing() && e->dataControls().contains(rs) && rs != e->master());
            QAbstractButton *edit = nullptr, *save = saveButton, *undo = nullptr;
            auto* dict = qobject_cast<DictionaryGridEditor*>(w);
            auto inEdit = [&] { return editorRows || (dict ? dict->inEditMode() : save && save->text() == QStringLiteral("保存")); };
            if (!editorRows) {
                auto* cmdedit = w->findChild<QPushButton*>(QStringLiteral("cmdedit"));
                save = w->findChild<QPushButton*>(QStringLiteral("cmdsave"));
                edit = cmdedit ? cmdedit : save;
                undo = cmdedit ? cmdedit : w->findChild<QPushButton*>(QStringLiteral("cmddelete"));
                if (!save || !undo || editors.size() > 0) continue;
            }
            QStringList reference; // the answer to letters in a number column
            bool haveReference = false;
            for (int col = 0; col < rs->fieldCount(); ++col) {
                const Schema::Column* column = columnOf(rs, rs->fieldName(col));
                if (!column || !rs->fieldWritable(col)) continue;
                for (const Probe& p : probesOf(*column)) {
                    const QString what = QStringLiteral("%1 %2 %3 “%4”: ").arg(name, column->name, p.what, p.text.left(8));
                    if (!inEdit() && edit) edit->click();
                    const QStringList stored = rowsOf(rs->table());
                    const QVariant shown = rs->valueAt(0, col);
                    m_prompt->clear();
                    grid->selectCell(1, col);
                    clickCell(grid, 1, col);
                    if (!qobject_cast<QLineEdit*>(grid->cellEditor())) { // not typed into, or a list
                        grid->discardEditor();
                        if (!editorRows && inEdit()) undo->click();
                        break;
                    }
                    commitCellEditor(grid, p.text);
                    ++driven;
                    QStringList texts;
                    for (const Prompt::Message& m : m_prompt->shown) texts << m.text;
                    if (p.what == "empty") {
                        // A cell may be emptied; the save refuses it.
                        m_prompt->clear();
                        save->click();
                        QApplication::processEvents();
                        texts.clear();
                        for (const Prompt::Message& m : m_prompt->shown) texts << m.text;
                        if (texts.size() != 1 || (texts[0] != p.sentence && !texts[0].contains(QStringLiteral("没有保存"))))
                            failures << what + "save answered " + texts.join(" / ") + " (expected " + p.sentence + ")";
                    } else {
                        if (rs->valueAt(0, col) != shown) failures << what + "the cell took it";
                        if (!haveReference && p.what == "letters") {
                            reference = texts;
                            haveReference = true;
                        } else if (haveReference && texts != reference
                                   && !(texts.size() == 1 && texts[0].contains(column->name))) {
                            failures << what + "answered " + texts.join(" / ") + " (letters: " + reference.join(" / ") + ")";
                        } else if (!haveReference && texts.size() > 1) {
                            failures << what + "answered " + texts.join(" / ");
                        }
                        m_prompt->clear();
                        save->click();
                        QApplication::processEvents();
                    }
                    if (rowsOf(rs->table()) != stored) failures << what + "saved";
                    if (editorRows) {
                        // The cell as it was, for the next case.
                        if (rs->valueAt(0, col) != shown) {
                            clickCell(grid, 1, col);
                            if (grid->cellEditor()) commitCellEditor(grid, shown.toString());
                        }
                    } else if (inEdit()) {
                        undo->click();
                    }
                    m_prompt->clear();
                }
            }
        }

        if (driven > before) windowsDriven << name;
        closeAllWindows();
        m_prompt->takeFaults();
    }
    qInfo("%d values driven through %lld windows: %s", driven, qlonglong(windowsDriven.size()),
          qPrintable(windowsDriven.join(u' ')));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    // The windows among them.
    for (const char* must : {"frmYYZ", "frmGDS", "frmXL", "frmTQ", "frmDFBZWH", "frmYHSZ", "frmYHDAGL", "frmDBSZ", "Frmzg"})
        QVERIFY2(windowsDriven.contains(QString::fromLatin1(must)), must);
}

// 营业站维护 → 增加 → 保存 with the name never typed: nothing is stored,
// the sentence names the field, and the record stays in edit mode to be
// named or taken back.
void tst_domains::aNewRecordWithoutItsNameIsNotStored()
{
    fixture();
    FormWindow* w = openAsAdmin("frmYYZ", *m_prompt);
    click(w, "Command1"); // 增加
    click(w, "Command3"); // 保存
    QCOMPARE(m_prompt->lastText(), QStringLiteral("营业站名称不能为空，请核对后重新输入！"));
    QCOMPARE(GetScalar("select count(*) from zd_yyz").toInt(), 1);
    QVERIFY(child<QWidget>(w, "Frame1")->isEnabled());
    typeInto(w, "Text2", "西关站");
    click(w, "Command3");
    QCOMPARE(GetScalar("select 营业站名称 from zd_yyz where 营业站编号 = '02'").toString(), QStringLiteral("西关站"));
}

QTEST_MAIN(tst_domains)
#include "tst_domains.moc"
