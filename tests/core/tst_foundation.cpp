// The shared procedures, the database layer, the schema and the record set.
#include "NumberReader.h"
#include "Database.h"
#include "DbErrors.h"
#include "Prompt.h"
#include "SessionStart.h"
#include "Decimal.h"
#include "Dialect.h"
#include "Ini.h"
#include "Numbering.h"
#include "Operators.h"
#include "OperationLog.h"
#include "Password.h"
#include "PeriodGuard.h"
#include "Recordset.h"
#include "Schema.h"
#include "Session.h"
#include "Sql.h"
#include "Statements.h"
#include "CoreTestSupport.h"
#include "NetworkTables.h"
#include "ShellTables.h"
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <functional>
#include <limits>
#include <thread>

class tst_foundation : public QObject {
    Q_OBJECT
private slots:
    void init() { m_db = std::make_unique<TestDatabase>(); }
    void cleanup() { m_db.reset(); }

    void decimalArithmetic_data();
    void decimalArithmetic();
    void decimalRefusesOverflow_data();
    void decimalRefusesOverflow();
    void decimalRounding_data();
    void decimalRounding();
    void decimalRefusesWhatItCannotHold_data();
    void decimalRefusesWhatItCannotHold();
    void decimalReadsLongTextExactly_data();
    void decimalReadsLongTextExactly();
    void storedNumbersBeyondTheRangeAreRefused();
    void typedNumbers_data();
    void typedNumbers();

    void getScalarGivesZeroForNoRowAndNull();
    void confirmDeleteAnswers();
    void readIniString_data();
    void readIniString();
    void supplyOfficeName();
    void installedParameters();
    void operationLogCapsWindowOpeningsOnly();
    void schemaCreationIsRepeatableAndAddsColumns();
    void daysBetweenOnBothEngines();
    void passwordsAreSaltedHashes();
    void numbering_data();
    void numbering();
    void claimGivesTheNextFreeCodeWhenTaken();
    void nestedTransactionsCommitOnce();
    void innerTransactionLeftOpenFailsTheOuter();
    void innerRollbackKeepsTheOuter();
    void periodGuardRefusesAnotherPeriod();
    void periodGuardTakesAPeriod_data();
    void periodGuardTakesAPeriod();
    void periodGuardReadsTheStoredText_data();
    void periodGuardReadsTheStoredText();
    void sessionFollowsAMovedPeriod();
    void guardedWriteWaitsForTheMonthCloseAndIsRefused_data();
    void guardedWriteWaitsForTheMonthCloseAndIsRefused();
    void monthCloseWaitsForGuardedWrites_data();
    void monthCloseWaitsForGuardedWrites();
    void beginWithTheFirstStatement_data();
    void beginWithTheFirstStatement();
    void execExpectRefusesWhenNoRowChanged();
    void statementWhileRowsAreOpen_data();
    void statementWhileRowsAreOpen();
    void everyStatementWaitsForOpenRows();
    void cachedStatementsLeaveNothingOpen();
    void sideConnectionSharesTheDatabase();
    void textsAnEngineCannotKeepAreRefused_data();
    void textsAnEngineCannotKeepAreRefused();

    void optimisticWritesWhenTheRecordIsLeft();
    void batchHoldsEditsUntilSaved();
    void cancelDropsPendingEdits();
    void valuesThatDoNotFitTheirColumnAreRefused();
    void valuesOutsideTheirDomainAreRefused_data();
    void valuesOutsideTheirDomainAreRefused();
    void identityKeyComesBackOnInsert();
    void deleteFollowsTheLockingMode();
    void recordsetWritesOnlyWhatItRead_data();
    void recordsetWritesOnlyWhatItRead();
    void recordsetComparesWithWhatItWrote();
    void numbersStayExactThroughTheDatabase();
    void recordsetWithoutTableIsReadOnly();
    void recordsetReadsAndSetsByHandle();
    void savedTogetherOrNotAtAll();
    void amountsSumExactlyOnBothEngines();
    void batchRowsGoThroughWhole();
    void olderDatabaseIsUpgradedOnce();
    void operatorsAndLogOfAnOlderDatabase();
    void positionalColumnsStandWhereTheyAreRead();
    void indexesExistOnBothEngines();
    void monthTablesKeepRoomForUpdates();
    void statisticsPassOverATableAnotherHolds();
    void batchLetsAWaitingWriterIn_data();
    void batchLetsAWaitingWriterIn();
    void firstAdministratorIsCreatedOnce();

private:
    std::unique_ptr<TestDatabase> m_db;
};

void tst_foundation::decimalArithmetic_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("result");
    QTest::newRow("sum of cents") << "0.1" << "+" << "0.2" << "0.3";
    QTest::newRow("price times energy") << "0.5283" << "*" << "1234" << "651.9222";
    QTest::newRow("negative difference") << "12.05" << "-" << "12.5" << "-0.45";
    QTest::newRow("division six places") << "1" << "/" << "3" << "0.333333";
    QTest::newRow("large amount") << "987654321.12" << "+" << "0.88" << "987654322";
}

void tst_foundation::decimalArithmetic()
{
    QFETCH(QString, a);
    QFETCH(QString, op);
    QFETCH(QString, b);
    QFETCH(QString, result);
    Decimal x = *Decimal::parse(a), y = *Decimal::parse(b);
    Decimal r = op == "+" ? x + y : op == "-" ? x - y : op == "*" ? x * y : x / y;
    QCOMPARE(r.toString(), result);
}

void tst_foundation::decimalRefusesOverflow_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("b");
    QTest::newRow("division by zero") << "5" << "/" << "0";
    QTest::newRow("rate 1e10 times energy") << "10000000000" << "*" << "1234567";
    QTest::newRow("sum past the range") << "9223372036854" << "+" << "1";
    QTest::newRow("difference past the range") << "-9223372036854" << "-" << "1";
    QTest::newRow("quotient past the range") << "9223372036854" << "/" << "0.5";
}

void tst_foundation::decimalRefusesOverflow()
{
    QFETCH(QString, a);
    QFETCH(QString, op);
    QFETCH(QString, b);
    Decimal x = *Decimal::parse(a), y = *Decimal::parse(b);
    bool refused = false;
    try {
        Decimal r = op == "+" ? x + y : op == "-" ? x - y : op == "*" ? x * y : x / y;
        qWarning("gave %s", qPrintable(r.toString()));
    } catch (const DbError&) {
        refused = true;
    }
    QVERIFY(refused);
    // Within the range nothing changes.
    QCOMPARE((x - x).toString(), QString("0"));
}

void tst_foundation::decimalRounding_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("halfEven");
    QTest::addColumn<QString>("fixed");
    QTest::newRow("half to even down") << "2.345" << 2 << "2.34" << "2";
    QTest::newRow("half to even up") << "2.355" << 2 << "2.36" << "2";
    QTest::newRow("whole half even") << "2.5" << 0 << "2" << "2";
    QTest::newRow("whole half odd") << "3.5" << 0 << "4" << "3";
    QTest::newRow("negative toward zero") << "-7.99" << 1 << "-8" << "-7";
    QTest::newRow("exponent text") << "1E-05" << 5 << "0.00001" << "0";
}

void tst_foundation::decimalRounding()
{
    QFETCH(QString, value);
    QFETCH(int, places);
    QFETCH(QString, halfEven);
    QFETCH(QString, fixed);
    auto d = Decimal::parse(value);
    QVERIFY(d);
    QCOMPARE(d->round(places).toString(), halfEven);
    QCOMPARE(d->fix().toString(), fixed);
}

// Every way into a Decimal refuses what it cannot hold, with the program's
// sentence: never a wrapped value, never a silent 0.
void tst_foundation::decimalRefusesWhatItCannotHold_data()
{
    QTest::addColumn<QString>("way"); // text, units or stored
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("sentence");
    const QString range = QStringLiteral("数值超出范围");
    const QString notNumber = QStringLiteral("不是数值");
    QTest::newRow("text, exponent past the range") << "text" << QVariant("1000000000000000e18") << range;
    QTest::newRow("text, ten million million") << "text" << QVariant("10000000000000") << range;
    QTest::newRow("text, one millionth past the top") << "text" << QVariant("9223372036854.775808") << range;
    QTest::newRow("text, exponent without end") << "text" << QVariant("1e99999999999") << range;
    QTest::newRow("text, forty digits") << "text" << QVariant("-1234567890123456789012345678901234567890") << range;
    QTest::newRow("text, a comma") << "text" << QVariant("12,5") << notNumber;
    QTest::newRow("text, exponent with nothing") << "text" << QVariant("5e") << notNumber;
    QTest::newRow("units, 64-bit integer") << "units" << QVariant(qlonglong(10000000000000)) << range;
    QTest::newRow("units, unsigned") << "units" << QVariant(qulonglong(1) << 63) << range;
    QTest::newRow("units, real 1e30") << "units" << QVariant(1e30) << range;
    QTest::newRow("units, infinity") << "units" << QVariant(std::numeric_limits<double>::infinity()) << range;
    QTest::newRow("units, NaN") << "units" << QVariant(std::numeric_limits<double>::quiet_NaN()) << notNumber;
    QTest::newRow("units, text of words") << "units" << QVariant("十元") << notNumber;
    QTest::newRow("stored, real 1e30") << "stored" << QVariant(1e30) << range;
    QTest::newRow("stored, real 2^63") << "stored" << QVariant(9223372036854775808.0) << range;
    QTest::newRow("stored, unsigned 2^63") << "stored" << QVariant(qulonglong(1) << 63) << range;
    QTest::newRow("stored, a sum past 64 bits") << "stored" << QVariant("18446744073709551614") << range;
    QTest::newRow("stored, exponent text") << "stored" << QVariant("1e30") << range;
    QTest::newRow("stored, text of words") << "stored" << QVariant("abc") << notNumber;
}

void tst_foundation::decimalRefusesWhatItCannotHold()
{
    QFETCH(QString, way);
    QFETCH(QVariant, value);
    QFETCH(QString, sentence);
    if (way == "text") {
        Decimal::Refusal why = Decimal::Refusal::None;
        QVERIFY(!Decimal::parse(value.toString(), &why));
        QCOMPARE(why, sentence == "不是数值" ? Decimal::Refusal::NotANumber : Decimal::Refusal::OutOfRange);
    }
    try {
        const Decimal d = way == "stored" ? Decimal::fromStored(value) : Decimal::fromVariant(value);
        QFAIL(qPrintable("read as " + d.toString()));
    } catch (const SaveRefused& e) {
        QVERIFY2(e.message().startsWith(sentence + "："), qPrintable(e.message()));
    }
}

void tst_foundation::decimalReadsLongTextExactly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    const QString zeros(40, u'0');
    QTest::newRow("the top") << "9223372036854.775807" << "9223372036854.775807";
    QTest::newRow("the bottom") << "-9223372036854.775808" << "-9223372036854.775808";
    QTest::newRow("zero with any exponent") << "0e99999" << "0";
    // Digits past what 128 bits keep are counted, not dropped.
    QTest::newRow("forty zeros, shifted back") << "1" + zeros + "e-40" << "1";
    QTest::newRow("just above half a millionth") << "0.0000005" + zeros + "1" << "0.000001";
    QTest::newRow("exactly half a millionth") << "0.0000005" + zeros << "0";
    QTest::newRow("far below a millionth") << "1e-60" << "0";
}

void tst_foundation::decimalReadsLongTextExactly()
{
    QFETCH(QString, text);
    QFETCH(QString, value);
    const auto d = Decimal::parse(text);
    QVERIFY(d);
    QCOMPARE(d->toString(), value);
    QCOMPARE(Decimal::fromVariant(text), *d);
}

// A value past the range of millionths in a Decimal column (a REAL the
// file took, an engine's sum) is refused when read, on either engine; the
// engine that cannot store it refuses the write.
void tst_foundation::typedNumbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("read");     // empty: refused
    QTest::addColumn<QString>("unsigned_"); // where no minus is taken
    QTest::newRow("whole") << "12" << "12" << "12";
    QTest::newRow("decimals, blanks around") << " 7.10 " << "7.1" << "7.1";
    QTest::newRow("leading point") << ".5" << "0.5" << "0.5";
    QTest::newRow("trailing point") << "12." << "12" << "12";
    QTest::newRow("minus") << "-5" << "-5" << "";
    QTest::newRow("exponent") << "1e3" << "" << "";
    QTest::newRow("capital exponent") << "1E5" << "" << "";
    QTest::newRow("hexadecimal") << "0x10" << "" << "";
    QTest::newRow("thousands") << "1,000" << "" << "";
    QTest::newRow("full-width digits") << "１２" << "" << "";
    QTest::newRow("Chinese point") << "1。5" << "" << "";
    QTest::newRow("two points") << "1.2.3" << "" << "";
    QTest::newRow("plus") << "+5" << "" << "";
    QTest::newRow("lone point") << "." << "" << "";
    QTest::newRow("lone minus") << "-" << "" << "";
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("blank") << "  " << "" << "";
    QTest::newRow("beyond the range") << "10000000000000" << "" << "";
}

// The one reader of what staff type: plain digits with one point, a minus
// only where the value may be negative; nothing else is a number.
void tst_foundation::typedNumbers()
{
    QFETCH(QString, typed);
    QFETCH(QString, read);
    QFETCH(QString, unsigned_);
    using NumberReader::Sign;
    const auto any = NumberReader::number(typed, Sign::MayBeNegative);
    QCOMPARE(any ? any->toString() : QString(), read);
    const auto plain = NumberReader::number(typed, Sign::NotNegative);
    QCOMPARE(plain ? plain->toString() : QString(), unsigned_);
    QCOMPARE(NumberReader::read(typed).refusal == NumberReader::Refusal::Empty, typed.trimmed().isEmpty());
    // The record set reads a typed number the same way.
    QCOMPARE(Recordset::fits(Schema::Type::Decimal, typed), any.has_value() || typed.trimmed().isEmpty());
}

void tst_foundation::storedNumbersBeyondTheRangeAreRefused()
{
    bool written = true;
    try {
        Sql::exec("update xtcs set 值=? where 编号='01'", {QVariant(1e30)});
    } catch (const DbError&) {
        written = false; // a 64-bit column refuses it
    }
    QCOMPARE(written, !m_db->isPostgres());
    if (written) QVERIFY_THROWS_EXCEPTION(SaveRefused, Decimal::fromStored(GetScalar("select 值 from xtcs where 编号='01'")));
    QVERIFY_THROWS_EXCEPTION(SaveRefused, Decimal::fromStored(GetScalar("select ?", {QVariant(1e30)})));

    // Two amounts each within the range whose sum is not.
    Sql::exec("update xtcs set 值=? where 编号 in ('01','02')", {Decimal::fromText(u"9000000000000").toVariant()});
    QVERIFY_THROWS_EXCEPTION(DbError, Decimal::fromStored(GetScalar("select sum(值) from xtcs where 编号 in ('01','02')")));
    QVERIFY_THROWS_EXCEPTION(SaveRefused, Decimal(10000000000000LL));
}

void tst_foundation::getScalarGivesZeroForNoRowAndNull()
{
    QCOMPARE(GetScalar("select max(名称) from czy").toInt(), 0);
    QCOMPARE(GetScalar("select 名称 from czy where 名称=?", {"nobody"}).toInt(), 0);
    insertRow("czy", {"名称", "角色"}, {"张三", "c"});
    QCOMPARE(GetScalar("select max(名称) from czy").toString(), QString("张三"));
    QCOMPARE(GetScalar("select count(*) from czy").toInt(), 1);
    QVERIFY_THROWS_EXCEPTION(DbError, GetScalar("select nothing from nowhere"));
}

void tst_foundation::confirmDeleteAnswers()
{
    ScriptedPrompt prompt;
    prompt.answer(Prompt::Answer::Yes);
    QVERIFY(ConfirmDelete());
    prompt.answer(Prompt::Answer::No);
    QVERIFY(!ConfirmDelete());
    prompt.answer(Prompt::Answer::Cancel); // the box closed without Yes or No
    QVERIFY(!ConfirmDelete());
    QCOMPARE(prompt.shown.first().text, QString("确定要删除？ Y/N"));
    QCOMPARE(prompt.shown.first().title, QString("提示"));
    QCOMPARE(prompt.shown.first().icon, Prompt::Icon::Question);
    QCOMPARE(prompt.shown.first().buttons, Prompt::Buttons::YesNo);
}

void tst_foundation::readIniString_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no file") << QString() << "null";
    QTest::newRow("no section") << "[OTHER]\nNAME=x\n" << "null";
    QTest::newRow("no key") << "[SERVER]\nHOST=x\n" << "null";
    QTest::newRow("value") << "[server]\n name = 收费一号机 \n" << "收费一号机";
    QTest::newRow("empty value") << "[SERVER]\nNAME=\n" << "";
    QTest::newRow("cut to 49") << "[SERVER]\nNAME=" + QString(60, 'A') + "\n" << QString(49, 'A');
}

void tst_foundation::readIniString()
{
    QFETCH(QString, content);
    QFETCH(QString, expected);
    if (!content.isNull()) m_db->writeSystemIni(content);
    QCOMPARE(WorkstationName(), expected);
}

void tst_foundation::supplyOfficeName()
{
    QCOMPARE(GetSupplyOfficeName(), QString());
    insertRow("zd_gds", {"供电所编号", "供电所名称"}, {"D002", "乙所"});
    insertRow("zd_gds", {"供电所编号", "供电所名称"}, {"D001", "甲所"});
    QCOMPARE(GetSupplyOfficeName(), QString("甲所"));
}

void tst_foundation::installedParameters()
{
    // The four reading limits are the rows 05..08, in this order.
    QStringList names;
    QSqlQuery q = Sql::run("select 名称 from xtcs where 编号>='05' and 编号<='08' order by 编号");
    while (q.next()) names << q.value(0).toString();
    QCOMPARE(names, QStringList({"上月上限（%）", "上月下限（%）", "上年上限同期（%）", "上年下限同期（%）"}));
    QCOMPARE(GetScalar("select count(*) from zd_xj").toInt(), 1);
    QCOMPARE(GetScalar("select 县局名称 from zd_xj").toString(), QString());
    // Period initialisation and the statistics build are the administrator's alone.
    for (const char* item : {"月初始化(&A)", "生成报表"}) {
        QSqlQuery r = Sql::run("select 管理员, 收费员, 抄表员, 审核员, 计量员, 报装员, 录入员 from czyqx where 菜单标题=?",
                               {QString::fromUtf8(item)});
        QVERIFY2(r.next(), item);
        QCOMPARE(r.value(0).toInt(), 1);
        for (int i = 1; i < 7; ++i) QCOMPARE(r.value(i).toInt(), 0);
    }
}

// Window openings are kept to the last 401; a privileged act is never
// pushed out by them, however old and however many.
void tst_foundation::operationLogCapsWindowOpeningsOnly()
{
    const QDateTime t(QDate(2026, 12, 1), QTime(8, 0));
    auto windows = [] { return GetScalar("select count(*) from czrz where 打开窗口 = 1").toInt(); };
    auto acts = [] { return GetScalar("select count(*) from czrz where 打开窗口 = 0").toInt(); };
    OperationLog::append(Sql::db(), "ws", "管理员", t, "操作员 甲 的角色 c 改为 g");
    {
        Transaction tx;
        for (int i = 0; i < 400; ++i) OperationLog::windowOpened(Sql::db(), "ws", "op", t, QString::number(i));
        tx.commit();
    }
    OperationLog::windowOpened(Sql::db(), "ws", "op", t, "401st");
    QCOMPARE(windows(), 401); // 400: nothing deleted
    const int oldestWindow = GetScalar("select min(序号) from czrz where 打开窗口 = 1").toInt();
    OperationLog::windowOpened(Sql::db(), "ws", "op", t, "402nd");
    QCOMPARE(windows(), 401); // 401: the oldest opening deleted
    QCOMPARE(GetScalar("select count(*) from czrz where 序号=?", {oldestWindow}).toInt(), 0);
    QCOMPARE(GetScalar("select 操作内容 from czrz where 序号=(select max(序号) from czrz)").toString(), QString("402nd"));
    {
        Transaction tx;
        for (int i = 0; i < 450; ++i) OperationLog::append(Sql::db(), "ws", "管理员", t, QStringLiteral("授权 %1").arg(i));
        tx.commit();
    }
    for (int i = 0; i < 5; ++i) OperationLog::windowOpened(Sql::db(), "ws", "op", t, "more");
    QCOMPARE(windows(), 401);
    QCOMPARE(acts(), 451);
    QCOMPARE(GetScalar("select 操作内容 from czrz where 序号=(select min(序号) from czrz)").toString(),
             QString("操作员 甲 的角色 c 改为 g"));
}

void tst_foundation::textsAnEngineCannotKeepAreRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("kept");
    QTest::newRow("a NUL inside") << QStringLiteral("张") + QChar(0) + QStringLiteral("三") << false;
    QTest::newRow("a NUL at the end") << QStringLiteral("张三") + QChar(0) << false;
    QTest::newRow("half a pair, the first") << QStringLiteral("张") + QChar(0xD840) << false;
    QTest::newRow("half a pair, the second") << QChar(0xDC00) + QStringLiteral("三") << false;
    QTest::newRow("a whole pair") << QStringLiteral("张\U00020000三") << true;
    QTest::newRow("a tab and a line break") << QStringLiteral("张\t三\n") << true;
}

// Refused before the engine sees it, the same on both engines: a transaction
// the refused statement was part of goes on (PostgreSQL would have spoilt it).
void tst_foundation::textsAnEngineCannotKeepAreRefused()
{
    QFETCH(QString, typed);
    QFETCH(bool, kept);
    {
        Transaction tx;
        insertRow("zgb", {"职工名称"}, {"甲"});
        try {
            Sql::exec("insert into zgb (职工名称) values (?)", {typed});
            QVERIFY(kept);
        } catch (const SaveRefused& e) {
            QVERIFY(!kept);
            QCOMPARE(e.message(), Sql::kUnkeptText);
        }
        // Looked up, it is refused as well: no engine's error in either case.
        if (!kept) QVERIFY_THROWS_EXCEPTION(SaveRefused, Sql::run("select 1 from zgb where 职工名称 = ?", {typed}));
        insertRow("zgb", {"职工名称"}, {"乙"});
        tx.commit();
    }
    QStringList names;
    for (const QVariantList& r : Sql::rows(Sql::db(), "select 职工名称 from zgb order by 职工名称")) names << r[0].toString();
    QStringList expected{"乙", "甲"};
    if (kept) expected << typed;
    std::sort(expected.begin(), expected.end());
    std::sort(names.begin(), names.end());
    QCOMPARE(names, expected);
}

void tst_foundation::schemaCreationIsRepeatableAndAddsColumns()
{
    Schema::create(Sql::db()); // a second start changes nothing
    QCOMPARE(GetScalar("select count(*) from xtcs").toInt(), 10);
    Sql::exec("drop table zd_xj");
    Sql::exec("create table zd_xj (other text)");
    Schema::create(Sql::db());
    QVERIFY(Dialect::tableColumns(Sql::db(), "zd_xj").contains("县局名称"));
}

void tst_foundation::daysBetweenOnBothEngines()
{
    const QString sql = "select " + Dialect::daysBetween(Sql::db(), "?", "?");
    QCOMPARE(GetScalar(sql, {"2026-02-27", "2026-03-02"}).toInt(), 3);
    QCOMPARE(GetScalar(sql, {"2026-12-13", "2025-12-13"}).toInt(), -365);
}

void tst_foundation::passwordsAreSaltedHashes()
{
    const QString a = Password::hash("secret"), b = Password::hash("secret");
    QVERIFY(a != b);
    QVERIFY(!a.contains("secret"));
    QVERIFY(Password::verify(a, "secret"));
    QVERIFY(!Password::verify(a, "Secret"));
    QVERIFY(!Password::verify("secret", "secret")); // a plain-text row never logs in
}

void tst_foundation::numbering_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected"); // empty: the range is full
    QTest::newRow("empty table") << QStringList() << "" << 2 << "01";
    QTest::newRow("gaps are not reused") << QStringList{"01", "02", "05"} << "" << 2 << "06";
    QTest::newRow("one digit") << QStringList{"1", "2"} << "" << 1 << "3";
    QTest::newRow("other prefix ignored") << QStringList{"01017", "02001"} << "01" << 3 << "01018";
    QTest::newRow("first of a prefix") << QStringList{"02001"} << "01" << 3 << "01001";
    QTest::newRow("two digits full") << QStringList{"01", "99"} << "" << 2 << "";
    QTest::newRow("one digit full") << QStringList{"0111", "0119"} << "011" << 1 << "";
}

void tst_foundation::numbering()
{
    QFETCH(QStringList, codes);
    QFETCH(QString, prefix);
    QFETCH(int, width);
    QFETCH(QString, expected);
    for (const QString& c : codes) insertRow("xtcs", {"编号", "名称"}, {"T" + c, c});
    Sql::exec("delete from xtcs where substr(编号,1,1)<>'T'");
    Sql::exec("update xtcs set 编号=substr(编号,2)");
    if (expected.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(Numbering::RangeFull, Numbering::next(Sql::db(), "xtcs", "编号", prefix, width));
        return;
    }
    QCOMPARE(Numbering::next(Sql::db(), "xtcs", "编号", prefix, width), expected);
}

void tst_foundation::claimGivesTheNextFreeCodeWhenTaken()
{
    Transaction tx;
    QCOMPARE(Numbering::claim(Sql::db(), "zd_yyz", "营业站编号", "", 2, "01"), QString("01"));
    insertRow("zd_yyz", {"营业站编号"}, {"01"}); // another workstation saved "01" first
    QCOMPARE(Numbering::claim(Sql::db(), "zd_yyz", "营业站编号", "", 2, "01"), QString("02"));
    tx.commit();
}

void tst_foundation::nestedTransactionsCommitOnce()
{
    {
        Transaction outer;
        {
            Transaction inner;
            insertRow("czy", {"名称"}, {"a"});
            inner.commit();
        }
        // The outer transaction is left without commit: everything goes.
    }
    QCOMPARE(GetScalar("select count(*) from czy").toInt(), 0);
    {
        // Committed and still in scope: the next transaction is an outer one
        // of its own (its commit is durable, and it is no savepoint of the
        // first, which PostgreSQL refuses outside a transaction).
        Transaction first;
        insertRow("czy", {"名称"}, {"first"});
        first.commit();
        Transaction second;
        insertRow("czy", {"名称"}, {"second"});
        second.commit();
    }
    QCOMPARE(GetScalar("select count(*) from czy").toInt(), 2);
    Sql::exec("delete from czy");
    Transaction outer;
    Recordset rs;
    rs.setLocking(Recordset::Locking::BatchOptimistic);
    rs.setTable("czy");
    rs.setQuery("select * from czy where 1=2");
    rs.requery();
    rs.addNew();
    rs.setValue("名称", "b");
    rs.updateBatch(); // joins the outer transaction
    outer.commit();
    QCOMPARE(GetScalar("select count(*) from czy").toInt(), 1);
}

// A batch drops one unit whose step failed and goes on: the unit's work
// goes, failure and all; the rest of the batch is committed.
void tst_foundation::innerRollbackKeepsTheOuter()
{
    insertRow("czy", {"名称"}, {"x"});
    {
        Transaction outer;
        insertRow("czy", {"名称"}, {"before"});
        {
            Transaction unit;
            insertRow("czy", {"名称"}, {"unit"});
            try {
                Transaction step;
                insertRow("czy", {"名称"}, {"x"}); // refused duplicate
                step.commit();
                QFAIL("duplicate accepted");
            } catch (const DbError&) {
            }
            unit.rollback();
        }
        insertRow("czy", {"名称"}, {"after"});
        outer.commit();
    }
    QStringList names;
    for (const QVariantList& r : Sql::rows(Sql::db(), "select 名称 from czy order by 名称")) names << r[0].toString();
    QCOMPARE(names, (QStringList{"after", "before", "x"}));
}

void tst_foundation::innerTransactionLeftOpenFailsTheOuter()
{
    {
        Transaction outer;
        insertRow("czy", {"名称"}, {"before"});
        {
            Transaction inner;
            insertRow("czy", {"名称"}, {"inner"});
            // left without commit: its row goes back at once
        }
        QCOMPARE(GetScalar("select count(*) from czy where 名称='inner'").toInt(), 0);
        QCOMPARE(GetScalar("select count(*) from czy where 名称='before'").toInt(), 1);
        insertRow("czy", {"名称"}, {"after"});
        QVERIFY_THROWS_EXCEPTION(DbError, outer.commit());
    }
    QCOMPARE(GetScalar("select count(*) from czy").toInt(), 0);
    // A failed statement inside an inner level (refused duplicate) is taken
    // back too, and the next transaction on the connection starts clean.
    insertRow("czy", {"名称"}, {"x"});
    {
        Transaction outer;
        try {
            Transaction inner;
            insertRow("czy", {"名称"}, {"x"});
            inner.commit();
            QFAIL("duplicate accepted");
        } catch (const DbError&) {
        }
        QVERIFY_THROWS_EXCEPTION(DbError, outer.commit());
    }
    {
        Transaction tx;
        {
            Transaction inner;
            insertRow("czy", {"名称"}, {"y"});
            inner.commit();
        }
        tx.commit();
    }
    QCOMPARE(GetScalar("select count(*) from czy").toInt(), 2);
}

void tst_foundation::optimisticWritesWhenTheRecordIsLeft()
{
    insertRow("czy", {"名称", "角色"}, {"a", "c"});
    insertRow("czy", {"名称", "角色"}, {"b", "c"});
    Recordset rs;
    rs.setTable("czy");
    rs.setQuery("select 名称,角色 from czy order by 名称");
    rs.requery();
    rs.setValue("角色", "s");
    QCOMPARE(GetScalar("select 角色 from czy where 名称='a'").toString(), QString("c"));
    rs.moveNext();
    QCOMPARE(GetScalar("select 角色 from czy where 名称='a'").toString(), QString("s"));
    rs.setValue("角色", "h");
    rs.updateBatch();
    QCOMPARE(GetScalar("select 角色 from czy where 名称='b'").toString(), QString("h"));
}

void tst_foundation::batchHoldsEditsUntilSaved()
{
    Recordset rs;
    rs.setLocking(Recordset::Locking::BatchOptimistic);
    rs.setTable("czy");
    rs.setQuery("select * from czy where 1=2");
    rs.requery();
    rs.addNew();
    rs.setValue("名称", "x");
    rs.addNew();
    rs.setValue("名称", "y");
    rs.setValue("角色", "L");
    rs.moveFirst();
    QCOMPARE(GetScalar("select count(*) from czy").toInt(), 0);
    rs.updateBatch();
    QCOMPARE(GetScalar("select count(*) from czy").toInt(), 2);
    QCOMPARE(GetScalar("select 角色 from czy where 名称='x'").toString(), QString("c")); // column default
    // A refused batch writes nothing and keeps the edits.
    rs.addNew();
    rs.setValue("名称", "z");
    rs.addNew();
    rs.setValue("名称", "x"); // exists
    try {
        rs.updateBatch();
        QFAIL("duplicate accepted");
    } catch (const DbError& e) {
        QVERIFY(e.isConstraintViolation());
    }
    QCOMPARE(GetScalar("select count(*) from czy").toInt(), 2);
    QVERIFY(rs.hasPendingChanges());
}

void tst_foundation::cancelDropsPendingEdits()
{
    insertRow("czy", {"名称", "角色"}, {"a", "c"});
    Recordset rs;
    rs.setLocking(Recordset::Locking::BatchOptimistic);
    rs.setTable("czy");
    rs.setQuery("select * from czy");
    rs.requery();
    rs.setValue("角色", "g");
    rs.addNew();
    rs.setValue("名称", "b");
    QCOMPARE(rs.recordCount(), 2);
    rs.cancelBatch();
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs.value("角色").toString(), QString("c"));
    QVERIFY(!rs.hasPendingChanges());
    rs.updateBatch();
    QCOMPARE(GetScalar("select count(*) from czy").toInt(), 1);
}

void tst_foundation::valuesThatDoNotFitTheirColumnAreRefused()
{
    Recordset rs;
    rs.setTable("xtcs");
    rs.setQuery("select * from xtcs order by 编号");
    rs.requery();
    QVERIFY(!Recordset::fits(Schema::Type::Decimal, QString("abc")));
    QVERIFY(Recordset::fits(Schema::Type::Decimal, QString("")));
    QVERIFY(!Recordset::fits(Schema::Type::Integer, QString("1.5")));
    QVERIFY_THROWS_EXCEPTION(DataFormatError, rs.setValue("值", "abc"));
    QVERIFY(!rs.hasPendingChanges());
    rs.setValue("值", "30");
    rs.update();
    QCOMPARE(Decimal::fromStored(GetScalar("select 值 from xtcs where 编号='01'")), Decimal(30));
}

void tst_foundation::valuesOutsideTheirDomainAreRefused_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("a negative price") << "zd_dj" << "1KV" << "-0.5" << "0" << "1KV不能小于0，请核对后重新输入！";
    QTest::newRow("a multiplier of nothing") << "yh_jbxx_db" << "倍率" << "0" << "0.5" << "倍率应大于0，请核对后重新输入！";
    QTest::newRow("a share above one") << "yh_jbxx_yh" << "变损比例" << "1.5" << "1" << "变损比例应在0到1之间，请核对后重新输入！";
    QTest::newRow("a share of 25") << "yh_jbxx_yh" << "变损比例" << "25" << "0.25" << "变损比例应在0到1之间，请核对后重新输入！";
    QTest::newRow("a long name") << "zd_yyz" << "营业站名称" << QString(51, QChar(u'站')) << QString(50, QChar(u'站'))
                                 << "营业站名称最多50个字，请核对后重新输入！";
    QTest::newRow("an office code past its width") << "zd_yyz" << "营业站编号" << "012" << "02" << "营业站编号最多2个字，请核对后重新输入！";
    QTest::newRow("a name left empty") << "zd_yyz" << "营业站名称" << " " << "城关站" << "营业站名称不能为空，请核对后重新输入！";
    // What legitimately holds a negative keeps it.
    QTest::newRow("a negative adjustment") << "yh_dbdf" << "加减电量" << "" << "-5" << "";
}

// The record set refuses a value outside its column's declared domain before
// anything is written, with a sentence naming the field; an empty required
// value is refused by the write. The value inside is taken.
void tst_foundation::valuesOutsideTheirDomainAreRefused()
{
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(QString, refused);
    QFETCH(QString, taken);
    QFETCH(QString, sentence);
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"01", "城关站"});
    insertRow("zd_dj", {"电价号", "1KV"}, {"01", "0.5583"});
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称"}, {"010010001", "张三"});
    insertRow("yh_jbxx_db", {"电表编号", "倍率"}, {"01001000101", "1"});
    insertRow("yh_dbdf", {"电表编号", "峰平谷"}, {"01001000101", ""});
    const QString everything = QString("select * from %1").arg(table);
    auto rowsNow = [&] { return Sql::rows(m_db->db(), everything); };
    const QList<QVariantList> before = rowsNow();
    Recordset rs;
    rs.setTable(table);
    rs.setQuery(everything);
    rs.requery();
    if (!refused.isEmpty()) {
        const bool blank = refused.trimmed().isEmpty();
        try {
            rs.setValue(field, refused);
            if (!blank) QFAIL("taken");
            rs.update(); // a required value left empty: the write refuses it
            QFAIL("written");
        } catch (const DataFormatError& e) {
            QCOMPARE(e.reason(), sentence);
        }
        QCOMPARE(rowsNow(), before);
        rs.cancelBatch();
    }
    rs.setValue(field, taken);
    rs.update();
    QCOMPARE(rs.value(field).toString(), rs.fieldType(rs.fieldIndex(field)) == Schema::Type::Decimal
                                             ? Decimal::fromText(taken).toString() : taken);
    // A new row without its required name is refused as a whole.
    if (table == "zd_yyz") {
        rs.addNew();
        rs.setValue("营业站编号", "03");
        QVERIFY_THROWS_EXCEPTION(DataFormatError, rs.update());
        QCOMPARE(GetScalar("select count(*) from zd_yyz").toInt(), 1);
    }
}

void tst_foundation::identityKeyComesBackOnInsert()
{
    Recordset rs;
    rs.setTable("czrz");
    rs.setQuery("select * from czrz where 1=2");
    rs.requery();
    rs.addNew();
    rs.setValue("操作内容", "x");
    rs.update();
    QVERIFY(rs.value("序号").toInt() > 0);
    rs.setValue("操作内容", "y");
    rs.update();
    QCOMPARE(GetScalar("select 操作内容 from czrz").toString(), QString("y"));
    QCOMPARE(GetScalar("select count(*) from czrz").toInt(), 1);
}

void tst_foundation::deleteFollowsTheLockingMode()
{
    insertRow("czy", {"名称", "角色"}, {"a", "c"});
    insertRow("czy", {"名称", "角色"}, {"b", "c"});
    Recordset opt;
    opt.setTable("czy");
    opt.setQuery("select * from czy order by 名称");
    opt.requery();
    opt.deleteCurrent();
    QCOMPARE(GetScalar("select count(*) from czy").toInt(), 1);
    Recordset batch;
    batch.setLocking(Recordset::Locking::BatchOptimistic);
    batch.setTable("czy");
    batch.setQuery("select * from czy");
    batch.requery();
    batch.deleteCurrent();
    QCOMPARE(GetScalar("select count(*) from czy").toInt(), 1);
    batch.updateBatch();
    QCOMPARE(GetScalar("select count(*) from czy").toInt(), 0);
}

// A record set writes a row only while it holds what the set read: any
// column read that another workstation changed meanwhile (a null filled, a
// text emptied, the last millionth) refuses the save; the record is read
// again, shows the other's change, and a save typed over it goes through.
// What the other workstation leaves as it was read, or already as this save
// writes it, loses nothing and is written.
void tst_foundation::recordsetWritesOnlyWhatItRead_data()
{
    QTest::addColumn<QStringList>("elsewhere"); // run on another connection between read and save
    QTest::addColumn<bool>("batch");
    QTest::addColumn<bool>("deleting");         // this save deletes the row instead of setting 1KV to 0.6
    QTest::addColumn<QString>("told");          // empty: written
    QTest::addColumn<QString>("priceAfter");    // 1KV of the row afterwards; empty: no row
    const QString price = "update zd_dj set \"1KV\" = %1 where 电价号 = '21'";
    const QString kind = "update zd_dj set 电价类别 = '%1' where 电价号 = '21'";
    const QString gone = "delete from zd_dj where 电价号 = '21'";
    QTest::newRow("nothing meanwhile") << QStringList() << false << false << "" << "0.6";
    QTest::newRow("nothing meanwhile, batch") << QStringList() << true << false << "" << "0.6";
    QTest::newRow("the same column") << QStringList{price.arg(550000)} << false << false << kChangedElsewhere << "0.55";
    QTest::newRow("another column") << QStringList{kind.arg("商业")} << true << false << kChangedElsewhere << "0.5";
    QTest::newRow("a null filled") << QStringList{"update zd_dj set \"10KV\" = 300000 where 电价号 = '21'"} << false
                                   << false << kChangedElsewhere << "0.5";
    QTest::newRow("a text emptied") << QStringList{kind.arg("")} << true << false << kChangedElsewhere << "0.5";
    QTest::newRow("one millionth") << QStringList{price.arg(500001)} << false << false << kChangedElsewhere << "0.500001";
    QTest::newRow("changed and back") << QStringList{price.arg(550000), kind.arg("商业"), price.arg(500000), kind.arg("居民")}
                                      << true << false << "" << "0.6";
    QTest::newRow("already what this save writes") << QStringList{price.arg(600000)} << false << false << "" << "0.6";
    QTest::newRow("deleted") << QStringList{gone} << true << false << kDeletedElsewhere << "";
    QTest::newRow("delete, nothing meanwhile") << QStringList() << false << true << "" << "";
    QTest::newRow("delete of a changed row") << QStringList{price.arg(550000)} << false << true << kChangedElsewhere << "0.55";
    QTest::newRow("delete of a changed row, batch") << QStringList{kind.arg("商业")} << true << true << kChangedElsewhere << "0.5";
    QTest::newRow("delete of a deleted row") << QStringList{gone} << true << true << kDeletedElsewhere << "";
}

void tst_foundation::recordsetWritesOnlyWhatItRead()
{
    QFETCH(QStringList, elsewhere);
    QFETCH(bool, batch);
    QFETCH(bool, deleting);
    QFETCH(QString, told);
    QFETCH(QString, priceAfter);
    insertRow("zd_dj", {"电价号", "电价类别", "1KV"}, {"21", "居民", "0.5"});
    insertRow("zd_dj", {"电价号", "电价类别", "1KV"}, {"22", "非居民", "0.7"});
    const auto priceNow = [] {
        const auto r = Sql::row(Sql::db(), "select \"1KV\" from zd_dj where 电价号 = '21'");
        return r ? Decimal::fromStored(r->value(0)).toString() : QString();
    };
    Recordset rs;
    if (batch) rs.setLocking(Recordset::Locking::BatchOptimistic);
    rs.setTable("zd_dj");
    rs.setQuery("select * from zd_dj order by 电价号");
    rs.requery();
    // The edit waits for the save (a batch, or the record left); an
    // optimistic delete is its own save.
    if (!deleting) rs.setValue("1KV", "0.6");
    else if (batch) rs.deleteCurrent();
    {
        OtherWorkstation other;
        for (const QString& statement : elsewhere) Sql::exec(other.db(), statement);
    }
    QString refusal;
    try {
        if (batch) rs.updateBatch();
        else if (deleting) rs.deleteCurrent();
        else rs.moveNext();
    } catch (const StaleData& e) {
        refusal = e.message();
    }
    QCOMPARE(refusal, told);
    QCOMPARE(priceNow(), priceAfter);
    QCOMPARE(GetScalar("select 电价类别 from zd_dj where 电价号 = '22'").toString(), QString("非居民"));
    if (told.isEmpty()) {
        QVERIFY(!rs.hasPendingChanges());
        return;
    }
    // Refused: the record shows the row as it now stands, or is gone.
    QVERIFY(!rs.hasPendingChanges());
    int at = -1;
    for (int r = 0; r < rs.recordCount(); ++r)
        if (rs.textAt(r, rs.fieldIndex("电价号")) == "21") at = r;
    QCOMPARE(rs.recordCount(), priceAfter.isEmpty() ? 1 : 2);
    if (priceAfter.isEmpty()) {
        QCOMPARE(at, -1);
        return;
    }
    QVERIFY(at >= 0);
    QCOMPARE(rs.textAt(at, rs.fieldIndex("1KV")), priceAfter);
    // Typed again over it, the save goes through.
    rs.move(at);
    rs.setValue("1KV", "0.65");
    rs.updateBatch();
    rs.update();
    QCOMPARE(priceNow(), QString("0.65"));
}

// What a record set wrote is what its next save compares with: the
// defaults an insert left to the database and a key it gave, and the
// values an update stored.
void tst_foundation::recordsetComparesWithWhatItWrote()
{
    Recordset rs;
    rs.setTable("czy");
    rs.setQuery("select * from czy where 1=2");
    rs.requery();
    rs.addNew();
    rs.setValue("名称", "甲"); // 密码 and 角色 left to their defaults
    rs.update();
    QCOMPARE(rs.value("角色").toString(), QString("c"));
    rs.setValue("角色", "s");
    rs.update();
    rs.setValue("名称", "乙");
    rs.update();
    QCOMPARE(GetScalar("select 名称 || 角色 from czy").toString(), QString("乙s"));
    rs.deleteCurrent();
    QCOMPARE(GetScalar("select count(*) from czy").toInt(), 0);
}

void tst_foundation::numbersStayExactThroughTheDatabase()
{
    Sql::exec("update xtcs set 值=? where 编号='01'", {Decimal::parse(u"1234567.89")->toVariant()});
    Sql::exec("update xtcs set 值=? where 编号='02'", {Decimal::parse(u"0.01")->toVariant()});
    const Decimal sum = Decimal::fromStored(GetScalar("select sum(值) from xtcs where 编号 in ('01','02')"));
    QCOMPARE(sum.toString(), QString("1234567.9"));
    Recordset rs;
    rs.setTable("xtcs");
    rs.setQuery("select 值 from xtcs where 编号='01'");
    rs.requery();
    QCOMPARE(rs.value(0).toString(), QString("1234567.89"));
}

void tst_foundation::recordsetWithoutTableIsReadOnly()
{
    insertRow("czy", {"名称", "角色"}, {"a", "c"});
    Recordset rs;
    rs.setQuery("select * from czy"); // names a table, but none is set
    rs.requery();
    QVERIFY(rs.isReadOnly());
    QCOMPARE(rs.value("名称").toString(), QString("a"));
    QVERIFY_THROWS_EXCEPTION(DbError, rs.setValue("角色", "g"));
    QVERIFY_THROWS_EXCEPTION(DbError, rs.addNew());
    QVERIFY_THROWS_EXCEPTION(DbError, rs.deleteCurrent());
    QCOMPARE(GetScalar("select 角色 from czy").toString(), QString("c"));
    QCOMPARE(GetScalar("select count(*) from czy").toInt(), 1);
    Recordset unknown;
    unknown.setTable("nosuchtable");
    unknown.setQuery("select * from czy");
    QVERIFY_THROWS_EXCEPTION(DbError, unknown.requery());

    // A query the database refuses leaves the set read before as it was,
    // and the same query read again after a change finds the change.
    rs.setQuery("select 名称, nosuchcolumn from czy where 角色 = ?", {"c"});
    QVERIFY_THROWS_EXCEPTION(DbError, rs.requery());
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs.value("名称").toString(), QString("a"));
    rs.setQuery("select * from czy where 角色 = ?", {"c"});
    rs.requery();
    QCOMPARE(rs.recordCount(), 1);
    insertRow("czy", {"名称", "角色"}, {"b", "c"});
    rs.requery();
    QCOMPARE(rs.recordCount(), 2);
}

// A batch's rows sent as one list (arrays on PostgreSQL, a VALUES list on
// SQLite) come back as they went: texts with the array's own marks in them,
// empty and null texts, Chinese, amounts and nulls; a delete by a key list
// takes exactly the rows listed; rows read by name give every column and
// nothing for one not selected.
void tst_foundation::batchRowsGoThroughWhole()
{
    QSqlDatabase db = Sql::db();
    Sql::exec(db, "create table test_batch (k text, v text, n bigint)");
    const QStringList texts{"plain", "a\"quoted\" one", "back\\slash", "{braces},comma", "", "中文 名称", "NULL", " spaced "};
    QList<QVariantList> rows;
    for (int i = 0; i < texts.size(); ++i)
        rows << QVariantList{QStringLiteral("k%1").arg(i), texts[i], i % 3 == 0 ? QVariant() : Decimal(-i * 1000 - 7).toVariant()};
    rows << QVariantList{QStringLiteral("knull"), QVariant(QMetaType::fromType<QString>()), Decimal(0).toVariant()};
    Dialect::eachRowOf(db, "insert into test_batch (k, v, n) select column1, column2, column3 from %1", {}, "TTN", rows);

    Sql::RowRecords read;
    QHash<QString, std::pair<QString, QVariant>> back;
    int seen = 0;
    Sql::each(db, "select k, v, n from test_batch", {}, [&](const QSqlQuery& q) {
        const Sql::RowRecords& r = read.at(q);
        // The names are asked in another order, or some of them not at all,
        // from one row to the next: each still gives its own column.
        QVariant k, v, n;
        if (seen % 3 == 1) {
            n = r.value(u"n");
            k = r.value(u"k");
            v = r.value(u"v");
        } else {
            k = r.value(u"k");
            if (seen % 3 == 0) QVERIFY(!r.value(u"不存在").isValid());
            v = r.value(u"v");
            n = r.value(u"n");
        }
        ++seen;
        back.insert(k.toString(), {v.toString(), n});
        QVERIFY(!r.has(u"不存在") && r.has(u"v"));
    });
    QCOMPARE(back.size(), rows.size());
    for (int i = 0; i < texts.size(); ++i) {
        const auto got = back.value(QStringLiteral("k%1").arg(i));
        QCOMPARE(got.first, texts[i]);
        if (i % 3 == 0) QVERIFY(got.second.isNull());
        else QCOMPARE(Decimal::fromStored(got.second), Decimal(-i * 1000 - 7));
    }
    QCOMPARE(back.value("knull").first, QString()); // a null text goes as empty text

    Dialect::deleteRowsOf(db, "test_batch", {"k", "v"},
                          {{"k1", texts[1]}, {"k3", texts[3]}, {"k5", "not its text"}, {"absent", "plain"}});
    QCOMPARE(GetScalar("select count(*) from test_batch").toInt(), int(rows.size()) - 2);
    QCOMPARE(GetScalar("select count(*) from test_batch where k in ('k1', 'k3')").toInt(), 0);
    QCOMPARE(GetScalar("select count(*) from test_batch where k = 'k5'").toInt(), 1);
}

void tst_foundation::amountsSumExactlyOnBothEngines()
{
    using T = Schema::Type;
    Schema::Table bills{"test_bills", {{"序号", T::Identity}, {"户号", T::Text}, {"应收", T::Decimal}, {"实收", T::Decimal}}, {"序号"}};
    Schema::add(Schema::Part{"test", {bills}});
    Schema::create(Sql::db());
    // Installed rows are stored as millionths.
    QCOMPARE(GetScalar("select 值 from xtcs where 编号='01'").toLongLong(), 1000LL);
    {
        Transaction tx;
        const QVariant dime = Decimal::parse(u"0.10")->toVariant();
        for (int i = 0; i < 10000; ++i)
            Sql::exec("insert into test_bills (户号, 应收, 实收) values (?, ?, ?)", {"0001", dime, dime});
        // Another account: 0.10 + 0.20 billed, paid at once with 0.30.
        insertRow("test_bills", {"户号", "应收", "实收"}, {"0002", "0.1", 0});
        insertRow("test_bills", {"户号", "应收", "实收"}, {"0002", "0.2", "0.3"});
        tx.commit();
    }
    QCOMPARE(Decimal::fromStored(GetScalar("select sum(应收) from test_bills where 户号='0001'")).toFixed(2),
             QString("1000.00"));
    for (const char* account : {"0001", "0002"}) {
        const Decimal arrears = Decimal::fromStored(
            GetScalar("select sum(应收) - sum(实收) from test_bills where 户号=?", {QString(account)}));
        QCOMPARE(arrears.stored(), 0LL);
    }
    // SQL compares such sums exactly: both accounts are settled.
    QCOMPARE(GetScalar("select count(*) from (select 户号 from test_bills group by 户号 "
                       "having sum(应收) - sum(实收) = 0) s").toInt(), 2);
    // The record set reads and writes them in units.
    Recordset rs;
    rs.setTable("test_bills");
    rs.setQuery("select 户号, 应收, sum(实收) over () as 合计 from test_bills where 户号='0002' order by 序号");
    rs.setFieldType("合计", T::Decimal);
    rs.requery();
    QCOMPARE(rs.value("应收").toString(), QString("0.1"));
    QCOMPARE(rs.value("合计").toString(), QString("0.3"));
    QVERIFY(!rs.fieldWritable(rs.fieldIndex("合计")));
    QSqlQuery q = Sql::run("select 应收 from test_bills where 户号='0002' order by 序号");
    QVERIFY(q.next());
    QCOMPARE(Sql::decimal(q, 0), *Decimal::parse(u"0.1"));
}

void tst_foundation::olderDatabaseIsUpgradedOnce()
{
    QSqlDatabase db = Sql::db();
    QCOMPARE(Schema::version(db), Schema::currentVersion());
    // The tables as the program wrote them before versions were kept:
    // decimals in NUMERIC columns, fractions held as binary numbers.
    Schema::dropAll(db);
    Sql::exec("create table xtcs (\"编号\" TEXT NOT NULL, \"名称\" TEXT, \"值\" NUMERIC, PRIMARY KEY (\"编号\"))");
    Sql::exec("insert into xtcs values ('01', 'a', 0.001), ('02', 'b', 1234567.89), ('03', 'c', 30), ('04', 'd', NULL)");
    Sql::exec("create table gdbs (\"额定容量\" NUMERIC NOT NULL, \"月损耗\" NUMERIC, PRIMARY KEY (\"额定容量\"))");
    Sql::exec("insert into gdbs values (100, 180.5)");
    Sql::exec("create table zd_tq_byq (\"变压器编号\" TEXT NOT NULL, \"结余变损\" NUMERIC DEFAULT 0, PRIMARY KEY (\"变压器编号\"))");
    QCOMPARE(Schema::version(db), 0);

    Schema::create(db);
    Schema::create(db); // the next start converts nothing again
    QCOMPARE(Schema::version(db), Schema::currentVersion());
    auto stored = [](const char* code) {
        return Decimal::fromStored(GetScalar("select 值 from xtcs where 编号=?", {QString(code)}));
    };
    QCOMPARE(stored("01"), *Decimal::parse(u"0.001"));
    QCOMPARE(stored("02"), *Decimal::parse(u"1234567.89"));
    QCOMPARE(stored("03"), Decimal(30));
    QCOMPARE(GetScalar("select count(*) from xtcs where 编号='04' and 值 is null").toInt(), 1);
    QCOMPARE(GetScalar("select count(*) from xtcs where 值 = 1000").toInt(), 1); // an exact whole number
    QCOMPARE(Decimal::fromStored(GetScalar("select sum(值) from xtcs where 编号 in ('01','02')")).toString(),
             QString("1234567.891"));
    QCOMPARE(GetScalar("select count(*) from xtcs").toInt(), 4); // existing rows kept, none installed
    QCOMPARE(Decimal::fromStored(GetScalar("select 月损耗 from gdbs where 额定容量=?", {Decimal(100).toVariant()})),
             *Decimal::parse(u"180.5"));
    // Missing tables, columns and indexes are created; the default follows.
    QVERIFY(Dialect::tableExists(db, "czy"));
    QVERIFY(Dialect::tableColumns(db, "zd_tq_byq").contains("线路编号"));
    QVERIFY(Dialect::indexNames(db, "zd_tq_byq").contains("ix_zd_tq_byq_line"));
    Sql::exec("insert into zd_tq_byq (变压器编号) values ('01001')");
    QCOMPARE(GetScalar("select 结余变损 from zd_tq_byq").toLongLong(), 0LL);
    if (Dialect::isPostgres(db)) QCOMPARE(Dialect::columnType(db, "xtcs", "值"), QString("bigint"));

    // A rights row a later version installs reaches a database of version 1;
    // the flags the office set on the other rows stay.
    Sql::exec("delete from czyqx where 菜单标题=?", {QString("修改上期抄见")});
    Sql::exec("update czyqx set 收费员=0");
    Sql::exec("update schema_version set version = 1");
    Schema::create(db);
    QCOMPARE(GetScalar("select 管理员 from czyqx where 菜单标题=?", {QString("修改上期抄见")}).toInt(), 1);
    QCOMPARE(GetScalar("select count(*) from czyqx where 收费员<>0").toInt(), 0);
    QCOMPARE(Schema::version(db), Schema::currentVersion());

    // A database written by a newer program is refused and left as it is.
    Sql::exec("update schema_version set version = ?", {Schema::currentVersion() + 1});
    QVERIFY_THROWS_EXCEPTION(DbError, Schema::create(db));
    QCOMPARE(Schema::version(db), Schema::currentVersion() + 1);
}

// Columns other programs and reports read by position: the receipt counter
// is the third column of pjbh, the level follows the 18 shown columns of
// tj_dldf; every bill-line table carries 电价a. A database of version 2 is
// brought there with its values kept.
// A database of version 5: its operators, keyed by name, get numbers in name
// order and keep their names unique; its log rows all count as acts kept.
void tst_foundation::operatorsAndLogOfAnOlderDatabase()
{
    QSqlDatabase db = Sql::db();
    Sql::exec("drop table czy");
    Sql::exec("create table czy (\"名称\" TEXT NOT NULL, \"密码\" TEXT DEFAULT '', \"角色\" TEXT DEFAULT 'c', "
              "PRIMARY KEY (\"名称\"))");
    Sql::exec("create index ix_czy_role on czy (\"角色\")");
    Sql::exec("insert into czy values ('甲', 'h1', 'g'), ('乙', 'h2', 'c')");
    Sql::exec("drop table czrz");
    Sql::exec("create table czrz (" + Dialect::identityColumn(db, "\"序号\"")
              + ", \"工作站名\" TEXT, \"操作员名\" TEXT, \"访问时间\" TEXT, \"操作内容\" TEXT)");
    Sql::exec("insert into czrz (工作站名, 操作员名, 访问时间, 操作内容) values ('ws', '甲', '2024-01-01 08:00:00', '授权')");
    Sql::exec("update schema_version set version = 5");
    Schema::create(db);
    Schema::create(db); // once only
    QCOMPARE(Sql::rows(db, "select 名称, 密码, 角色 from czy order by 编号"),
             (QList<QVariantList>{{"乙", "h2", "c"}, {"甲", "h1", "g"}}));
    const qint64 before = GetScalar("select max(编号) from czy").toLongLong();
    insertRow("czy", {"名称"}, {"丙"});
    QVERIFY(GetScalar("select 编号 from czy where 名称='丙'").toLongLong() > before);
    QVERIFY_THROWS_EXCEPTION(DbError, insertRow("czy", {"名称"}, {"甲"}));
    QVERIFY(Dialect::indexNames(db, "czy").contains("ix_czy_role"));
    QCOMPARE(GetScalar("select 打开窗口 from czrz").toInt(), 0);
    OperationLog::windowOpened(db, "ws", "甲", QDateTime(QDate(2024, 1, 2), QTime(8, 0)), "窗口");
    QCOMPARE(GetScalar("select count(*) from czrz").toInt(), 2);
}

void tst_foundation::positionalColumnsStandWhereTheyAreRead()
{
    QSqlDatabase db = Sql::db();
    QCOMPARE(Dialect::tableColumns(db, "pjbh").value(2), QString("预交费编号"));
    QCOMPARE(Dialect::tableColumns(db, "tj_dldf").value(18), QString("电压等级"));
    QVERIFY(Dialect::tableColumns(db, "yh_dbfp").contains("电价a"));
    QCOMPARE(Dialect::tableColumns(db, "yh_zffp"), Dialect::tableColumns(db, "yh_dbfp"));

    Sql::exec("drop table pjbh");
    Sql::exec("create table pjbh (\"发票编号\" INTEGER, \"预交费编号\" INTEGER, \"贴费编号\" INTEGER)");
    Sql::exec("insert into pjbh values (41, 52, 63)");
    Sql::exec("drop table tj_dldf");
    Sql::exec("create table tj_dldf (\"日期\" TEXT, \"线路名称\" TEXT, \"序号\" INTEGER, \"电压等级\" TEXT)");
    Sql::exec("insert into tj_dldf values ('本月', '一线', 1, '10KV')");
    // A history year written before 电价a: the first item's price stands in.
    Sql::exec("create table dbfp2003 (\"电表编号\" TEXT, \"单价1\" BIGINT, \"发票编号\" TEXT)");
    Sql::exec("insert into dbfp2003 values ('01001000101', ?, '7')", {Decimal(2).toVariant()});
    Sql::exec("alter table yh_dbfp drop column 电价a");
    Sql::exec("update schema_version set version = 2");
    Schema::create(db);
    QCOMPARE(Dialect::tableColumns(db, "pjbh"), (QStringList{"发票编号", "贴费编号", "预交费编号"}));
    const QVariantList counters = Sql::rows(db, "select * from pjbh").value(0);
    QCOMPARE(counters.value(0).toInt(), 41);
    QCOMPARE(counters.value(1).toInt(), 63);
    QCOMPARE(counters.value(2).toInt(), 52);
    QCOMPARE(Dialect::tableColumns(db, "tj_dldf").value(18), QString("电压等级"));
    QCOMPARE(GetScalar("select 电压等级 from tj_dldf").toString(), QString("10KV"));
    QCOMPARE(Decimal::fromStored(GetScalar("select 电价a from dbfp2003")), Decimal(2));
    QVERIFY(Dialect::indexNames(db, "dbfp2003").contains("ix_dbfp2003_invoice"));
    QVERIFY(Dialect::tableColumns(db, "yh_dbfp").contains("电价a"));
    Sql::exec("drop table dbfp2003");
}

void tst_foundation::indexesExistOnBothEngines()
{
    QSqlDatabase db = Sql::db();
    QCOMPARE(Dialect::indexNames(db, "xtcs"), QStringList{"ix_xtcs_name"});
    QCOMPARE(Dialect::indexNames(db, "zd_bsb"), (QStringList{"ix_zd_bsb_capacity", "ix_zd_bsb_model"}));
    int declared = 0;
    for (const Schema::Table* t : Schema::tables())
        for (const Schema::Index& ix : t->indexes) {
            QVERIFY2(Dialect::indexNames(db, t->name).contains(ix.name), qPrintable(ix.name));
            ++declared;
        }
    QVERIFY(declared >= 6);
    // A lost index comes back at the next start.
    Sql::exec("drop index ix_xtcs_name");
    QVERIFY(Dialect::indexNames(db, "xtcs").isEmpty());
    Schema::create(db);
    QCOMPARE(Dialect::indexNames(db, "xtcs"), QStringList{"ix_xtcs_name"});
}

// The month's tables are written with room on each page for their rows'
// new versions (PostgreSQL), and the reading rows have no index on their
// state; a database of version 4 is brought there, one of version 6 (the
// reading rows' pages then 70 % full) and one of version 7 (the meters'
// pages 80 % full) too.
void tst_foundation::monthTablesKeepRoomForUpdates()
{
    QSqlDatabase db = Sql::db();
    const auto fill = [&](const QString& table) {
        return GetScalar("select coalesce(array_to_string(reloptions, ','), '') from pg_class where oid = to_regclass(?)", {table})
            .toString();
    };
    const auto check = [&] {
        QVERIFY(!Dialect::indexNames(db, "yh_dbdf").contains("ix_yh_dbdf_state"));
        if (!Dialect::isPostgres(db)) return;
        QCOMPARE(fill("yh_dbdf"), QString("fillfactor=50"));
        QCOMPARE(fill("yh_dbfp"), QString("fillfactor=80"));
        QCOMPARE(fill("yh_jbxx_db"), QString("fillfactor=50"));
        QCOMPARE(fill("yh_jbxx_yh"), QString()); // the rest as the engine writes them
    };
    // A database of `version`, its tables as `asThen` leaves them on
    // PostgreSQL, brought up to date.
    const auto upgradeFrom = [&](int version, const QStringList& asThen) {
        if (Dialect::isPostgres(db))
            for (const QString& statement : asThen) Sql::exec(statement);
        Sql::exec(QStringLiteral("update schema_version set version = %1").arg(version));
        Schema::create(db);
        check();
        QCOMPARE(Schema::version(db), Schema::currentVersion());
    };
    check();
    Sql::exec("create index ix_yh_dbdf_state on yh_dbdf (抄算标志)");
    upgradeFrom(4, {"alter table yh_dbdf reset (fillfactor)", "alter table yh_dbfp reset (fillfactor)",
                    "alter table yh_jbxx_db reset (fillfactor)"});
    upgradeFrom(6, {"alter table yh_dbdf set (fillfactor = 70)"});
    upgradeFrom(7, {"alter table yh_jbxx_db set (fillfactor = 80)"});
}

// Fresh figures for a batch: a table whose analysis lock another session
// holds (the server's autovacuum, here a workstation) is passed over at
// once, the others analysed; once the lock is let go it is analysed again.
void tst_foundation::statisticsPassOverATableAnotherHolds()
{
    QSqlDatabase db = Sql::db();
    if (!Dialect::isPostgres(db)) {
        Dialect::refreshStatistics(db, {"yh_dbdf", "yh_dbfp"}); // SQLite plans without them: nothing to do
        return;
    }
    const auto analysed = [](const QString& table) {
        Sql::exec("select pg_stat_clear_snapshot()");
        return GetScalar("select coalesce(analyze_count, 0) from pg_stat_user_tables where relid = to_regclass(?)", {table})
            .toLongLong();
    };
    const qint64 readings = analysed("yh_dbdf"), lines = analysed("yh_dbfp");
    {
        OtherWorkstation other;
        Transaction holding(other.db());
        Sql::exec(other.db(), "lock table yh_dbdf in share update exclusive mode");
        Dialect::refreshStatistics(db, {"yh_dbdf", "yh_dbfp"});
        QCOMPARE(analysed("yh_dbdf"), readings);
        QCOMPARE(analysed("yh_dbfp"), lines + 1);
        holding.rollback();
    }
    Dialect::refreshStatistics(db, {"yh_dbdf"});
    QCOMPARE(analysed("yh_dbdf"), readings + 1);
}

// Between two transactions of a month batch on SQLite, a connection waiting
// for the file's write lock gets in, another program's as well as another
// thread's of this one: the batch's next transaction comes after its row,
// and no mark is left once it is in.
void tst_foundation::batchLetsAWaitingWriterIn_data()
{
    QTest::addColumn<bool>("otherProgram");
    QTest::newRow("another program") << true;
    QTest::newRow("another thread of this program") << false;
}

void tst_foundation::batchLetsAWaitingWriterIn()
{
    QFETCH(bool, otherProgram);
    if (m_db->isPostgres()) QSKIP("on PostgreSQL row locks let other writes through: nobody waits for a file");
    QSqlDatabase db = Sql::db();
    Sql::exec(db, "create table other_writes (k integer)");
    const auto write = [](QSqlDatabase on, int k) { Sql::exec(on, "insert into other_writes (k) values (?)", {k}); };
    QCOMPARE(Db::writersWaitOnFile(db), std::optional<bool>(false));
    QProcess program;
    std::optional<WorkstationThread> thread;
    {
        Transaction batch(db);
        write(db, 0);
        bool waits = false;
        if (otherProgram) {
            program.start(QStringLiteral(OTHER_PROGRAM), {db.databaseName(), QStringLiteral("other_writes")});
            QVERIFY(program.waitForStarted());
            // Until its wait has marked the file (a bound on the polls only).
            for (int poll = 0; poll < 600000 && !waits && program.state() != QProcess::NotRunning; ++poll) {
                waits = Db::writersWaitOnFile(db).value_or(false);
                if (!waits) QThread::usleep(500);
            }
        } else {
            thread.emplace(*m_db, [&](QSqlDatabase other) {
                Transaction t(other);
                write(other, 1);
                t.commit();
            });
            waits = thread->untilWaitingOrDone() && !thread->isDone();
            QVERIFY(Db::writersWaitOnFile(db).value_or(false));
        }
        QVERIFY(waits);
        batch.commit();
    }
    Dialect::letWaitingWritersIn(db);
    {
        Transaction next(db);
        write(db, 2);
        next.commit();
    }
    if (otherProgram) {
        QVERIFY(program.waitForFinished(-1));
        QCOMPARE(program.readAllStandardError(), QByteArray());
        QCOMPARE(program.exitCode(), 0);
    } else {
        QCOMPARE(thread->finish(), QString());
    }
    QStringList order;
    for (const QVariantList& r : Sql::rows(db, "select k from other_writes order by rowid")) order << r.value(0).toString();
    QCOMPARE(order.join(u','), QString("0,1,2"));
    // The wait's mark went with its transaction.
    QCOMPARE(Db::writersWaitOnFile(db), std::optional<bool>(false));
}

void tst_foundation::firstAdministratorIsCreatedOnce()
{
    // Workstation A is creating the administrator and has not committed yet;
    // workstation B starts at the same moment and must wait, then refuse.
    std::optional<Transaction> a;
    a.emplace(Sql::db());
    QVERIFY(Operators::createFirstAdministrator(Sql::db(), "甲", Password::hash("a")));
    std::atomic<int> bResult{-1};
    int bWhenACommits = -2;
    const QString bError = whileOtherWorkstationWaits(
        *m_db, [&](QSqlDatabase b) { bResult = Operators::createFirstAdministrator(b, "乙", Password::hash("b")) ? 1 : 0; },
        [&] {
            bWhenACommits = bResult; // B waits for A's lock: not done yet
            a->commit();
            a.reset();
        });
    QCOMPARE(bWhenACommits, -1);
    QCOMPARE(bError, QString());
    QCOMPARE(bResult.load(), 0);
    QCOMPARE(GetScalar("select count(*) from czy").toInt(), 1);
    QCOMPARE(GetScalar("select 名称 from czy").toString(), QString("甲"));
    QCOMPARE(GetScalar("select 角色 from czy").toString(), QString("g"));
    // On the log, as the new administrator's own act; the refused one wrote nothing.
    QCOMPARE(Sql::rows(Sql::db(), "select 操作员名, 操作内容, 打开窗口 from czrz"),
             (QList<QVariantList>{{"甲", "创建第一个管理员 甲", 0}}));
    QVERIFY(!Operators::createFirstAdministrator(Sql::db(), "丙", Password::hash("c")));
    QCOMPARE(GetScalar("select count(*) from czrz").toInt(), 1);
}

namespace {
void officeAt(const QString& period)
{
    insertRow(QStringLiteral("zd_gds"), {QStringLiteral("供电所编号"), QStringLiteral("营业期")},
              {QStringLiteral("01"), period});
}
}

void tst_foundation::periodGuardRefusesAnotherPeriod()
{
    officeAt(QStringLiteral("202403"));
    QSqlDatabase db = m_db->db();
    {
        Transaction tx(db);
        QCOMPARE(PeriodGuard::hold(db, Period(2024, 3)), Period(2024, 3));
        tx.commit();
    }
    Transaction tx(db);
    try {
        PeriodGuard::hold(db, Period(2024, 2));
        QFAIL("a write for another period went through");
    } catch (const PeriodChanged& e) {
        QCOMPARE(e.message(), QStringLiteral("营业期已经改变，请关闭窗口后重新打开！"));
    }
}

// The guard's Period form holds as its text form does: the period it was
// given, any period for none, PeriodChanged for another (nothing held).
void tst_foundation::periodGuardTakesAPeriod_data()
{
    QTest::addColumn<Period>("expected");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the office's") << Period(2024, 3) << false;
    QTest::newRow("any") << Period() << false;
    QTest::newRow("the month before") << Period(2024, 2) << true;
    QTest::newRow("the month after") << Period(2024, 4) << true;
}

void tst_foundation::periodGuardTakesAPeriod()
{
    QFETCH(Period, expected);
    QFETCH(bool, refused);
    officeAt(QStringLiteral("202403"));
    QSqlDatabase db = m_db->db();
    Transaction tx(db);
    try {
        QCOMPARE(PeriodGuard::hold(db, expected), Period(2024, 3));
        QVERIFY(!refused);
    } catch (const PeriodChanged&) {
        QVERIFY(refused);
    }
    QCOMPARE(PeriodGuard::current(db).text(), QStringLiteral("202403"));
}

// The office's stored text as the guard reads it, whichever way it is
// asked: none (or no office row) is 1900年01月, a text that is no period
// holds for a write that takes any period and for no other.
void tst_foundation::periodGuardReadsTheStoredText_data()
{
    QTest::addColumn<bool>("office");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<Period>("read");
    QTest::newRow("no office row") << false << QString() << Period(1900, 1);
    QTest::newRow("no period stored") << true << QString("") << Period(1900, 1);
    QTest::newRow("a period") << true << QString("202403") << Period(2024, 3);
    QTest::newRow("not a period") << true << QString("2024x3") << Period();
}

void tst_foundation::periodGuardReadsTheStoredText()
{
    QFETCH(bool, office);
    QFETCH(QString, stored);
    QFETCH(Period, read);
    if (office) officeAt(stored);
    QSqlDatabase db = m_db->db();
    QCOMPARE(PeriodGuard::current(db), read);
    {
        Transaction tx(db);
        QCOMPARE(PeriodGuard::holdExclusive(db), read);
    }
    Transaction tx(db);
    QCOMPARE(PeriodGuard::hold(db, Period()), read);
    if (read.isValid()) QCOMPARE(PeriodGuard::hold(db, read), read);
    QVERIFY_THROWS_EXCEPTION(PeriodChanged, PeriodGuard::hold(db, Period(2024, 2)));
    // A write whose first read carries the period checks the same text.
    const QVariant carried = office ? QVariant(stored) : QVariant();
    PeriodGuard::check(carried, read);
    PeriodGuard::check(carried, Period());
    QVERIFY_THROWS_EXCEPTION(PeriodChanged, PeriodGuard::check(carried, Period(2024, 2)));
}

// A window's period follows the office's when the month was closed
// elsewhere: the session is loaded again; a standing period changes nothing.
void tst_foundation::sessionFollowsAMovedPeriod()
{
    officeAt(QStringLiteral("202403"));
    Session s;
    reloadSupplyOffice(m_db->db(), s);
    QCOMPARE(s.period(), Period(2024, 3));
    QVERIFY(!followBusinessPeriod(m_db->db(), Period(2024, 3), s));
    Sql::exec(m_db->db(), QStringLiteral("update zd_gds set 营业期 = ?"), {QStringLiteral("202404")});
    QCOMPARE(s.period(), Period(2024, 3));
    QCOMPARE(followBusinessPeriod(m_db->db(), Period(2024, 3), s), std::optional<Period>(Period(2024, 4)));
    QCOMPARE(s.period(), Period(2024, 4));
    QCOMPARE(s.period().text(), QStringLiteral("202404"));
}

namespace {
// A transaction's BEGIN sent at once, or with its first statement; the
// guard's first step the hold, or (lockOnly) the lock alone, the period
// then read with the write.
void beginModes()
{
    QTest::addColumn<Transaction::Begin>("begin");
    QTest::addColumn<bool>("lockOnly");
    QTest::newRow("begun at once") << Transaction::Begin::Now << false;
    QTest::newRow("begun with the hold") << Transaction::Begin::WithNextStatement << false;
    QTest::newRow("begun with the lock alone") << Transaction::Begin::WithNextStatement << true;
}

// A write's first step for March: the hold, or the lock alone and the
// period read after it, as a typed reading's save takes it.
void holdForMarch(QSqlDatabase db, bool lockOnly)
{
    if (!lockOnly) {
        PeriodGuard::hold(db, Period(2024, 3));
        return;
    }
    PeriodGuard::takeShared(db);
    PeriodGuard::check(Sql::rows(db, QStringLiteral("select ") + PeriodGuard::periodColumn()).value(0).value(0),
                       Period(2024, 3));
}
}

void tst_foundation::guardedWriteWaitsForTheMonthCloseAndIsRefused_data() { beginModes(); }

// A write of the month started while another workstation closes the month
// waits for the close and is then refused: it never lands in either period.
void tst_foundation::guardedWriteWaitsForTheMonthCloseAndIsRefused()
{
    QFETCH(Transaction::Begin, begin);
    QFETCH(bool, lockOnly);
    officeAt(QStringLiteral("202403"));
    QSqlDatabase db = m_db->db();
    Transaction close(db, begin);
    PeriodGuard::holdExclusive(db);
    Sql::exec(db, QStringLiteral("update zd_gds set 营业期 = ?"), {QStringLiteral("202404")});
    bool wrote = false;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            Transaction tx(odb, begin);
            holdForMarch(odb, lockOnly);
            wrote = true;
            tx.commit();
        },
        [&] { close.commit(); });
    QCOMPARE(failure, PeriodGuard::changedSentence());
    QVERIFY(!wrote);
}

void tst_foundation::monthCloseWaitsForGuardedWrites_data() { beginModes(); }

// The close waits for a write of the month under way, so the write lands in
// the month it was made for.
void tst_foundation::monthCloseWaitsForGuardedWrites()
{
    QFETCH(Transaction::Begin, begin);
    QFETCH(bool, lockOnly);
    officeAt(QStringLiteral("202403"));
    QSqlDatabase db = m_db->db();
    Transaction write(db, begin);
    holdForMarch(db, lockOnly);
    QString seen;
    const QString failure = whileOtherWorkstationWaits(
        *m_db,
        [&](QSqlDatabase odb) {
            Transaction tx(odb, begin);
            seen = PeriodGuard::holdExclusive(odb).text();
            Sql::exec(odb, QStringLiteral("update zd_gds set 营业期 = ?"), {QStringLiteral("202404")});
            tx.commit();
        },
        [&] {
            QCOMPARE(PeriodGuard::current(db).text(), QStringLiteral("202403"));
            write.commit();
        });
    QCOMPARE(failure, QString());
    QCOMPARE(seen, QStringLiteral("202403"));
    QCOMPARE(PeriodGuard::current(db).text(), QStringLiteral("202404"));
}

void tst_foundation::beginWithTheFirstStatement_data()
{
    QTest::addColumn<bool>("heldFirst");
    QTest::addColumn<bool>("committed");
    QTest::newRow("hold first, taken back") << true << false;
    QTest::newRow("hold first, committed") << true << true;
    QTest::newRow("a write first, taken back") << false << false;
    QTest::newRow("a write first, committed") << false << true;
}

// A transaction whose BEGIN waits for its first statement is one all the
// same: what it wrote goes with its rollback or stays with its commit,
// whether the period's hold or another statement came first. One that sent
// nothing ends without a word, and the connection goes on.
void tst_foundation::beginWithTheFirstStatement()
{
    QFETCH(bool, heldFirst);
    QFETCH(bool, committed);
    officeAt(QStringLiteral("202403"));
    QSqlDatabase db = m_db->db();
    {
        Transaction tx(db, Transaction::Begin::WithNextStatement);
        if (heldFirst) QCOMPARE(PeriodGuard::hold(db, Period(2024, 3)), Period(2024, 3));
        insertRow(db, "czy", {"名称"}, {"写入"});
        // Inside: a savepoint's work taken back leaves the outer level's.
        {
            Transaction inner(db);
            insertRow(db, "czy", {"名称"}, {"内层"});
            inner.rollback();
        }
        if (!heldFirst) PeriodGuard::hold(db, Period(2024, 3));
        if (committed) tx.commit();
    }
    const auto names = [&] {
        QStringList n;
        for (const QVariantList& r : Sql::rows(db, "select 名称 from czy order by 名称")) n << r[0].toString();
        return n;
    };
    QCOMPARE(names(), committed ? QStringList{"写入"} : QStringList{});
    for (bool commit : {true, false}) {
        Transaction idle(db, Transaction::Begin::WithNextStatement);
        if (commit) idle.commit();
    }
    {
        Transaction refused(db, Transaction::Begin::WithNextStatement);
        QVERIFY_THROWS_EXCEPTION(PeriodChanged, PeriodGuard::hold(db, Period(2024, 2)));
    }
    Transaction after(db);
    insertRow(db, "czy", {"名称"}, {"之后"});
    after.commit();
    QCOMPARE(names(), committed ? (QStringList{"之后", "写入"}) : QStringList{"之后"});
}

void tst_foundation::execExpectRefusesWhenNoRowChanged()
{
    officeAt(QStringLiteral("202403"));
    QSqlDatabase db = m_db->db();
    Sql::execExpect(db, 1, QStringLiteral("update zd_gds set 负责人 = ? where 供电所编号 = ?"), {QStringLiteral("甲"), QStringLiteral("01")});
    QVERIFY_THROWS_EXCEPTION(StaleData, Sql::execExpect(db, 1, QStringLiteral("update zd_gds set 负责人 = ? where 供电所编号 = ?"),
                                                        {QStringLiteral("乙"), QStringLiteral("02")}));
}

namespace {
const QString kOpenRows = QStringLiteral("select n from t_open order by n");

void threeRows()
{
    Sql::exec(QStringLiteral("create table t_open (n integer)"));
    for (int n = 1; n <= 3; ++n) Sql::exec(QStringLiteral("insert into t_open (n) values (?)"), {n});
}

// The DbError the statement ends with, empty when it ran.
QString refusal(const std::function<void()>& statement)
{
    try {
        statement();
    } catch (const DbError& e) {
        return e.message();
    }
    return {};
}
}

// A lookup run while a query's rows are still being read would, on
// PostgreSQL, silently end that query: it is refused, naming both.
void tst_foundation::statementWhileRowsAreOpen_data()
{
    QTest::addColumn<int>("read"); // next() calls on the three rows; -1: the first, then Sql::close
    QTest::addColumn<bool>("refused");
    QTest::newRow("executed, none read") << 0 << true;
    QTest::newRow("first of three") << 1 << true;
    QTest::newRow("last row read, end not yet seen") << 3 << true;
    QTest::newRow("read to the end") << 4 << false;
    QTest::newRow("closed after the first") << -1 << false;
}

void tst_foundation::statementWhileRowsAreOpen()
{
    QFETCH(int, read);
    QFETCH(bool, refused);
    QVERIFY(Sql::openResultCheck());
    threeRows();
    QSqlQuery q = Sql::run(kOpenRows);
    for (int i = 0; i < read; ++i) q.next();
    if (read < 0) {
        QVERIFY(q.next());
        Sql::close(q);
    }
    const QString lookup = QStringLiteral("select count(*) from t_open where n > ?");
    const QString error = refusal([&] { Sql::row(m_db->db(), lookup, {0}); });
    QCOMPARE(!error.isEmpty(), refused);
    QCOMPARE(Sql::openResult(m_db->db()).isEmpty(), !refused);
    if (refused) {
        QVERIFY2(error.contains(kOpenRows) && error.contains(lookup), qPrintable(error));
        // Read to the end, the rows were all there and the lookup runs.
        while (q.next()) {}
        QCOMPARE(Sql::row(m_db->db(), lookup, {0}).value().value(0).toInt(), 3);
    }
}

void tst_foundation::everyStatementWaitsForOpenRows()
{
    threeRows();
    QSqlQuery q = Sql::run(kOpenRows);
    QVERIFY(q.next());
    const QList<std::function<void()>> statements{
        [] { Sql::exec(QStringLiteral("update t_open set n = n + ? where n = 1"), {10}); },
        [] { Sql::exec(QStringLiteral("update t_open set n = n + 10 where n = 1")); },
        [] { Sql::run(QStringLiteral("select n from t_open")); },
        [] { Sql::exists(QStringLiteral("select 1 from t_open where n = ?"), {2}); },
        [] { Sql::rows(Sql::db(), QStringLiteral("select n from t_open where n > ?"), {0}); },
        [] { Transaction tx; },
    };
    for (int i = 0; i < statements.size(); ++i)
        QVERIFY2(!refusal(statements[i]).isEmpty(), qPrintable(QString::number(i)));
    QCOMPARE(q.value(0).toInt(), 1);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 2); // nothing ran: the rows go on
    Sql::close(q);
    {
        Transaction tx;
        Sql::exec(QStringLiteral("update t_open set n = 100 where n = 1"));
        QSqlQuery inner = Sql::run(kOpenRows);
        QVERIFY(inner.next());
        QVERIFY(!refusal([&] { tx.commit(); }).isEmpty());
    }
    // The refused commit ended nothing: the transaction was taken back.
    QVERIFY(!Sql::exists(QStringLiteral("select 1 from t_open where n = 100")));
}

// Sql::row, exists, rows and exec keep their statements prepared; none of
// them leaves its connection busy, whatever part of its rows it took.
void tst_foundation::cachedStatementsLeaveNothingOpen()
{
    threeRows();
    QSqlDatabase db = m_db->db();
    QCOMPARE(Sql::row(db, QStringLiteral("select n from t_open where n > ? order by n"), {0}).value().value(0).toInt(), 1);
    QVERIFY(Sql::openResult(db).isEmpty());
    QVERIFY(Sql::exists(db, QStringLiteral("select n from t_open where n > ?"), {0}));
    QVERIFY(Sql::openResult(db).isEmpty());
    QCOMPARE(Sql::rows(db, QStringLiteral("select n from t_open where n > ?"), {1}).size(), 2);
    QCOMPARE(Sql::exec(db, QStringLiteral("update t_open set n = n where n > ?"), {1}), 2);
    QVERIFY(Sql::openResult(db).isEmpty());
}

// A worker thread's connection reaches the tables of the connection it was
// planned from (PostgreSQL: the same search path, not the server's
// default), writes beside it, and is gone when the worker ends.
void tst_foundation::sideConnectionSharesTheDatabase()
{
    threeRows();
    QSqlDatabase db = m_db->db();
    const Db::SideConnection::Plan plan = Db::SideConnection::planFor(db);
    QString name;
    int seen = -1;
    QString failure;
    std::thread worker([&] {
        try {
            Db::SideConnection own(plan);
            name = own.db().connectionName();
            seen = Sql::rows(own.db(), QStringLiteral("select n from t_open"), {}).size();
            Sql::exec(own.db(), QStringLiteral("insert into t_open (n) values (?)"), {4});
        } catch (const DbError& e) {
            failure = e.message();
        }
    });
    worker.join();
    QCOMPARE(failure, QString());
    QVERIFY(name != db.connectionName());
    QCOMPARE(seen, 3);
    QCOMPARE(Sql::rows(db, QStringLiteral("select n from t_open"), {}).size(), 4);
    QVERIFY(!QSqlDatabase::contains(name));
}

// A field named by its column's handle reads and takes the column's C++
// value: a Decimal exactly (the record set holds units, the table
// millionths), a flag, a number, a period; the name-based API sees the same.
void tst_foundation::recordsetReadsAndSetsByHandle()
{
    using schema::MenuRights;
    using schema::OperatorAccounts;
    using schema::Parameters;
    using schema::SupplyOffices;
    officeAt(QStringLiteral("202403"));
    Recordset rs;
    rs.setLocking(Recordset::Locking::BatchOptimistic);
    rs.setTable(Parameters::table());
    rs.setQuery(QStringLiteral("select * from xtcs where 编号 = '01'"));
    rs.requery();
    QCOMPARE(rs.get(Parameters::value), *Decimal::parse(QStringLiteral("0.001")));
    QCOMPARE(rs.get(Parameters::name), QStringLiteral("照明户滞纳金标准"));
    QCOMPARE(rs.fieldIndex(Parameters::value), rs.fieldIndex(QStringLiteral("值")));
    rs.set(Parameters::value, *Decimal::parse(QStringLiteral("0.000123")));
    QCOMPARE(rs.value(QStringLiteral("值")).toString(), QStringLiteral("0.000123"));
    rs.updateBatch();
    QCOMPARE(GetScalar(QStringLiteral("select 值 from xtcs where 编号 = '01'")).toLongLong(), 123);
    rs.set(Parameters::value, Decimal());
    rs.cancelBatch();
    QCOMPARE(rs.get(Parameters::value), *Decimal::parse(QStringLiteral("0.000123")));

    Recordset office;
    office.setTable(SupplyOffices::table());
    office.setQuery(QStringLiteral("select * from zd_gds"));
    office.requery();
    QCOMPARE(office.get(SupplyOffices::period), Period(2024, 3));
    QVERIFY(!office.maybe(SupplyOffices::capacity));
    office.set(SupplyOffices::period, Period(2024, 4));
    office.update();
    QCOMPARE(GetScalar(QStringLiteral("select 营业期 from zd_gds")).toString(), QStringLiteral("202404"));

    insertRow(QStringLiteral("czy"), {QStringLiteral("名称"), QStringLiteral("角色")}, {QStringLiteral("甲"), QStringLiteral("c")});
    Recordset ops;
    ops.setQuery(QStringLiteral("select * from czy"));
    ops.requery();
    QVERIFY(ops.get(OperatorAccounts::number) > 0);
    QCOMPARE(ops.get(OperatorAccounts::role), QStringLiteral("c"));

    Recordset rights;
    rights.setTable(MenuRights::table());
    rights.setQuery(QStringLiteral("select * from czyqx order by 菜单编号"));
    rights.requery();
    QVERIFY(rights.get(MenuRights::administrator));
    rights.set(MenuRights::administrator, false);
    QCOMPARE(rights.value(QStringLiteral("管理员")).toLongLong(), 0);
}

// Several record sets saved together: one refused write leaves every set's
// changes pending and none of them written.
void tst_foundation::savedTogetherOrNotAtAll()
{
    insertRow(QStringLiteral("czy"), {QStringLiteral("名称")}, {QStringLiteral("甲")});
    Recordset params, ops;
    for (Recordset* r : {&params, &ops}) r->setLocking(Recordset::Locking::BatchOptimistic);
    params.setTable(QStringLiteral("xtcs"));
    params.setQuery(QStringLiteral("select * from xtcs where 编号 = '04'"));
    params.requery();
    ops.setTable(QStringLiteral("czy"));
    ops.setQuery(QStringLiteral("select * from czy where 1=2"));
    ops.requery();
    params.set(schema::Parameters::value, Decimal(40));
    ops.addNew();
    ops.set(schema::OperatorAccounts::name, QStringLiteral("甲")); // exists
    bool claimed = false;
    try {
        Recordset::saveTogether(m_db->db(), {&params, &ops}, [&](QSqlDatabase) { claimed = true; });
        QFAIL("a duplicate operator was saved");
    } catch (const DbError& e) {
        QVERIFY(e.isConstraintViolation());
    }
    QVERIFY(claimed);
    QCOMPARE(GetScalar(QStringLiteral("select 值 from xtcs where 编号 = '04'")).toLongLong(), 30 * Decimal::Unit);
    QVERIFY(params.hasPendingChanges());
    QVERIFY(ops.hasPendingChanges());
    ops.set(schema::OperatorAccounts::name, QStringLiteral("乙"));
    Recordset::saveTogether(m_db->db(), {&params, &ops});
    QVERIFY(!params.hasPendingChanges());
    QVERIFY(!ops.hasPendingChanges());
    QCOMPARE(GetScalar(QStringLiteral("select 值 from xtcs where 编号 = '04'")).toLongLong(), 40 * Decimal::Unit);
    QCOMPARE(GetScalar(QStringLiteral("select count(*) from czy")).toInt(), 2);
}

QTEST_MAIN(tst_foundation)
#include "tst_foundation.moc"
