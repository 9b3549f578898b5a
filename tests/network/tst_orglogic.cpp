// The organisation register's rules: numbering of offices, lines, districts
// and district meters, the deletion guards, the deletions, the record set's
// save in a caller's transaction, and the rows the windows' record sets read.
#include "DictionaryRows.h"
#include "LossTables.h"
#include "DbErrors.h"
#include "OrgLogic.h"
#include "PeriodGuard.h"
#include "Recordset.h"
#include "Session.h"
#include "Sql.h"
#include "CoreTestSupport.h"

// Checks the register's rules by planting rows with insertRow, calling the OrgLogic function under
// test and reading the tables back with plain SQL. Cases are mostly table driven: a _data function
// lists the inputs, and its partner fetches one row at a time and picks the OrgLogic call by a
// kind name. The delete functions remove the meters themselves but take the removal of the main
// row as a callback, so most deletion tests first read the record into a Shown and pass its
// deletion(). The concurrency tests then put a second connection against the first and check who
// is refused.
class tst_orglogic : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function and again for each data row, so every case
    // starts from a new database. Expectations such as "01" for the first office hold only because
    // no row survives from the case before.
    void init() { m_db = std::make_unique<TestDatabase>(); }
    void cleanup() { m_db.reset(); }

    void numbering_data();
    void numbering();
    void claimMovesOnWhenTheCodeWasTaken_data();
    void claimMovesOnWhenTheCodeWasTaken();
    void derivedCodes();
    void guards_data();
    void guards();
    void deletingADistrictTakesAllItsMeters();
    void deletingADistrictIsAllOrNothing();
    void deletingALineTakesItsMeter();
    void parentDeletedWhileADistrictIsFiled_data();
    void parentDeletedWhileADistrictIsFiled();
    void deletionRefusesARecordChangedElsewhere_data();
    void deletionRefusesARecordChangedElsewhere();
    void rolledBackSaveKeepsEditsPending();
    void recordSetsReadTheTablesWholeRows_data();
    void recordSetsReadTheTablesWholeRows();

private:
    // Null between cases. parentDeletedWhileADistrictIsFiled uses it directly, for its connection
    // and for the helper that adds the second workstation; the other tests reach the database
    // through Sql::db() or through helpers called without a connection.
    std::unique_ptr<TestDatabase> m_db;
};

using namespace OrgLogic;

namespace {
// Table and code column of each kind of numbered record.
struct Kind {
    QString table, column;
};
// Any name other than office, line or district falls through to the district meter table, so a new
// kind needs its own branch here as well as in nextCode and in the claim lambda, which fall
// through in the same way.
Kind kind(const QString& k)
{
    if (k == "office") return {"zd_yyz", "营业站编号"};
    if (k == "line") return {"zd_xl", "线路编号"};
    if (k == "district") return {"zd_tq_byq", "变压器编号"};
    return {"zd_tq_db", "台区电表编号"};
}

// Fills only the code column, so the numbering has nothing but codes to go by. An empty list
// inserts nothing, which is how the "first" rows get an empty table.
void insertCodes(const QString& k, const QStringList& codes)
{
    const Kind t = kind(k);
    for (const QString& c : codes) insertRow(t.table, {t.column}, {c});
}

// A record as a window read it, through the window's statement, deleted
// through its record set as the windows delete it.
class Shown {
public:
    // Sets connection, table and query before requery, then walks the rows for the one whose key
    // text equals code and makes it current. If no row matches, the record set stays where requery
    // left it and deletion() would act on that row, so the record must be in the table before a
    // Shown is built. The default db is evaluated at each call, so it is the connection current at
    // that moment; a second workstation has to pass its own.
    Shown(const QString& table, const Rows& rows, const QString& keyField, const QString& code,
          QSqlDatabase db = Sql::db())
    {
        m_rs.setConnection(db);
        m_rs.setTable(table);
        m_rs.setQuery(rows.statement, rows.binds);
        m_rs.requery();
        for (int r = 0; r < m_rs.recordCount(); ++r)
            if (m_rs.textAt(r, m_rs.fieldIndex(keyField)) == code) m_rs.move(r);
    }
    // The callback captures this, so the Shown must outlive the delete call it is given to. It
    // ignores the connection it receives and deletes through the one the record set was opened on;
    // the two must be the same if the row is to go within the caller's transaction.
    DeleteShown deletion()
    {
        return [this](QSqlDatabase) { m_rs.deleteCurrent(); };
    }
    // Reads the record set's current row and not the table, which lets a test see whether a
    // refused delete has refreshed what the window would show.
    QString value(const QString& field) const { return m_rs.value(field).toString(); }

private:
    Recordset m_rs;
};

// The Shown is built directly in the caller's variable, without a copy or move of its Recordset.
// Once made, it must stay where it is while a callback from deletion() is in use.
Shown shownDistrict(const QString& code, QSqlDatabase db = Sql::db())
{
    return Shown("zd_tq_byq", DistrictRow(DistrictCode::fromStored(code)), "变压器编号", code, db);
}

Shown shownLine(const QString& code, QSqlDatabase db = Sql::db())
{
    return Shown("zd_xl", LineRow(code), "线路编号", code, db);
}

// The argument of is the office for a district and the district for a meter; offices and lines are
// numbered over their whole table and ignore it. text() turns the district code into a string, so
// that one QCOMPARE serves all four kinds.
QString nextCode(const QString& k, const QString& of)
{
    if (k == "office") return NextOfficeCode();
    if (k == "line") return NextLineCode();
    if (k == "district") return NextDistrictCode(Sql::db(), of).text();
    return NextDistrictMeterCode(Sql::db(), DistrictCode::fromStored(of));
}
} // namespace

// The next code is the highest one in use plus one, and gaps stay open: 01, 02, 05 gives 06 and
// not 03. A district code is two digits of office and three of its own, a meter code five digits
// of district and one of its own, and only codes with the right front part count: among 01017,
// 02009 and 03001, office 01 looks at 01017 alone and gets 01018.
void tst_orglogic::numbering_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("of");       // office of a district, district of a meter
    QTest::addColumn<QString>("expected"); // empty: the range is full
    QTest::newRow("first office") << "office" << QStringList() << "" << "01";
    QTest::newRow("office after a gap") << "office" << QStringList{"01", "02", "05"} << "" << "06";
    QTest::newRow("last office") << "office" << QStringList{"98"} << "" << "99";
    // 02 to 98 are free here, yet the range counts as full, because the highest code has reached
    // the top.
    QTest::newRow("no office beyond 99") << "office" << QStringList{"01", "99"} << "" << "";
    QTest::newRow("first line") << "line" << QStringList() << "" << "01";
    QTest::newRow("line after 07") << "line" << QStringList{"01", "07"} << "" << "08";
    QTest::newRow("no line beyond 99") << "line" << QStringList{"99"} << "" << "";
    QTest::newRow("first district of an office") << "district" << QStringList{"01001", "01002"} << "02" << "02001";
    QTest::newRow("district after a gap") << "district" << QStringList{"02001", "02002", "02005"} << "02" << "02006";
    QTest::newRow("other offices do not count") << "district" << QStringList{"01017", "02009", "03001"} << "01"
                                                << "01018";
    QTest::newRow("no district beyond 999") << "district" << QStringList{"01999"} << "01" << "";
    // 010021 is the first meter of district 01002, so district 01001 still begins with its own
    // digit 1.
    QTest::newRow("first meter of a district") << "meter" << QStringList{"010021"} << "01001" << "010011";
    QTest::newRow("meter after 1 and 2") << "meter" << QStringList{"010011", "010012"} << "01001" << "010013";
    QTest::newRow("no meter beyond 9") << "meter" << QStringList{"010011", "010019"} << "01001" << "";
}

void tst_orglogic::numbering()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, existing);
    QFETCH(QString, of);
    QFETCH(QString, expected);
    insertCodes(kind, existing);
    if (expected.isEmpty()) {
        // A full range is reported by an exception. The empty string in the table is only the mark
        // for this case and is never compared with a returned code.
        QVERIFY_THROWS_EXCEPTION(Numbering::RangeFull, nextCode(kind, of));
        return;
    }
    QCOMPARE(nextCode(kind, of), expected);
}

// proposed is the code given out when the adding began, takenMeanwhile what others have stored
// since. A proposal still free is kept, so 03 stays 03; a taken one moves on, so 03 becomes 04. At
// the top there is nowhere to move to, and the claim fails as the numbering does.
void tst_orglogic::claimMovesOnWhenTheCodeWasTaken_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("takenMeanwhile");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("expected"); // empty: the range is full
    QTest::newRow("office still free") << "office" << QStringList() << "03" << "03";
    QTest::newRow("office taken") << "office" << QStringList{"03"} << "03" << "04";
    QTest::newRow("line taken") << "line" << QStringList{"01"} << "01" << "02";
    // The move stays within the office: 02001 becomes 02002, whatever office 01 has in use.
    QTest::newRow("district taken") << "district" << QStringList{"02001", "01005"} << "02001" << "02002";
    QTest::newRow("meter taken") << "meter" << QStringList{"020011"} << "020011" << "020012";
    QTest::newRow("office taken at the top") << "office" << QStringList{"99"} << "99" << "";
    QTest::newRow("district taken at the top") << "district" << QStringList{"02999"} << "02999" << "";
}

void tst_orglogic::claimMovesOnWhenTheCodeWasTaken()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, takenMeanwhile);
    QFETCH(QString, proposed);
    QFETCH(QString, expected);
    insertCodes(kind, takenMeanwhile);
    // The claim is made inside a transaction, as a window's save makes it. When the range is full
    // the exception leaves the lambda before commit, so the transaction ends without one.
    auto claim = [&] {
        QSqlDatabase db = Sql::db();
        Transaction tx(db);
        QString c;
        if (kind == "office") c = ClaimOfficeCode(db, proposed);
        else if (kind == "line") c = ClaimLineCode(db, proposed);
        else if (kind == "district") c = ClaimDistrictCode(db, DistrictCode::fromStored(proposed)).text();
        else c = ClaimDistrictMeterCode(db, proposed);
        tx.commit();
        return c;
    };
    if (expected.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(Numbering::RangeFull, claim());
        return;
    }
    QCOMPARE(claim(), expected);
}

// Codes and names that follow from a parent. A line's meter is the line code with 1 after it, 07
// giving 071, and a district's first meter is the district code with 1. MeterCodeForDistrict keeps
// the meter's own last digit and exchanges the five digits before it: 020013 moved to district
// 02004 becomes 020043.
void tst_orglogic::derivedCodes()
{
    QCOMPARE(LineMeterCode("07"), QString("071"));
    QCOMPARE(FirstDistrictMeterCode(DistrictCode::fromStored(u"02001")), QString("020011"));
    QCOMPARE(MeterCodeForDistrict("020013", DistrictCode::fromStored(u"02004")), QString("020043"));
    QCOMPARE(TotalMeterName("东线"), QString("东线总表"));
    // The type name is matched with the spaces round it ignored. 专用变 gives zb; the other names
    // tried, the empty one included, give gb.
    QCOMPARE(DistrictPicture(" 专用变 "), QString("zb"));
    QCOMPARE(DistrictPicture("农改"), QString("gb"));
    QCOMPARE(DistrictPicture(""), QString("gb"));
}

void tst_orglogic::guards_data()
{
    QTest::addColumn<QString>("guard");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("inUse");
    QTest::newRow("office with a district") << "office" << "01" << true;
    QTest::newRow("office without") << "office" << "03" << false;
    QTest::newRow("line a district hangs on") << "line" << "02" << true;
    QTest::newRow("line without") << "line" << "01" << false;
    QTest::newRow("district with a customer") << "district" << "01001" << true;
    QTest::newRow("district without") << "district" << "01002" << false;
    // The customer 010010001 shares only the digits 0100 with this code, so the guard has to
    // compare all five.
    QTest::newRow("district code is a prefix of the customer") << "district" << "01000" << false;
    QTest::newRow("area of a customer") << "area" << "A1" << true;
    QTest::newRow("area without") << "area" << "A2" << false;
}

void tst_orglogic::guards()
{
    QFETCH(QString, guard);
    QFETCH(QString, code);
    QFETCH(bool, inUse);
    insertRow("zd_tq_byq", {"变压器编号", "线路编号"}, {"01001", "02"});
    insertRow("zd_tq_byq", {"变压器编号", "线路编号"}, {"01002", "02"});
    insertRow("zd_tq_byq", {"变压器编号", "线路编号"}, {"02001", "03"});
    // The first five digits, 01001, place the customer in its district, and 自编号 places it in area
    // A1. The two guards therefore look at different columns of the same row.
    insertRow("yh_jbxx_yh", {"用户编号", "用户名称", "自编号"}, {"010010001", "张三", "A1"});
    QSqlDatabase db = Sql::db();
    bool result = false;
    if (guard == "office") result = OfficeHasDistricts(db, code);
    else if (guard == "line") result = LineHasDistricts(db, code);
    else if (guard == "district") result = DistrictHasCustomers(db, DistrictCode::fromStored(code));
    else result = AreaHasCustomers(db, code);
    QCOMPARE(result, inUse);
}

// Meters belong to a district by the first five characters of their code, so 010011 to 010013 go
// with 01001 while 010021 belongs to the neighbour 01002. Three meters are planted to show that
// the deletion does not stop at the first.
void tst_orglogic::deletingADistrictTakesAllItsMeters()
{
    insertRow("zd_tq_byq", {"变压器编号"}, {"01001"});
    insertRow("zd_tq_byq", {"变压器编号"}, {"01002"});
    for (const char* m : {"010011", "010012", "010013", "010021"}) insertRow("zd_tq_db", {"台区电表编号"}, {m});
    Shown shown = shownDistrict("01001");
    DeleteDistrict(Sql::db(), DistrictCode::fromStored(u"01001"), shown.deletion());
    QCOMPARE(GetScalar("select count(*) from zd_tq_byq where 变压器编号='01001'").toInt(), 0);
    QCOMPARE(GetScalar("select count(*) from zd_tq_db where substr(台区电表编号,1,5)='01001'").toInt(), 0);
    // The neighbour keeps its row and its meter.
    QCOMPARE(GetScalar("select count(*) from zd_tq_byq").toInt(), 1);
    QCOMPARE(GetScalar("select 台区电表编号 from zd_tq_db").toString(), QString("010021"));
}

// The callback here replaces the record set's delete with a statement on a table that does not
// exist. It fails after DeleteDistrict has removed the meters, so both meters can only be counted
// again if the meters and the district's row share one transaction.
void tst_orglogic::deletingADistrictIsAllOrNothing()
{
    insertRow("zd_tq_byq", {"变压器编号"}, {"01001"});
    for (const char* m : {"010011", "010012"}) insertRow("zd_tq_db", {"台区电表编号"}, {m});
    // The district's own row cannot be deleted (the database refuses the
    // statement): the meters deleted before it come back.
    bool failed = false;
    // The error must also reach the caller. If DeleteDistrict swallowed it, failed would stay
    // false, and a window would take the district as deleted.
    try {
        DeleteDistrict(Sql::db(), DistrictCode::fromStored(u"01001"),
                       [](QSqlDatabase db) { Sql::exec(db, "delete from zd_tq_byq_away"); });
    } catch (const DbError&) {
        failed = true;
    }
    QVERIFY(failed);
    QCOMPARE(GetScalar("select count(*) from zd_tq_db").toInt(), 2);
    QCOMPARE(GetScalar("select count(*) from zd_tq_byq").toInt(), 1);
}

void tst_orglogic::deletingALineTakesItsMeter()
{
    insertRow("zd_xl", {"线路编号"}, {"01"});
    insertRow("zd_xl", {"线路编号"}, {"02"});
    insertRow("zd_xl_db", {"线路电表编号"}, {"011"});
    insertRow("zd_xl_db", {"线路电表编号"}, {"021"});
    Shown shown = shownLine("01");
    DeleteLine(Sql::db(), "01", shown.deletion());
    QCOMPARE(GetScalar("select count(*) from zd_xl").toInt(), 1);
    QCOMPARE(GetScalar("select 线路电表编号 from zd_xl_db").toString(), QString("021"));
}

// Two parents and two orders. fileFirst names the side that acts first; the other one runs on the
// second connection and has to wait.
void tst_orglogic::parentDeletedWhileADistrictIsFiled_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<bool>("fileFirst");
    QTest::newRow("district filed under the office first") << "office" << true;
    QTest::newRow("office deleted first") << "office" << false;
    QTest::newRow("district put on the line first") << "line" << true;
    QTest::newRow("line deleted first") << "line" << false;
}

// One workstation files district 02001 (under office 02, on line 02) while
// another deletes the office or the line: whichever comes second waits for
// the first and is refused, so no district is left under a deleted parent.
void tst_orglogic::parentDeletedWhileADistrictIsFiled()
{
    QFETCH(QString, parent);
    QFETCH(bool, fileFirst);
    const bool office = parent == "office";
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"02", "南站"});
    insertRow("zd_xl", {"线路编号", "线路名称"}, {"02", "南线"});
    insertRow("zd_xl_db", {"线路电表编号"}, {"021"});
    // The district's save, as the district window makes it: the parents
    // held, the code claimed, the row written.
    auto file = [&](QSqlDatabase db) {
        // The holds come before the claim and the insert, so that a parent found present cannot be
        // deleted until this transaction ends. A hold that returns false means the parent is
        // already gone, and the throw leaves before anything is written.
        Transaction tx(db);
        if (!HoldOfficeForDistricts(db, "02")) throw SaveRefused(kOfficeGone);
        if (!HoldLineForDistricts(db, "02")) throw SaveRefused(kLineGone);
        const DistrictCode code = ClaimDistrictCode(db, DistrictCode::fromStored(u"02001"));
        insertRow(db, "zd_tq_byq", {"变压器编号", "线路编号"}, {code.text(), "02"});
        tx.commit();
    };
    // The Shown is opened on the same connection that DeleteOffice or DeleteLine receives, because
    // its callback deletes through its own record set and has to fall in that transaction.
    auto remove = [&](QSqlDatabase db) {
        if (office) {
            Shown shown("zd_yyz", OfficeRows(), "营业站编号", "02", db);
            DeleteOffice(db, "02", shown.deletion());
        } else {
            Shown shown = shownLine("02", db);
            DeleteLine(db, "02", shown.deletion());
        }
    };
    QSqlDatabase db = m_db->db();
    // Opened round the first side's own transaction, so that side's locks outlast the inner
    // commit. Without it the first side would be finished at once and the second would have
    // nothing to wait for.
    std::optional<Transaction> mine(std::in_place, db);
    if (fileFirst) file(db);
    else remove(db);
    // The second side starts on another connection and waits; the last lambda lets it go by
    // committing mine. reset() then ends that transaction object, so none is open on db when the
    // counts are read. What comes back is the text of the second side's refusal.
    const QString failure = whileOtherWorkstationWaits(
        *m_db, [&](QSqlDatabase odb) { fileFirst ? remove(odb) : file(odb); },
        [&] {
            mine->commit();
            mine.reset();
        });
    // A delete that comes second finds the district filed and meets the guard; a filing that comes
    // second finds no parent to hold.
    if (fileFirst) QCOMPARE(failure, office ? kOfficeInUse : kLineInUse);
    else QCOMPARE(failure, office ? kOfficeGone : kLineGone);
    QCOMPARE(GetScalar("select count(*) from zd_tq_byq").toInt(), fileFirst ? 1 : 0);
    // The condition reads as (!fileFirst && office) ? 0 : 1. Deleting first removes only the
    // parent named by the data row, and a line takes its meter 021 with it; filing first leaves
    // both parents and the meter.
    QCOMPARE(GetScalar("select count(*) from zd_yyz").toInt(), !fileFirst && office ? 0 : 1);
    QCOMPARE(GetScalar("select count(*) from zd_xl").toInt(), !fileFirst && !office ? 0 : 1);
    QCOMPARE(GetScalar("select count(*) from zd_xl_db").toInt(), !fileFirst && !office ? 0 : 1);
}

void tst_orglogic::deletionRefusesARecordChangedElsewhere_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("line") << "line";
    QTest::newRow("district") << "district";
    QTest::newRow("office") << "office";
}

// Another administrator renames the record after the window read it: the
// delete is refused, nothing goes (the total meters neither), and the
// record set shows the record as it now stands.
void tst_orglogic::deletionRefusesARecordChangedElsewhere()
{
    QFETCH(QString, kind);
    // All the records and both meters are planted whichever kind is tested, so the meter counts at
    // the end hold for each row of the table.
    insertRow("zd_yyz", {"营业站编号", "营业站名称"}, {"03", "北站"});
    insertRow("zd_xl", {"线路编号", "线路名称"}, {"01", "东线"});
    insertRow("zd_xl_db", {"线路电表编号"}, {"011"});
    insertRow("zd_tq_byq", {"变压器编号", "变压器名称"}, {"01001", "一号变"});
    insertRow("zd_tq_db", {"台区电表编号"}, {"010011"});
    const QString table = kind == "line" ? "zd_xl" : kind == "district" ? "zd_tq_byq" : "zd_yyz";
    const QString name = kind == "line" ? "线路名称" : kind == "district" ? "变压器名称" : "营业站名称";
    // Read before the other workstation's update, so it holds the old name. It is an optional
    // because each kind needs another statement, and emplace builds the Shown in place, where its
    // callback can rely on it.
    std::optional<Shown> shown;
    if (kind == "line") shown.emplace("zd_xl", LineRow("01"), "线路编号", "01");
    else if (kind == "district") shown.emplace("zd_tq_byq", DistrictRow(DistrictCode::fromStored(u"01001")), "变压器编号", "01001");
    else shown.emplace("zd_yyz", OfficeRows(), "营业站编号", "03");
    {
        OtherWorkstation other;
        // No where clause is needed, since each of these tables holds one row.
        Sql::exec(other.db(), QString("update %1 set %2 = '改过的名'").arg(table, name));
    }
    QString refusal;
    try {
        if (kind == "line") DeleteLine(Sql::db(), "01", shown->deletion());
        else if (kind == "district") DeleteDistrict(Sql::db(), DistrictCode::fromStored(u"01001"), shown->deletion());
        else DeleteOffice(Sql::db(), "03", shown->deletion());
    } catch (const StaleData& e) {
        // A delete that went through would leave refusal empty and fail the comparison below.
        refusal = e.message();
    }
    QCOMPARE(refusal, kChangedElsewhere);
    QCOMPARE(GetScalar(QString("select %1 from %2").arg(name, table)).toString(), QString("改过的名"));
    QCOMPARE(GetScalar("select count(*) from zd_xl_db").toInt(), 1);
    QCOMPARE(GetScalar("select count(*) from zd_tq_db").toInt(), 1);
    // The name comes from the record set, not from the table, so the refusal must have read the
    // row again and not merely kept the old copy.
    QCOMPARE(shown->value(name), QString("改过的名"));
}

void tst_orglogic::rolledBackSaveKeepsEditsPending()
{
    // Two record sets saved in one transaction: when the second write fails,
    // the first one's rows are not taken as written.
    Recordset meters, lines;
    meters.setLocking(Recordset::Locking::BatchOptimistic);
    lines.setLocking(Recordset::Locking::BatchOptimistic);
    meters.setTable("zd_xl_db");
    // The condition is false for each row, so the query brings the columns but no rows: an empty
    // set to which addNew can add.
    meters.setQuery("select * from zd_xl_db where 1=2");
    lines.setTable("zd_xl");
    lines.setQuery("select * from zd_xl where 1=2");
    meters.requery();
    lines.requery();
    // Planted after lines was read, so the record set knows nothing of it and only the table's key
    // can refuse the second 01.
    insertRow("zd_xl", {"线路编号"}, {"01"});
    meters.addNew();
    meters.setValue("线路电表编号", "011");
    lines.addNew();
    lines.setValue("线路编号", "01"); // refused: the key exists
    lines.setValue("线路名称", "东线");
    bool failed = false;
    try {
        // Writing and accepting are separate steps. writeBatch sends the rows, acceptBatch marks
        // them as written, and that must wait for the commit. Here lines.writeBatch throws, so
        // neither commit nor acceptBatch is reached, and the meter row already sent goes back with
        // the transaction.
        Transaction tx;
        meters.writeBatch();
        lines.writeBatch();
        tx.commit();
        meters.acceptBatch();
        lines.acceptBatch();
    } catch (const DbError&) {
        failed = true;
    }
    QVERIFY(failed);
    QCOMPARE(GetScalar("select count(*) from zd_xl_db").toInt(), 0);
    // The meter must still be pending, or the second save would pass over it and write the line
    // alone.
    QVERIFY(meters.hasPendingChanges());
    // Corrected, the same save writes both.
    lines.setValue("线路编号", "02");
    {
        Transaction tx;
        meters.writeBatch();
        lines.writeBatch();
        tx.commit();
    }
    meters.acceptBatch();
    lines.acceptBatch();
    QVERIFY(!meters.hasPendingChanges());
    QCOMPARE(GetScalar("select count(*) from zd_xl_db").toInt(), 1);
    QCOMPARE(GetScalar("select count(*) from zd_xl").toInt(), 2);
}

void tst_orglogic::recordSetsReadTheTablesWholeRows_data()
{
    // What a window's record set reads, and the table whose every column it
    // edits (or lists) as "select *" gives them, in the table's order.
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QVariantList>("binds");
    QTest::addColumn<QString>("table");
    auto add = [](const char* name, const QString& statement, const QVariantList& binds, const char* table) {
        QTest::newRow(name) << statement << binds << QString::fromLatin1(table);
    };
    auto rows = [&](const char* name, const Rows& r, const char* table) { add(name, r.statement, r.binds, table); };
    // QCOMPARE returns from the lambda only. On a mismatch the failure is recorded, that one row
    // is left out of the table, and the remaining dictionaries are still added.
    auto dictionary = [&](const char* name, const DictionaryQuery& q, const char* table) {
        QCOMPARE(q.table, QString::fromLatin1(table)); // and its rows are edited there
        add(name, q.statement, q.binds, table);
    };
    rows("supply office", SupplyOfficeRows(), "zd_gds");
    rows("offices", OfficeRows(), "zd_yyz");
    rows("lines", LineRows(), "zd_xl");
    // The codes bound here need not exist, because only column names are compared and an empty
    // result has them too.
    rows("one line", LineRow("01"), "zd_xl");
    rows("line meters", LineMeterRows(), "zd_xl_db");
    rows("a line's meters", LineMetersOf("01"), "zd_xl_db");
    rows("no line meters", NoLineMeters(), "zd_xl_db");
    rows("a district's meters", DistrictMetersOf(DistrictCode::fromStored(u"01001")), "zd_tq_db");
    rows("no district meters", NoDistrictMeters(), "zd_tq_db");
    rows("one district", DistrictRow(DistrictCode::fromStored(u"01001")), "zd_tq_byq");
    rows("no district", NoDistrict(), "zd_tq_byq");
    rows("transformer types", TransformerKindRows(), "zd_byqlx");
    rows("transformer models", TransformerModelRows(), "zd_byqxh");
    rows("electricians", ElectricianRows(), "cdg");
    rows("areas", AreaRows(), "zd_pq");
    rows("staff cards", StaffCardRows(), "zgb");
    rows("electrician cards", ElectricianCardRows(), "cdg");
    using namespace Dictionaries;
    dictionary("surcharges", numberedRows(Numbered::Surcharges), "zd_jjxm");
    dictionary("pricing modes", numberedRows(Numbered::PricingModes), "zd_jjfs");
    dictionary("meter models", numberedRows(Numbered::MeterModels), "zd_dbxh");
    dictionary("meter types", numberedRows(Numbered::MeterKinds), "zd_dblx");
    dictionary("transformer model list", numberedRows(Numbered::TransformerModels), "zd_byqxh");
    dictionary("transformer type list", numberedRows(Numbered::TransformerKinds), "zd_byqlx");
    dictionary("power factors", numberedRows(Numbered::PowerFactors), "zd_glys");
    dictionary("tariffs", tariffRows(TariffRows::InOrder), "zd_dj");
    dictionary("composite tariffs", tariffRows(TariffRows::Composite), "zd_dj");
    dictionary("catalogue tariffs", tariffRows(TariffRows::Catalogue), "zd_dj");
    dictionary("all tariffs", tariffRows(TariffRows::All), "zd_dj");
    dictionary("fixed losses", fixedLossRows(), "gdbs");
    dictionary("loss table", lossTableQuery(), "zd_bsb");
}

// Both statements are run and the field names of their results compared, in order. A column added
// to a table but not to a window's statement, or listed there in another place, shows up as a
// difference between the two lists.
void tst_orglogic::recordSetsReadTheTablesWholeRows()
{
    QFETCH(QString, statement);
    QFETCH(QVariantList, binds);
    QFETCH(QString, table);
    auto names = [](const QSqlRecord& r) {
        QStringList out;
        for (int i = 0; i < r.count(); ++i) out << r.fieldName(i);
        return out;
    };
    const QStringList read = names(Sql::run(Sql::db(), statement, binds).record());
    QCOMPARE(read, names(Sql::run(Sql::db(), "select * from " + table).record()));
}

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included at the end
// of that same file, where the class is complete.
QTEST_MAIN(tst_orglogic)
#include "tst_orglogic.moc"
