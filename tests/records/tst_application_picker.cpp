// The application picker of 新建用户信息, driven as the operator drives it:
// 新建, "↓", choose a pending application, 保存; the application then has
// its customer and leaves the list.
#include "Clock.h"
#include "EditGrid.h"
#include "FormWindow.h"
#include "KeyedTree.h"
#include "Recordset.h"
#include "Session.h"
#include "Sql.h"
#include "TestSupport.h"
#include "WindowRegistry.h"
#include "frmMain.h"
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <functional>

// Drives the new-customer window and its modal application picker through clicks, then reads the
// fields, the session and the tables. A pick copies the application's data into the fields and
// keeps its number in the session; saving stores the customer and writes the customer's number
// into the application. Cancelling the picker or undoing the new customer drops the number and
// leaves the application pending. Each test opens the window with openAndCreate() and reaches the
// picker through withPicker(), because the modal dialog blocks the click that opens it.
class tst_application_picker : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void takenApplicationIsCopiedAndLinked();
    void cancelEmptyListAndMissingCapacity();
    void applicationTakenMeanwhileIsNotLinkedTwice();

private:
    FormWindow* openAndCreate();
    // State of the arrow button before a new customer is begun, stored by openAndCreate() because
    // its caller sees the window only afterwards.
    bool m_arrowWhileBrowsing = false;
};

namespace {
QString box(QObject* w, const QString& name) { return child<QLineEdit>(w, name)->text(); }
QString combo(QObject* w, const QString& name) { return child<QComboBox>(w, name)->currentText(); }
QString scalar(const QString& sql, const QVariantList& binds = {}) { return GetScalar(sql, binds).toString(); }
// The application picked but not yet saved; empty when there is none.
QString pendingNo() { return session().CurrentApplicationNo; }

void application(const QString& no, const QString& name, const QVariant& lighting, const QVariant& power,
                 const QString& customer = QStringLiteral(""))
{
    insertRow("yk_yhsq",
              {"申请编号", "用户名称", "用户地址", "计量方式", "计费方式", "负荷等级", "核准照明", "核准动力", "行业代码",
               "供电电压", "用户编号"},
              {no, name, name + "地址", "高供低计", "最大需量", "二级", lighting, power, "02", "10KV", customer});
}

// The application numbers the picker lists, top to bottom.
QStringList listed(QDialog* d)
{
    auto* rs = child<Recordset>(d, "Adodc1");
    auto* grid = child<EditGrid>(d, "VS");
    QStringList out;
    // Grid row 0 is the heading, so the data starts at row 1. The column is looked up by field
    // name and does not depend on the column order.
    for (int r = 1; r < grid->rows(); ++r) out << grid->text(r, rs->fieldIndex("申请编号"));
    return out;
}

// Click "↓" and act on the picker while it is shown modal; it is never left open.
void withPicker(QWidget* w, const std::function<void(QDialog*)>& act)
{
    QString shown;
    // The click below does not return while the modal dialog is open. The timer fires inside the
    // dialog's own event loop, which is the one chance to operate it.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // If no dialog came up, shown stays empty and the comparison after the click fails.
        if (!d) return;
        shown = d->objectName() + ' ' + d->windowTitle();
        act(d);
        if (d->isVisible()) {
            // QFAIL would return from the lambda before reject(), and the click would then stay
            // blocked in the open dialog.
            QTest::qFail("the picker stayed open", __FILE__, __LINE__);
            d->reject();
        }
    });
    click(w, "Command1");
    QCOMPARE(shown, "frmSQXZ 用户申请选择");
}

void doubleClickRow(EditGrid* grid, int row)
{
    // Grid rows count from 1 below the heading, model rows from 0, so grid row 1 is model row 0.
    const QModelIndex idx = grid->model()->index(row - 1, 0);
    const QPoint at = grid->visualRect(idx).center();
    // A real double-click begins with a single click, so one is sent first.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}
} // namespace

void tst_application_picker::init()
{
    startCase(QDateTime(QDate(2024, 3, 15), QTime(9, 30)));
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"01", "城关站"});
    // District 01001 is the tree node "t01001", and its first customer gets the number 010010001:
    // the district followed by 0001.
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称", "变压器类型"}, {"01001", "一台区", "01"});
    insertRow("zd_pq", {"片区编号", "片区名称"}, {"01", "东片"});
}

void tst_application_picker::cleanup()
{
    endCase();
}

// 新建用户信息 with a new customer of district 01001 being created.
FormWindow* tst_application_picker::openAndCreate()
{
    loginAs("admin", "g");
    // Later checks read the prompt's texts, so this warning must not be among them.
    m_prompt->clear(); // the main window's period warning
    frmMain::instance()->openWindow("frmYHSZ");
    auto* w = qobject_cast<FormWindow*>(Shell::currentChildForm().data());
    if (!w || w->objectName() != "frmYHSZ") {
        qWarning("frmYHSZ did not open");
        return w;
    }
    m_arrowWhileBrowsing = child<QWidget>(w, "Command1")->isEnabled();
    // The node must be chosen before the new customer is begun, because the customer is made in
    // the selected district.
    child<KeyedTree>(w, "TreeView1")->clickNode("t01001");
    click(w, "cmdadd");
    return w;
}

void tst_application_picker::takenApplicationIsCopiedAndLinked()
{
    // Inserted out of order, so the expected list also proves that the picker sorts by number.
    application("A010000002", "李四", "10", "2.5");
    application("A010000001", "张三", "3", "4");
    application("A010000003", "王五", "1", "1", "010010009"); // has its customer: not listed
    FormWindow* w = openAndCreate();
    QVERIFY(!m_arrowWhileBrowsing);
    QVERIFY(child<QWidget>(w, "Command1")->isEnabled());

    // Typed before the pick: the name and the voltage are replaced, the phone stays.
    typeInto(w, "txtName", "临时");
    typeInto(w, "txtPhone", "5551234");
    auto* voltage = child<QComboBox>(w, "cboVoltage");
    voltage->setCurrentIndex(voltage->findText("10KV"));
    // setCurrentIndex() does not emit textActivated; only a choice by the user does, so the signal
    // is sent by hand.
    emit voltage->textActivated("10KV");

    withPicker(w, [](QDialog* d) {
        QCOMPARE(listed(d), (QStringList{"A010000001", "A010000002"}));
        clickCell(child<EditGrid>(d, "VS"), 2, 0);
        click(d, "Command3");
    });
    QCOMPARE(pendingNo(), "A010000002");
    QCOMPARE(box(w, "txtName"), "李四");
    // The tree shows the copied name at once, before anything is saved.
    QCOMPARE(child<KeyedTree>(w, "TreeView1")->nodeText("h010010001"), "李四");
    QCOMPARE(box(w, "txtAddress"), "李四地址");
    QCOMPARE(combo(w, "cboMetering"), "高供低计");
    QCOMPARE(combo(w, "cboCharging"), "最大需量");
    QCOMPARE(combo(w, "cboIndustry"), "工业");
    // The field must end at 1KV although the application row holds 10KV, and the same value is
    // expected in the table after saving.
    QCOMPARE(combo(w, "cboVoltage"), "1KV");
    // Capacity is approved lighting plus approved power: 10 + 2.5 = 12.5.
    QCOMPARE(box(w, "txtCapacity"), "12.5");
    QCOMPARE(box(w, "txtPhone"), "5551234");
    // Nothing is stored until 保存.
    QCOMPARE(scalar("select 用户名称 from yh_jbxx_yh where 用户编号='010010001'"), "新用户");
    // The pick alone does not mark the application as taken; other workstations still see it as
    // pending.
    QCOMPARE(scalar("select 用户编号 from yk_yhsq where 申请编号='A010000002'"), "");

    click(w, "cmdsave");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(scalar("select 用户名称 from yh_jbxx_yh where 用户编号='010010001'"), "李四");
    QCOMPARE(scalar("select 负荷等级 from yh_jbxx_yh where 用户编号='010010001'"), "二级");
    QCOMPARE(scalar("select 供电电压 from yh_jbxx_yh where 用户编号='010010001'"), "1KV");
    QCOMPARE(scalar("select 联系电话 from yh_jbxx_yh where 用户编号='010010001'"), "5551234");
    // Raw decimals count millionths: 12,500,000 stands for 12.5.
    QCOMPARE(Decimal::fromStored(GetScalar("select 用户容量 from yh_jbxx_yh where 用户编号='010010001'")),
             Decimal::fromRaw(12500000));
    QCOMPARE(scalar("select 用户编号 from yk_yhsq where 申请编号='A010000002'"), "010010001");
    QVERIFY(pendingNo().isEmpty());
    QVERIFY(!child<QWidget>(w, "Command1")->isEnabled());

    // The next customer: the linked application left the list; a double-click takes a row at once.
    click(w, "cmdadd");
    QVERIFY(child<QWidget>(w, "Command1")->isEnabled());
    withPicker(w, [](QDialog* d) {
        QCOMPARE(listed(d), QStringList{"A010000001"});
        doubleClickRow(child<EditGrid>(d, "VS"), 1);
    });
    // The double-click also closed the picker, otherwise withPicker() would have reported it as
    // left open.
    QCOMPARE(pendingNo(), "A010000001");
    QCOMPARE(box(w, "txtName"), "张三");
    QCOMPARE(box(w, "txtCapacity"), "7");
    // 撤消 drops the pick: the application stays pending.
    click(w, "cmdundo");
    QVERIFY(pendingNo().isEmpty());
    QCOMPARE(scalar("select 用户编号 from yk_yhsq where 申请编号='A010000001'"), "");
}

void tst_application_picker::cancelEmptyListAndMissingCapacity()
{
    // Without an approved power the capacity stays empty; the lighting value 3 is not used alone.
    application("A010000001", "张三", "3", QVariant()); // no approved power
    FormWindow* w = openAndCreate();
    // No row is clicked first, so the confirm button takes the first one listed.
    withPicker(w, [](QDialog* d) { click(d, "Command3"); });
    QCOMPARE(pendingNo(), "A010000001");
    QCOMPARE(box(w, "txtName"), "张三");
    QVERIFY(box(w, "txtCapacity").isEmpty());

    // 取消 forgets the application; the fields keep what was copied.
    typeInto(w, "txtName", "张三丰");
    withPicker(w, [](QDialog* d) { click(d, "Command2"); });
    QVERIFY(pendingNo().isEmpty());
    QCOMPARE(box(w, "txtName"), "张三丰");
    click(w, "cmdsave");
    QCOMPARE(scalar("select 用户名称 from yh_jbxx_yh where 用户编号='010010001'"), "张三丰");
    // The customer was saved with the copied data, but after the cancel nothing links it to the
    // application.
    QCOMPARE(scalar("select 用户编号 from yk_yhsq where 申请编号='A010000001'"), "");

    // With nothing pending 确定 only closes.
    Sql::exec("update yk_yhsq set 用户编号='010010001'");
    // The update above gave every application a customer, so the picker opens with an empty list.
    click(w, "cmdadd");
    withPicker(w, [](QDialog* d) {
        QVERIFY(listed(d).isEmpty());
        click(d, "Command3");
    });
    QVERIFY(pendingNo().isEmpty());
    // The second customer starts with the default name; nothing is carried over from the first.
    QCOMPARE(box(w, "txtName"), "新用户");
}

void tst_application_picker::applicationTakenMeanwhileIsNotLinkedTwice()
{
    application("A010000001", "张三", "3", "4");
    FormWindow* w = openAndCreate();
    withPicker(w, [](QDialog* d) { click(d, "Command3"); });
    QCOMPARE(pendingNo(), "A010000001");

    // Another workstation makes its customer from the same application first.
    OtherWorkstation other;
    // The result is the number of rows changed; 1 confirms that the other workstation really took
    // the application.
    QCOMPARE(Sql::exec(other.db(), "update yk_yhsq set 用户编号=? where 申请编号=?", {"010010007", "A010000001"}), 1);

    click(w, "cmdsave");
    QCOMPARE(m_prompt->lastText(), "该申请已建立用户档案，请重新选择！");
    QCOMPARE(scalar("select 用户编号 from yk_yhsq where 申请编号='A010000001'"), "010010007");
    // The save is refused as a whole: the customer keeps its default name in the table and the
    // other workstation's link is not overwritten.
    QCOMPARE(scalar("select 用户名称 from yh_jbxx_yh where 用户编号='010010001'"), "新用户");
    QVERIFY(child<QWidget>(w, "Frame1")->isEnabled()); // still being created

    // Without an application the customer is stored on its own.
    withPicker(w, [](QDialog* d) {
        // The picker reads the table again each time it opens, so the application taken meanwhile
        // is no longer offered.
        QVERIFY(listed(d).isEmpty());
        click(d, "Command2");
    });
    click(w, "cmdsave");
    // Cancelling dropped only the link, so the name copied by the first pick is what gets stored.
    QCOMPARE(scalar("select 用户名称 from yh_jbxx_yh where 用户编号='010010001'"), "张三");
    QCOMPARE(scalar("select 用户编号 from yk_yhsq where 申请编号='A010000001'"), "010010007");
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(tst_application_picker)
#include "tst_application_picker.moc"
