/*
 * Backs up one database, restores the copy into a second and compares the two table by table. The
 * round trip times the backup and the restore, then reduces each table on both connections to its
 * sorted columns, a row count and a sum of row hashes, and lists where the two sides differ. A
 * refused backup or restore ends the run early with its reason, before anything is compared. The
 * log table alone also keeps its row texts, because the restore adds a record of its own there.
 */
#include "RoundTrip.h"
#include "Backup.h"
#include "Clock.h"
#include "Dialect.h"
#include "Office.h"
#include "Schema.h"
#include "ShellTables.h"
#include "Sql.h"
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSet>
#include <QSqlQuery>
#include <QtEndian>
#include <algorithm>

namespace Bench {

namespace {

// A value as its type and text: 1 and '1' differ, so do NULL and ''.
QString valueText(const QVariant& v)
{
    // The marker has no type prefix, so no other value can produce it; NULLs of different column
    // types count as equal.
    if (v.isNull()) return QStringLiteral("∅");
    if (v.typeId() == QMetaType::QByteArray) return QStringLiteral("b:") + QString::fromLatin1(v.toByteArray().toHex());
    // The integer 1 becomes "2:1" and the text '1' becomes "10:1". Both databases must therefore
    // hand a column back in the same type, or its rows differ.
    return QString::number(v.typeId()) + u':' + v.toString();
}

// The sum of the rows' own digests, in two 64-bit halves: the same rows in
// any order give the same sum, one row more or changed another.
struct RowSum {
    // Each half wraps modulo 2^64 on its own, with no carry between them. Adding rather than
    // XORing keeps duplicates visible: two equal rows would cancel out under XOR.
    quint64 high = 0, low = 0;
    void add(const QString& row)
    {
        const QByteArray h = QCryptographicHash::hash(row.toUtf8(), QCryptographicHash::Sha256);
        high += qFromBigEndian<quint64>(h.constData());
        low += qFromBigEndian<quint64>(h.constData() + 8);
    }
    QByteArray bytes() const
    {
        QByteArray out(16, '\0');
        qToBigEndian(high, out.data());
        qToBigEndian(low, out.data() + 8);
        return out.toHex();
    }
};

double since(const QElapsedTimer& clock) { return clock.nsecsElapsed() / 1e9; }

} // namespace

// Columns are selected by name in sorted order, so a table whose columns were created in another
// order still gives the same digest. Tables named in keepRows hold every row's text in memory as
// well.
QMap<QString, TableDigest> digestTables(QSqlDatabase db, const QStringList& keepRows)
{
    QMap<QString, TableDigest> out;
    for (const QString& table : Dialect::tableNames(db)) {
        TableDigest& t = out[table];
        t.columns = Dialect::tableColumns(db, table);
        std::sort(t.columns.begin(), t.columns.end());
        QStringList quoted;
        for (const QString& c : t.columns) quoted << Sql::quoted(c);
        const bool keep = keepRows.contains(table);
        RowSum sum;
        QSqlQuery q = Sql::run(db, QStringLiteral("select %1 from %2").arg(quoted.join(u','), Sql::quoted(table)));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < quoted.size(); ++i) values << valueText(q.value(i));
            // The separator marks where a value ends, so text moved from one column to the next
            // changes the row.
            const QString row = values.join(QChar(0x1f));
            sum.add(row);
            if (keep) t.rowTexts << row;
            ++t.rows;
        }
        t.digest = sum.bytes();
    }
    return out;
}

// An empty result means both sides match. ownRecord is the text that marks log rows added by the
// restore; leaving it empty turns that exception off. The exception needs the log's row texts from
// both sides.
QStringList tableDifferences(const QMap<QString, TableDigest>& before, const QMap<QString, TableDigest>& after,
                             const QString& ownRecord)
{
    QStringList out;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key())) out << QStringLiteral("%1: missing after").arg(it.key());
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key())) out << QStringLiteral("%1: only after (%2 rows)").arg(it.key()).arg(it->rows);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto there = after.constFind(it.key());
        if (there == after.cend()) continue;
        const TableDigest& a = *it;
        const TableDigest& b = *there;
        if (a.columns != b.columns) {
            out << QStringLiteral("%1: columns %2, after %3").arg(it.key(), a.columns.join(u','), b.columns.join(u','));
            continue;
        }
        if (a.rows == b.rows && a.digest == b.digest) continue;
        if (!ownRecord.isEmpty() && it.key() == schema::LogEntries::table() && b.rows > a.rows) {
            // The log keeps its rows and records the restore itself.
            QStringList extra = b.rowTexts;
            bool lost = false;
            // removeOne takes out a single occurrence, so two equal rows before need two after. It
            // stands left of the || so that it still runs once a row has been lost. With 3 rows
            // before and 4 after, one row remains, and it must contain ownRecord.
            for (const QString& r : a.rowTexts) lost = !extra.removeOne(r) || lost;
            const bool own = std::all_of(extra.cbegin(), extra.cend(), [&](const QString& r) { return r.contains(ownRecord); });
            if (!lost && own && !extra.isEmpty()) continue;
        }
        if (a.rows != b.rows) out << QStringLiteral("%1: %2 rows, %3 after").arg(it.key()).arg(a.rows).arg(b.rows);
        else out << QStringLiteral("%1: %2 rows, their values differ").arg(it.key()).arg(a.rows);
    }
    return out;
}

RoundTrip roundTrip(QSqlDatabase db, const DbConfig& config, const DbConfig& into, const QString& folder)
{
    RoundTrip r;
    const QString copy = Backup::copyFile(config, folder, Clock::today().toString(QStringLiteral("yyyyMMdd")));
    QElapsedTimer clock;
    clock.start();
    const Backup::Outcome made = Backup::copyTo(db, config, copy);
    r.backupSeconds = since(clock);
    if (!made.ok) {
        r.refused = QStringLiteral("the backup: ") + QStringList{made.reason, made.detail}.join(u' ').trimmed();
        return r;
    }

    const QString name = QStringLiteral("roadbench restored");
    const auto removed = qScopeGuard([&name] { QSqlDatabase::removeDatabase(name); });
    QSqlDatabase fresh = Db::connect(into, name);
    // Guards run in reverse order, on early returns too: this one lets go of the connection first,
    // then removeDatabase runs. Qt warns of a connection still in use if a handle is left.
    const auto closed = qScopeGuard([&fresh, &name] {
        Sql::forget(name); // its statements go while it is open
        fresh.close();
        fresh = QSqlDatabase();
    });
    Schema::create(fresh); // as the program makes a database at its first start
    const QString safety = Backup::copyFile(into, QDir(folder).filePath(QStringLiteral("恢复前备份")),
                                            Clock::now().toString(QStringLiteral("yyyyMMddhhmmss")));
    QDir().mkpath(QFileInfo(safety).absolutePath());
    clock.restart();
    const Backup::Outcome back = Backup::restore(fresh, into, copy, safety);
    r.restoreSeconds = since(clock);
    if (into.engine == DbConfig::Engine::PostgreSQL) markOwnSchema(fresh, into.schema); // the restore made it anew
    if (!back.ok) {
        r.refused = QStringLiteral("the restore: ") + QStringList{back.reason, back.detail}.join(u' ').trimmed();
        return r;
    }
    r.made = true;

    const QStringList log{schema::LogEntries::table()};
    // The source is read only now, so anything written to it since the backup shows up as a
    // difference.
    const QMap<QString, TableDigest> before = digestTables(db, log);
    const QMap<QString, TableDigest> after = digestTables(fresh, log);
    r.tables = int(before.size());
    for (const TableDigest& t : before) r.rows += t.rows;
    r.differences = tableDifferences(before, after, QStringLiteral("数据恢复：") + QDir::toNativeSeparators(copy));
    return r;
}

}
