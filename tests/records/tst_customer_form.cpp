// The customer form as both customer windows build it from its one
// declaration: every declared field has its box under its caption, a typed
// value is saved into the field's own column and shown again from there,
// the read-only boxes stay so, the numeric ones let only numbers in, a
// fixed list over a number (力率标准) finds its item by value. A field added
// to the declaration is checked here without a new line.
#include "CustomerFields.h"
#include "Decimal.h"
#include "FieldBinder.h"
#include "FormWindow.h"
#include "KeyedTree.h"
#include "RecordsTables.h"
#include "Sql.h"
#include "TestSupport.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

using CustomerForm::Box;

class tst_customer_form : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyFieldShownAndSaved_data();
    void everyFieldShownAndSaved();
};

namespace {
const QString kNumber = QStringLiteral("010010001");

void network()
{
    insertOffice("01", "城关供电所", "202403");
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"01", "城关站"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {"01001", "一台区", "01"});
    insertRow("zd_tq_db", {"台区电表编号"}, {"010011"});
    insertRow("zd_tq_db", {"台区电表编号"}, {"010012"});
    insertRow("zd_pq", {"片区编号", "片区名称"}, {"01", "东片"});
    insertRow("zd_pq", {"片区编号", "片区名称"}, {"02", "西片"});
}

QString stored(const Schema::ColumnInfo& column, const QString& number)
{
    const QVariant v = GetScalar(QStringLiteral("select %1 from yh_jbxx_yh where 用户编号 = ?").arg(column.sql()), {number});
    if (column.type == Schema::Type::Decimal) return v.isNull() ? QString() : Decimal::fromStored(v).toString();
    return v.toString().trimmed();
}

// What a box shows: a text box its text, a keyed list its bound key, a
// fixed list its item.
QString shown(QWidget* box)
{
    if (auto* e = qobject_cast<QLineEdit*>(box)) return e->text();
    if (auto* d = qobject_cast<DataCombo*>(box)) return d->boundText();
    return qobject_cast<QComboBox*>(box)->currentText();
}

void choose(QComboBox* list, int i)
{
    list->setCurrentIndex(i);
    emit list->activated(i);
    emit list->textActivated(list->itemText(i));
}

struct Case {
    const CustomerForm::Field* field;
    QWidget* box;
    CustomerForm::Kind kind;
    QString typed; // what the box shows once typed into, and shows again after the save
};
} // namespace

void tst_customer_form::init()
{
    startCase(QDateTime(QDate(2024, 3, 15), QTime(9, 30)));
    network();
}

void tst_customer_form::cleanup() { endCase(); }

void tst_customer_form::everyFieldShownAndSaved_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("新建用户信息") << "frmYHSZ";
    QTest::newRow("用户档案管理") << "frmYHDAGL";
}

void tst_customer_form::everyFieldShownAndSaved()
{
    QFETCH(QString, window);
    const bool archive = window == "frmYHDAGL";
    if (archive)
        insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "台区编号", "台区电表编号", "预交费余额"},
                  {kNumber, "张三", "01001", "010011", "12.5"});
    FormWindow* w = openAsAdmin(window, *m_prompt);
    auto* tree = child<KeyedTree>(w, "TreeView1");
    tree->clickNode("t01001");
    if (archive) {
        tree->clickNode("h" + kNumber);
        click(w, "cmdxg");
    } else {
        click(w, "cmdadd"); // stored at once under the district's first number
    }

    QWidget* frame = child<QWidget>(w, archive ? "Frame5" : "Frame1");
    QList<Case> cases;
    for (const CustomerForm::Field& f : CustomerForm::fields()) {
        const CustomerForm::Place& place = archive ? f.archive : f.newCustomer;
        if (!place.name) continue;
        const QString name = QString::fromLatin1(place.name);
        const QString caption = place.caption.isEmpty() ? f.caption : place.caption;
        auto* box = frame->findChild<QWidget*>(name);
        QVERIFY2(box && box->isVisibleTo(w), qPrintable(name));
        bool labelled = false;
        for (QLabel* l : frame->findChildren<QLabel*>())
            labelled = labelled || (l->buddy() == box && l->text() == caption && l->isVisibleTo(w));
        QVERIFY2(labelled, qPrintable(name + " " + caption));

        Case c{&f, box, place.kind.value_or(f.kind), {}};
        const QString what = name + " " + f.column->name();
        switch (c.kind.box) {
        case Box::ReadOnly:
            QVERIFY2(qobject_cast<QLineEdit*>(box) && qobject_cast<QLineEdit*>(box)->isReadOnly(), qPrintable(what));
            c.typed = shown(box);
            break;
        case Box::Text:
            c.typed = QStringLiteral("文字%1").arg(f.column->index);
            typeInto(frame, name, c.typed);
            break;
        case Box::Numeric: {
            // Letters never get in.
            auto* e = qobject_cast<QLineEdit*>(box);
            e->setFocus();
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Delete);
            // A number its domain takes: a share or a ratio below one.
            const bool belowOne = f.column->domain.hasGreatest && f.column->domain.greatest <= 1'000'000;
            const QString whole = belowOne ? QStringLiteral("0") : QString::number(f.column->index);
            QTest::keyClicks(e, QStringLiteral("x%1a.5").arg(whole));
            c.typed = QStringLiteral("%1.5").arg(whole);
            QCOMPARE(e->text(), c.typed);
            break;
        }
        case Box::FixedList: {
            auto* list = qobject_cast<QComboBox*>(box);
            QVERIFY2(list && list->count() > 1, qPrintable(what));
            QCOMPARE(list->count(), c.kind.items->size());
            choose(list, list->count() - 1);
            c.typed = list->currentText();
            break;
        }
        case Box::KeyedList: {
            auto* list = qobject_cast<DataCombo*>(box);
            QVERIFY2(list, qPrintable(what));
            // Choosing another district moves the customer; that has tests of its own.
            if (f.column != &schema::Customers::district) {
                QVERIFY2(list->count() > 1, qPrintable(what));
                choose(list, list->count() - 1);
            }
            c.typed = list->boundText();
            QVERIFY2(!c.typed.isEmpty(), qPrintable(what));
            break;
        }
        }
        cases << c;
    }
    QVERIFY(cases.size() >= 24);
    // An amount shown read only, in its format.
    QCOMPARE(shown(frame->findChild<QWidget*>(archive ? "txtFields23" : "txtPrepaid")), archive ? "12.50" : "0.00");

    m_prompt->clear();
    click(w, archive ? "cmdbc" : "cmdsave");
    QVERIFY2(m_prompt->shown.isEmpty() && m_prompt->takeFaults().isEmpty(), "no message at the save");
    QCOMPARE(GetScalar("select count(*) from yh_jbxx_yh").toInt(), 1);

    for (const Case& c : cases) {
        const QString what = c.box->objectName() + " " + c.field->column->name();
        const QString value = stored(*c.field->column, kNumber);
        if (c.field->column->type == Schema::Type::Decimal)
            QVERIFY2(Decimal::parse(c.typed) == Decimal::parse(value), qPrintable(what + ": " + value));
        else
            QVERIFY2(value == c.typed, qPrintable(what + ": " + value));
    }

    // Shown again from the stored row.
    tree->clickNode("t01001");
    tree->clickNode("h" + kNumber);
    for (const Case& c : cases) QVERIFY2(shown(c.box) == c.typed, qPrintable(c.box->objectName() + ": " + shown(c.box)));
}

QTEST_MAIN(tst_customer_form)
#include "tst_customer_form.moc"
