// The staff and electrician cards driven as a user drives them: adding,
// moving, deleting, the photo, and a save of a card another workstation
// changed meanwhile.
#include "Clock.h"
#include "FormWindow.h"
#include "PersonCards.h"
#include "Recordset.h"
#include "Sql.h"
#include "TestSupport.h"
#include "frmMain.h"
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Drives the two person card windows through their own buttons and fields, then checks both what
// the widgets show and what the tables hold. Qt Test runs init() and cleanup() around every data
// row, so each row has its own case and login. A test that needs existing cards inserts them
// before open(), then clicks its way to the state it checks. The caption of cmdsave tells the
// mode: 修改 while viewing, 保存 while editing, and the same button both starts editing and saves.
class tst_personcards : public WindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void addedCardsStartEmpty_data();
    void addedCardsStartEmpty();
    void navigationStaysWithinTheCards();
    void deletingShowsTwoCardsBack_data();
    void deletingShowsTwoCardsBack();
    void deletionWaitsForTheSave();
    void photoRoundTrip_data();
    void photoRoundTrip();
    void cardChangedElsewhereIsNotWrittenOver_data();
    void cardChangedElsewhereIsNotWrittenOver();

private:
    PersonCard* open(const QString& name);
    // Reads the widget and not the recordset, so an empty string means that the card on screen
    // shows no name.
    QString shownName(PersonCard* w) { return child<QLineEdit>(w, "Text2")->text(); }
    void cards(const QStringList& names);
    frmMain* m_main = nullptr;
};

void tst_personcards::init()
{
    startCase(QDateTime(QDate(2024, 3, 8), QTime(9, 30)), {.display = true});
    // The period 202403 is the month of the fixed clock, 8 March 2024.
    insertRow("zd_gds", {"供电所编号", "供电所名称", "营业期"}, {"D001", "城关所", "202403"});
    m_main = loginAs("管理员", "g");
}

void tst_personcards::cleanup()
{
    endCase();
}

// The result is null if the current child form is not a PersonCard. Events are processed first so
// that the window's queued work is done before a test looks at it.
PersonCard* tst_personcards::open(const QString& name)
{
    m_main->openWindow(name);
    QApplication::processEvents();
    return qobject_cast<PersonCard*>(Shell::currentChildForm().data());
}

// The rows go into zgb only, so they serve Frmzg and not FrmCDG. Each gets the sex 男, which the
// navigation test reads back.
void tst_personcards::cards(const QStringList& names)
{
    for (const QString& n : names) insertRow("zgb", {"职工名称", "性别"}, {n, "男"});
}

void tst_personcards::addedCardsStartEmpty_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("nameColumn");
    QTest::newRow("staff") << "Frmzg" << "zgb" << "职工名称";
    QTest::newRow("electricians") << "FrmCDG" << "cdg" << "电工名称";
}

void tst_personcards::addedCardsStartEmpty()
{
    QFETCH(QString, window);
    QFETCH(QString, table);
    QFETCH(QString, nameColumn);
    PersonCard* w = open(window);
    QVERIFY(w);
    QVERIFY(!child<QWidget>(w, "Frame1")->isEnabled());
    click(w, "cmdadd");
    QCOMPARE(child<QPushButton>(w, "cmdsave")->text(), QString("保存"));
    typeInto(w, "Text2", "张三");
    auto* sex = child<QComboBox>(w, "Combo1");
    sex->setFocus();
    // Down moves one entry on: from no selection (-1) to 0, then to 1.
    QTest::keyClick(sex, Qt::Key_Down);
    QTest::keyClick(sex, Qt::Key_Down); // 女
    child<QDateEdit>(w, "DTPicker1")->setDate(QDate(1980, 5, 4));
    auto* education = child<QComboBox>(w, "Combo3");
    education->setFocus();
    QTest::keyClick(education, Qt::Key_Down); // 大学
    // Adding again without a save must keep the first card pending; the one save below then writes
    // both rows.
    click(w, "cmdadd");
    // The second card inherits nothing of the first.
    QCOMPARE(shownName(w), QString());
    QCOMPARE(sex->currentIndex(), -1);
    QCOMPARE(education->currentIndex(), -1);
    // A QDateEdit cannot be blank, so its minimum date stands for no date. The save must store
    // that as an empty value, not as a date.
    QCOMPARE(child<QDateEdit>(w, "DTPicker1")->date(), child<QDateEdit>(w, "DTPicker1")->minimumDate());
    typeInto(w, "Text2", "李四");
    click(w, "cmdsave");
    QCOMPARE(child<QPushButton>(w, "cmdsave")->text(), QString("修改"));
    QVERIFY(m_prompt->shown.isEmpty());
    const QString key = table == "zgb" ? "职工编号" : "电工编号";
    const auto rows = Sql::rows(m_db->db(), QString("select %1, 性别, 出生日期, 文化程度 from %2 order by %3").arg(nameColumn, table, key));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0], (QVariantList{"张三", "女", "1980-05-04", "大学"}));
    QCOMPARE(rows[1][0].toString(), QString("李四"));
    // toString() turns a null into an empty string, so either one passes.
    QVERIFY(rows[1][1].toString().isEmpty());
    QVERIFY(rows[1][2].toString().isEmpty());
    // Back on the first card, its values show again.
    click(w, "cmdfirst");
    QCOMPARE(shownName(w), QString("张三"));
    QCOMPARE(sex->currentText(), QString("女"));
    QCOMPARE(child<QDateEdit>(w, "DTPicker1")->date(), QDate(1980, 5, 4));
}

void tst_personcards::navigationStaysWithinTheCards()
{
    cards({"A", "B", "C", "D"});
    PersonCard* w = open("Frmzg");
    QCOMPARE(shownName(w), QString("A"));
    click(w, "cmdpre");
    QCOMPARE(shownName(w), QString("A"));
    // The fourth click is made on the last card, D, and must stay there.
    for (const QString& expected : {"B", "C", "D", "D"}) {
        click(w, "cmdnext");
        QCOMPARE(shownName(w), expected);
    }
    click(w, "cmdfirst");
    QCOMPARE(shownName(w), QString("A"));
    click(w, "cmdlast");
    QCOMPARE(shownName(w), QString("D"));
    click(w, "cmdpre");
    QCOMPARE(shownName(w), QString("C"));
    QCOMPARE(child<QComboBox>(w, "Combo1")->currentText(), QString("男"));
}

void tst_personcards::deletingShowsTwoCardsBack_data()
{
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QString>("shown");
    // The position afterwards is the deleted one less two, but not below 0, counted in the cards
    // that remain. Deleting D at 3 gives 1 in A, B, C, which is B; deleting A gives 0 in B, C, D,
    // also B.
    QTest::newRow("D") << 3 << "B";
    QTest::newRow("C") << 2 << "A";
    QTest::newRow("B") << 1 << "A";
    QTest::newRow("A") << 0 << "B";
}

void tst_personcards::deletingShowsTwoCardsBack()
{
    QFETCH(int, deleted);
    QFETCH(QString, shown);
    cards({"A", "B", "C", "D"});
    PersonCard* w = open("Frmzg");
    // The window opens on card 0, so this many clicks reach the card to delete.
    for (int i = 0; i < deleted; ++i) click(w, "cmdnext");
    click(w, "cmddel"); // no question
    QCOMPARE(shownName(w), shown);
    QCOMPARE(w->cards()->recordCount(), 3);
}

void tst_personcards::deletionWaitsForTheSave()
{
    cards({"A", "B"});
    PersonCard* w = open("Frmzg");
    click(w, "cmddel");
    click(w, "cmddel");
    QCOMPARE(shownName(w), QString());
    click(w, "cmddel"); // nothing left: nothing happens
    // Leaving without a save drops the deletions, so both rows are still in the table.
    click(w, "Cmdquit");
    QCOMPARE(GetScalar("select count(*) from zgb").toInt(), 2);
    w = open("Frmzg");
    click(w, "cmddel");
    // A deletion does not enter edit mode, so the button must be clicked twice: once to start
    // editing, once to save.
    click(w, "cmdsave"); // 修改
    click(w, "cmdsave"); // 保存
    QCOMPARE(GetScalar("select 职工名称 from zgb").toString(), QString("B"));
}

void tst_personcards::photoRoundTrip_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("table");
    QTest::newRow("staff") << "Frmzg" << "zgb";
    QTest::newRow("electricians") << "FrmCDG" << "cdg";
}

void tst_personcards::photoRoundTrip()
{
    QFETCH(QString, window);
    QFETCH(QString, table);
    const QString nameColumn = table == "zgb" ? "职工名称" : "电工名称";
    insertRow(table, {nameColumn}, {"A"});
    insertRow(table, {nameColumn}, {"B"});
    QImage image(40, 50, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    const QString file = QDir(m_db->folder()).filePath("photo.jpg");
    QVERIFY(image.save(file, "JPG"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The stored column is compared with these bytes below, so the file must be stored as it is
    // and not encoded again.
    const QByteArray bytes = f.readAll();
    f.close();

    PersonCard* w = open(window);
    // Cancelled: nothing changes.
    m_prompt->answerFile(std::nullopt);
    // The answer is set before the click, because the click is what asks for the file.
    click(w, "cmdpoint");
    QCOMPARE(child<QPushButton>(w, "cmdsave")->text(), QString("修改"));
    m_prompt->answerFile(file);
    // Choosing a photo starts editing by itself, with no click on 修改 first.
    click(w, "cmdpoint");
    QCOMPARE(child<QPushButton>(w, "cmdsave")->text(), QString("保存"));
    auto* photo = child<QLabel>(w, "Image2");
    QVERIFY(!photo->pixmap().isNull());
    click(w, "cmdnext");
    QVERIFY(photo->pixmap().isNull()); // B has none
    // The photo is not saved yet, so it must survive moving to B and back.
    click(w, "cmdpre");
    QVERIFY(!photo->pixmap().isNull());
    // An empty file leaves the photo in place.
    const QString empty = QDir(m_db->folder()).filePath("empty.jpg");
    // The temporary QFile creates a file of zero bytes and closes it at the end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    m_prompt->answerFile(empty);
    click(w, "cmdpoint");
    click(w, "cmdsave");
    QVERIFY(m_prompt->shown.isEmpty());
    QCOMPARE(GetScalar(QString("select 照片 from %1 where %2='A'").arg(table, nameColumn)).toByteArray(), bytes);
    // Opened again, the stored photo shows.
    click(w, "Cmdquit");
    w = open(window);
    QVERIFY(!child<QLabel>(w, "Image2")->pixmap().isNull());
}

// A card another workstation changed or removed while it was typed into
// here is not written over: the save is refused with the reason, the card
// shows as it now stands (or is gone) and the window stays in edit mode.
void tst_personcards::cardChangedElsewhereIsNotWrittenOver_data()
{
    QTest::addColumn<QString>("elsewhere");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("titleNow"); // 职称 of card A afterwards; null: the card is gone
    QTest::newRow("removed") << "delete from zgb where 职工名称='A'" << kDeletedElsewhere << QString();
    QTest::newRow("the same field") << "update zgb set 职称='技术员' where 职工名称='A'" << kChangedElsewhere << "技术员";
    // 职称 keeps its value here, yet the save is refused: a change to any of these columns counts,
    // not just one to the field typed into.
    QTest::newRow("another field") << "update zgb set 职务='站长', 职称='' where 职工名称='A'" << kChangedElsewhere << "";
    QTest::newRow("the photo") << "update zgb set 照片=? where 职工名称='A'" << kChangedElsewhere << "";
}

void tst_personcards::cardChangedElsewhereIsNotWrittenOver()
{
    QFETCH(QString, elsewhere);
    QFETCH(QString, told);
    QFETCH(QString, titleNow);
    cards({"A", "B"});
    // 职称 starts as '', so the update of another field leaves it unchanged, and the photo has an
    // old value to differ from.
    Sql::exec("update zgb set 职称='', 照片=? where 职工名称='A'", {QByteArray("old photo")});
    PersonCard* w = open("Frmzg");
    QCOMPARE(shownName(w), QString("A"));
    // Editing starts and the title is typed before the other workstation writes, so this window
    // holds outdated values when it saves.
    click(w, "cmdsave"); // 修改
    typeInto(w, "Text8", "工程师");
    {
        OtherWorkstation other;
        // Only the photo statement has a placeholder; the others must get no bind values.
        const QVariantList binds = elsewhere.contains('?') ? QVariantList{QByteArray("new photo")} : QVariantList{};
        Sql::exec(other.db(), elsewhere, binds);
    }
    click(w, "cmdsave");
    QCOMPARE(m_prompt->lastText(), told);
    QVERIFY(w->isEditing());
    // The refused text is dropped, so it cannot slip into a later save.
    QVERIFY(!w->cards()->hasPendingChanges());
    QCOMPARE(GetScalar("select count(*) from zgb where 职称='工程师'").toInt(), 0);
    // isNull() and not isEmpty(), since "" is an expected title in two of the rows.
    if (titleNow.isNull()) {
        QCOMPARE(w->cards()->recordCount(), 1);
        QCOMPARE(shownName(w), QString("B"));
        return;
    }
    QCOMPARE(shownName(w), QString("A"));
    QCOMPARE(child<QLineEdit>(w, "Text8")->text(), titleNow);
    // Typed again over the card as it now stands, it is saved.
    typeInto(w, "Text8", "工程师");
    // Without this, the message of the refused save would still be in the list checked below.
    m_prompt->clear();
    click(w, "cmdsave");
    QVERIFY(m_prompt->shown.isEmpty());
    QVERIFY(!w->isEditing());
    QCOMPARE(GetScalar("select 职称 from zgb where 职工名称='A'").toString(), QString("工程师"));
}

// The class is declared in this .cpp with Q_OBJECT, so the moc file has to be included here for
// the test to link.
QTEST_MAIN(tst_personcards)
#include "tst_personcards.moc"
