/*
 * Keeps a query's rows in memory with a current position, and turns edits into guarded SQL on one
 * table. requery() resolves the table and fills m_rows, so it comes before any edit. Each row
 * carries three lists: values to show and edit, original to tell what changed, and stored to
 * compare in the WHERE clause. Edits only mark rows; writeRow() and deleteRow() carry them out,
 * either through update() or through writeBatch() followed by acceptBatch(). A write that matches
 * no row ends in refuseChanged() or refuseDeletion(), which read the row again and throw.
 */
#include "Recordset.h"
#include "Decimal.h"
#include "Dialect.h"
#include "DbErrors.h"
#include "NumberReader.h"
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

// A given reason becomes the whole message; without one the sentence is built from the field and
// the text. The two-argument arg() fills both places in one pass, so a "%1" inside the field name
// or the text is not replaced again.
DataFormatError::DataFormatError(const QString& field, const QString& text, const QString& reason)
    : DbError(reason.isEmpty() ? QStringLiteral("数据格式错误：%1 不能取值 \"%2\"").arg(field, text) : reason),
      m_field(field), m_reason(reason)
{
}

Recordset::Recordset(QObject* parent) : QObject(parent) {}

void Recordset::setConnection(QSqlDatabase db)
{
    m_db = db;
    m_hasDb = true;
}

// Without setConnection() the program's connection is looked up on each call, so it is not kept
// from an earlier time.
QSqlDatabase Recordset::connection() const { return m_hasDb ? m_db : Sql::db(); }

// Nothing is run here. readAgain() uses the same statement and binds but maps the result with the
// fields of the last requery(), so a changed query should be followed by requery() before anything
// is written.
void Recordset::setQuery(const QString& statement, const QVariantList& binds)
{
    m_query = statement;
    m_binds = binds;
}

// Runs at each requery(), which is when a name given to setTable() takes effect; until then
// m_schema is null and the set counts as read-only. With no table name the schema is cleared
// again, so a set can also turn read-only.
void Recordset::findTable()
{
    m_schema = m_tableName.isEmpty() ? nullptr : Schema::find(m_tableName);
    if (!m_tableName.isEmpty() && !m_schema)
        throw DbError(QStringLiteral("没有数据表 %1").arg(m_tableName));
    m_table = m_schema ? m_schema->name : QString();
}

void Recordset::requery()
{
    findTable();
    // Read whole before anything is told: the same query read again (after
    // each save, each filter) stays prepared on the connection. A query the
    // database refuses leaves the set as it was.
    Sql::readThrough(connection(), m_query, m_binds, [&](QSqlQuery& q) {
        m_fields.clear();
        m_tableColumn.clear();
        m_rows.clear();
        m_deleted.clear();
        m_written.clear();
        m_hasWritten = false;
        // The field list has to be complete before the first rowOf(), which walks m_fields and
        // m_tableColumn side by side. A field of a read-only set, or one the schema does not know,
        // gets -1.
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i) {
            const QString name = rec.fieldName(i);
            m_fields << name;
            m_tableColumn << (m_schema ? m_schema->indexOf(name) : -1);
        }
        while (q.next()) m_rows << rowOf(q);
    });
    m_open = true;
    m_pos = m_rows.isEmpty() ? -1 : 0;
    emit reset();
    emit currentChanged(m_pos);
}

namespace {
// A value as the database holds it, to be bound again: a null of any type
// as the one null the database layer binds as NULL.
QVariant asStored(const QVariant& v) { return v.isNull() || !v.isValid() ? QVariant() : v; }
}

// Values are converted for use, while stored keeps the database's own form for the later compare.
// A joined or computed field gets a null in stored, as it never takes part in a WHERE clause.
Recordset::Row Recordset::rowOf(const QSqlQuery& q) const
{
    Row r;
    r.values.reserve(m_fields.size());
    r.stored.reserve(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i) {
        const QVariant v = q.value(i);
        r.values << fromDb(i, v);
        r.stored << (m_tableColumn[i] >= 0 ? asStored(v) : QVariant());
    }
    r.original = r.values;
    return r;
}

// An exact match wins over one that differs only in case, so a query that returns both "Name" and
// "name" can still address each. Callers must expect -1; value() and fieldType() accept it through
// QList::value().
int Recordset::fieldIndex(const QString& name) const
{
    int i = m_fields.indexOf(name);
    if (i >= 0) return i;
    for (int k = 0; k < m_fields.size(); ++k)
        if (m_fields[k].compare(name, Qt::CaseInsensitive) == 0) return k;
    return -1;
}

// An invalid index and an undeclared extra field both end as Text. The extra types are looked up
// by the field's name exactly as the query returns it, so case matters here, unlike in
// fieldIndex().
Schema::Type Recordset::fieldType(int field) const
{
    int c = m_tableColumn.value(field, -1);
    if (c < 0 || !m_schema) return m_extraTypes.value(m_fields.value(field), Schema::Type::Text);
    return m_schema->columns[c].type;
}

bool Recordset::fieldWritable(int field) const
{
    int c = m_tableColumn.value(field, -1);
    return c >= 0 && m_schema && m_schema->columns[c].type != Schema::Type::Identity;
}

// Gives a value the one form that rows hold for its type: decimals as text, whole numbers and
// booleans as 64-bit integers. Comparing values with original relies on both lists having gone
// through this form.
QVariant Recordset::normalise(int field, const QVariant& v) const
{
    if (v.isNull() || !v.isValid()) return QVariant();
    switch (fieldType(field)) {
    case Schema::Type::Decimal:
        return Decimal::fromVariant(v).toString();
    case Schema::Type::Integer:
    case Schema::Type::Identity:
        if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::Double) {
            auto d = Decimal::parse(v.toString());
            // Text that does not parse as a number is kept as it is instead of turning into 0.
            return d ? QVariant(qlonglong(d->toInt64())) : v;
        }
        return QVariant(v.toLongLong());
    case Schema::Type::Bool:
        // Words other than "true" give 0 here, "yes" among them. setValueAt() therefore passes a
        // value through toDb() first, which turns "yes" into 1.
        return QVariant(qlonglong(v.toString() == QLatin1String("true") || v.toLongLong() != 0 ? 1 : 0));
    case Schema::Type::Text:
    case Schema::Type::DateTime:
        return v.toString();
    case Schema::Type::Blob:
        return v;
    }
    return v;
}

// Decimals need their own path because the database holds millionths: a stored 2500000 stands for
// 2.5. normalise() would read that number as whole units.
QVariant Recordset::fromDb(int field, const QVariant& v) const
{
    if (v.isNull() || !v.isValid()) return QVariant();
    if (fieldType(field) == Schema::Type::Decimal) return Decimal::fromStored(v).toString();
    return normalise(field, v);
}

namespace {
std::optional<qlonglong> boolValue(const QString& t)
{
    const QString s = t.trimmed().toLower();
    if (s == QLatin1String("1") || s == QLatin1String("-1") || s == QLatin1String("true") || s == QLatin1String("yes")
        || s == QStringLiteral("是") || s == QStringLiteral("真"))
        return 1;
    if (s == QLatin1String("0") || s == QLatin1String("false") || s == QLatin1String("no") || s == QStringLiteral("否")
        || s == QStringLiteral("假"))
        return 0;
    return std::nullopt;
}
}

// Only text is tested; null and values that already have another type pass. This looks at form
// alone, and refusal() checks the column's domain separately.
bool Recordset::fits(Schema::Type type, const QVariant& v)
{
    if (v.isNull() || !v.isValid()) return true;
    if (v.typeId() != QMetaType::QString) return true;
    const QString t = v.toString();
    // Blank text passes because toDb() stores it as null for number and boolean columns. An
    // identity column takes the empty text but not one made of spaces.
    if (t.trimmed().isEmpty()) return type != Schema::Type::Identity || t.isEmpty();
    switch (type) {
    case Schema::Type::Integer:
    case Schema::Type::Identity: {
        auto d = NumberReader::number(t);
        // The number must equal its own whole part, so "3.0" fits an integer column and "3.5" does
        // not.
        return d && d->fix() == *d;
    }
    case Schema::Type::Decimal:
        return NumberReader::number(t).has_value();
    case Schema::Type::Bool:
        return boolValue(t).has_value();
    default:
        return true;
    }
}

QString Recordset::refusal(int field, const QVariant& v) const
{
    const int c = m_tableColumn.value(field, -1);
    if (c < 0 || !m_schema) return {};
    return Schema::outsideDomain(m_schema->columns[c], v);
}

bool Recordset::takes(int field, const QVariant& v) const
{
    return fits(fieldType(field), v) && refusal(field, v).isEmpty();
}

// For a modified row, only writable fields that differ from original are checked, so an old value
// that breaks a rule does not block a change to another field. An added row has every table column
// checked.
void Recordset::refuseOutsideDomain(const Row& row) const
{
    for (int f = 0; f < m_fields.size(); ++f) {
        const int c = m_tableColumn[f];
        if (c < 0) continue;
        // Nullness is compared beside the value, so that going from null to an empty value, or
        // back, counts as a change. writeRow() and whereAsRead() use the same test, and the three
        // must agree on what changed.
        if (row.state == State::Modified
            && (!fieldWritable(f)
                || (row.values[f] == row.original[f] && row.values[f].isNull() == row.original[f].isNull())))
            continue;
        const Schema::Column& column = m_schema->columns[c];
        // The first reason found is the one thrown: missing, then emptied (modified rows only),
        // then outside the domain.
        QString why = Schema::refusedWhenMissing(column, row.values[f]);
        if (why.isEmpty() && row.state == State::Modified)
            why = Schema::refusedWhenEmptied(column, row.original[f], row.values[f]);
        if (why.isEmpty()) why = Schema::outsideDomain(column, row.values[f]);
        if (!why.isEmpty()) throw DataFormatError(m_fields[f], row.values[f].toString(), why);
    }
}

// The opposite of fromDb(): it makes the value to bind. Blank text becomes NULL for numbers and
// booleans, but stays text for the other types.
QVariant Recordset::toDb(int field, const QVariant& v) const
{
    if (v.isNull() || !v.isValid()) return QVariant();
    const Schema::Type type = fieldType(field);
    if (!fits(type, v)) throw DataFormatError(m_fields[field], v.toString());
    const bool text = v.typeId() == QMetaType::QString;
    switch (type) {
    case Schema::Type::Decimal:
        if (text && v.toString().trimmed().isEmpty()) return QVariant();
        return Decimal::fromVariant(v).toVariant(); // bound as stored millionths
    case Schema::Type::Integer:
    case Schema::Type::Identity:
        if (text && v.toString().trimmed().isEmpty()) return QVariant();
        return QVariant(Decimal::fromVariant(v).toInt64());
    case Schema::Type::Bool:
        if (text) {
            if (v.toString().trimmed().isEmpty()) return QVariant();
            // The fits() check above has already made sure that boolValue() returns a value for
            // this text.
            return QVariant(*boolValue(v.toString()));
        }
        return QVariant(qlonglong(v.toBool() ? 1 : 0));
    default:
        return v;
    }
}

void Recordset::move(int record)
{
    // Out-of-range targets are clamped to just before the first or just after the last row. With 5
    // rows, move(9) goes to 5 (end of file) and move(-3) to -1; an empty set always gives -1.
    if (record < 0 || record >= m_rows.size()) record = m_rows.isEmpty() ? -1 : qBound(-1, record, int(m_rows.size()));
    if (record == m_pos) return;
    // The row being left is written before m_pos changes, because update() works on the current
    // row. If it throws, the lines below are not reached and the move does not happen.
    if (m_locking == Locking::Optimistic && m_pos >= 0 && m_pos < m_rows.size()
        && m_rows[m_pos].state != State::Unchanged)
        update();
    m_pos = record;
    emit currentChanged(m_pos);
}

void Recordset::moveNext()
{
    if (m_pos + 1 < m_rows.size()) move(m_pos + 1);
    else {
        if (m_locking == Locking::Optimistic && m_pos >= 0 && m_rows[m_pos].state != State::Unchanged) update();
        m_pos = m_rows.size(); // end of file
        emit currentChanged(m_pos);
    }
}

// Stops at the first row and does not step before it. From the end of file it goes to the last
// row.
void Recordset::movePrevious()
{
    if (m_pos > 0) move(m_pos - 1);
}

QVariant Recordset::value(int field) const
{
    if (m_pos < 0 || m_pos >= m_rows.size()) return QVariant();
    return m_rows[m_pos].values.value(field);
}

QVariant Recordset::value(const QString& field) const { return value(fieldIndex(field)); }

QVariant Recordset::valueAt(int record, int field) const
{
    if (record < 0 || record >= m_rows.size()) return QVariant();
    return m_rows[record].values.value(field);
}

// For an unchanged row, values is what was read, so it serves as the original.
QVariant Recordset::originalValue(const QString& field) const
{
    if (m_pos < 0 || m_pos >= m_rows.size() || m_rows[m_pos].state == State::Added) return QVariant();
    const Row& row = m_rows[m_pos];
    const int f = fieldIndex(field);
    return row.state == State::Modified ? row.original.value(f) : row.values.value(f);
}

QString Recordset::textAt(int record, int field) const { return valueAt(record, field).toString(); }

void Recordset::setValue(int field, const QVariant& v) { setValueAt(m_pos, field, v); }

void Recordset::setValue(const QString& field, const QVariant& v)
{
    int i = fieldIndex(field);
    if (i < 0) throw DbError(QStringLiteral("没有字段 %1").arg(field));
    setValue(i, v);
}

// Tests the schema found by requery(), not the table name, since the write methods need the
// schema's columns.
void Recordset::refuseIfReadOnly() const
{
    if (!m_schema) throw DbError(QStringLiteral("这些数据是只读的，不能修改。"));
}

// All checks come before the row is touched, so a refused value leaves both the field and the
// row's state as they were.
void Recordset::setValueAt(int record, int field, const QVariant& v)
{
    refuseIfReadOnly();
    if (record < 0 || record >= m_rows.size()) throw DbError(QStringLiteral("没有当前记录"));
    if (field < 0 || field >= m_fields.size()) throw DbError(QStringLiteral("没有该字段"));
    if (!fits(fieldType(field), v)) throw DataFormatError(m_fields[field], v.toString());
    if (const QString why = refusal(field, v); !why.isEmpty()) throw DataFormatError(m_fields[field], v.toString(), why);
    Row& r = m_rows[record];
    QVariant nv = v;
    // Blank text in a field that is neither text nor date is held as null. In text and date fields
    // it stays the text that was typed.
    if (v.typeId() == QMetaType::QString && fieldType(field) != Schema::Type::Text
        && fieldType(field) != Schema::Type::DateTime && v.toString().trimmed().isEmpty())
        nv = QVariant();
    else if (nv.isValid() && !nv.isNull())
        nv = normalise(field, toDb(field, nv));
    r.values[field] = nv;
    // An added row stays Added, so it is still inserted and not updated. Setting a value equal to
    // the old one also marks the row Modified; writeRow() then finds nothing to set and sends no
    // SQL.
    if (r.state == State::Unchanged) r.state = State::Modified;
    emit valueChanged(record, field);
}

// The new row goes to the end and becomes current. A pending edit on the row being left is written
// first, as in move(), and a failure there means that no row is added.
void Recordset::addNew()
{
    refuseIfReadOnly();
    if (m_locking == Locking::Optimistic && m_pos >= 0 && m_pos < m_rows.size()
        && m_rows[m_pos].state != State::Unchanged)
        update();
    Row r;
    for (int i = 0; i < m_fields.size(); ++i) {
        QVariant def;
        int c = m_tableColumn.value(i, -1);
        if (c >= 0 && m_schema) def = m_schema->columns[c].defaultValue;
        r.values << (def.isValid() ? normalise(i, def) : QVariant());
    }
    // Null lists of full length, so that indexing by field works before the row has ever been
    // stored.
    r.original = QVariantList(m_fields.size());
    r.stored = QVariantList(m_fields.size());
    r.state = State::Added;
    m_rows << r;
    // Sent while m_pos still names the old row; listeners learn the new position from the signal
    // that follows.
    emit recordInserted(m_rows.size() - 1);
    m_pos = m_rows.size() - 1;
    emit currentChanged(m_pos);
}

// Uses the table's key or, when it has none, its identity column. The result is empty if any part
// was not read: with a key of two columns and one of them in the query, the row counts as keyless.
// m_schema must not be null.
QList<int> Recordset::identifyingFields() const
{
    QStringList keys = m_schema->key;
    for (const Schema::Column& c : m_schema->columns)
        if (c.type == Schema::Type::Identity && keys.isEmpty()) keys << c.name;
    QList<int> fields;
    for (const QString& k : keys) {
        const int f = fieldIndex(k);
        if (f < 0 || m_tableColumn[f] < 0) return {}; // the key was not read
        fields << f;
    }
    return fields;
}

namespace {
// Two nulls count as the same here, unlike in SQL, and a null never equals a value.
bool sameStored(const QVariant& a, const QVariant& b)
{
    const bool aNull = a.isNull() || !a.isValid(), bNull = b.isNull() || !b.isValid();
    return aNull || bNull ? aNull == bNull : a == b;
}
}

// Builds the condition that finds a row only while it still holds what was read. Binds are
// appended in the order of the placeholders, so a caller must already have put in those of any
// text before the WHERE. Example: key id 7, name changed from A to B, gives the binds B (SET), 7,
// A, B.
QString Recordset::whereAsRead(QSqlDatabase db, const Row& row, bool mayHoldNew, QVariantList& binds) const
{
    // The key finds the row (by its index); every other column read must
    // still hold what was read. Without the key read, every column read
    // finds it, as read.
    const QList<int> key = identifyingFields();
    QStringList parts;
    for (int f = 0; f < m_fields.size(); ++f) {
        if (m_tableColumn[f] < 0) continue;
        const QString column = Sql::quoted(m_fields[f]);
        const QVariant& read = row.stored.value(f);
        if (key.isEmpty() || key.contains(f)) {
            // "= NULL" is never true in SQL, so a null read needs "is null", which takes no bind.
            if (read.isNull() || !read.isValid()) {
                parts << column + QStringLiteral(" is null");
            } else {
                parts << column + QStringLiteral(" = ?");
                binds << read;
            }
            continue;
        }
        const QString holds = Dialect::holdsBound(db, column);
        const bool changed = mayHoldNew && fieldWritable(f)
            && !(row.values[f] == row.original[f] && row.values[f].isNull() == row.original[f].isNull());
        if (changed) {
            // Already what this write stores (a step of the same save wrote
            // it first) is no change by anyone else.
            parts << u'(' + holds + QStringLiteral(" or ") + holds + u')';
            binds << read << toDb(f, row.values[f]);
        } else {
            parts << holds;
            binds << read;
        }
    }
    return parts.join(QStringLiteral(" and "));
}

// Lists the table's columns in field order. takeReturned() reads them by position, so both must
// skip the same fields.
QString Recordset::returning() const
{
    QStringList columns;
    for (int f = 0; f < m_fields.size(); ++f)
        if (m_tableColumn[f] >= 0) columns << Sql::quoted(m_fields[f]);
    return QStringLiteral(" returning ") + columns.join(u',');
}

// k counts only table columns. With the fields id, a computed total and name, the returned values
// 0 and 1 go to id and name, and total keeps its old value until the next read. original is left
// alone; the callers set it once the write stands.
void Recordset::takeReturned(Row& row, const QVariantList& returned) const
{
    int k = 0;
    for (int f = 0; f < m_fields.size(); ++f) {
        if (m_tableColumn[f] < 0) continue;
        const QVariant v = returned.value(k++);
        row.stored[f] = asStored(v);
        row.values[f] = fromDb(f, v);
    }
}

// Changes the row it is given: hooks may alter it and the returned values overwrite it. Callers
// therefore pass a copy and put it in place only after success. An unchanged row returns true
// without any SQL.
bool Recordset::writeRow(QSqlDatabase db, Row& row)
{
    refuseIfReadOnly();
    if (row.state == State::Added) {
        // Runs before the domain check, so values filled in by the hook, such as a key, are
        // checked too.
        if (m_beforeInsert) m_beforeInsert(db, row.values);
        refuseOutsideDomain(row);
        QStringList cols, marks;
        QVariantList binds;
        for (int f = 0; f < m_fields.size(); ++f) {
            if (m_tableColumn[f] < 0) continue;
            const Schema::Column& c = m_schema->columns[m_tableColumn[f]];
            // Left out so that the database assigns the number; takeReturned() then brings it into
            // the row.
            if (c.type == Schema::Type::Identity && row.values[f].isNull()) continue;
            // A null in a column with a default is left out as well, so the table's default
            // applies even if the user had cleared the field.
            if (row.values[f].isNull() && c.defaultValue.isValid()) continue;
            cols << Sql::quoted(m_fields[f]);
            marks << QStringLiteral("?");
            binds << toDb(f, row.values[f]);
        }
        // When every column was left out, an empty column list would not be valid SQL.
        const QString sql = cols.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_table)
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(m_table, cols.join(u','), marks.join(u','));
        // What the row holds as stored, a key the database gave and the
        // defaults included.
        const QList<QVariantList> written = Sql::rows(db, sql + returning(), binds);
        if (!written.isEmpty()) takeReturned(row, written.first());
        if (m_afterInsert) m_afterInsert(db, row.values);
    } else if (row.state == State::Modified) {
        refuseOutsideDomain(row);
        QStringList sets;
        QVariantList binds;
        for (int f = 0; f < m_fields.size(); ++f) {
            if (!fieldWritable(f)) continue;
            if (row.values[f] == row.original[f] && row.values[f].isNull() == row.original[f].isNull()) continue;
            sets << Sql::quoted(m_fields[f]) + QStringLiteral(" = ?");
            binds << toDb(f, row.values[f]);
        }
        // With no field changed, no statement is sent, the update hook is not called and the row
        // counts as written.
        if (!sets.isEmpty()) {
            // Called after the SET binds are in place, because the WHERE binds follow them in the
            // statement.
            const QString where = whereAsRead(db, row, true, binds);
            const QList<QVariantList> written = Sql::rows(
                db, QStringLiteral("UPDATE %1 SET %2 WHERE %3%4").arg(m_table, sets.join(u','), where, returning()), binds);
            // No row returned means that no row matched the condition.
            if (written.isEmpty()) return false;
            const QVariantList before = row.original;
            takeReturned(row, written.first());
            if (m_afterUpdate) m_afterUpdate(db, before, row.values);
        }
    }
    return true;
}

// The condition uses the stored values, so pending edits on the row play no part in finding it.
// The hook gets the original values for the same reason.
bool Recordset::deleteRow(QSqlDatabase db, const Row& row)
{
    refuseIfReadOnly();
    QVariantList binds;
    const QString where = whereAsRead(db, row, false, binds);
    if (Sql::exec(db, QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_table, where), binds) == 0) return false;
    if (m_afterDelete) m_afterDelete(db, row.original);
    return true;
}

// Returns a fresh Unchanged row, or nothing when the query no longer gives it. A row can also drop
// out because it no longer meets the query's own filter. Without a key, all table columns as read
// must match.
std::optional<Recordset::Row> Recordset::readAgain(const Row& row) const
{
    // The record set's own query, so that joined and computed fields are
    // read again too; the row is the one with the key it was read with.
    QList<int> key = identifyingFields();
    const bool keyless = key.isEmpty();
    if (keyless)
        for (int f = 0; f < m_fields.size(); ++f)
            if (m_tableColumn[f] >= 0) key << f;
    std::optional<Row> found, only;
    int rows = 0;
    Sql::readThrough(connection(), m_query, m_binds, [&](QSqlQuery& q) {
        while (q.next()) {
            if (++rows == 1) only = rowOf(q);
            if (found) continue; // read to the end: the connection is free afterwards
            bool same = true;
            for (int f : key) same = same && sameStored(q.value(f), row.stored.value(f));
            if (same) found = rowOf(q);
        }
    });
    // A table without a key that holds one row (the document counters):
    // the set read that row and the query still gives one, so it is that
    // row, changed, not another one.
    if (!found && keyless && rows == 1 && m_rows.size() + m_deleted.size() == 1) return only;
    return found;
}

// Moves the base of comparison without losing what was typed. Example: 5 was read, 8 typed, and
// the row now holds 6: stored and original become 6 and the value stays 8. An untouched field
// takes 6 as its value too. No signal is sent.
void Recordset::takeAsRead(const QStringList& fields)
{
    if (m_pos < 0 || m_pos >= m_rows.size()) return;
    Row& r = m_rows[m_pos];
    if (r.state == State::Added) return;
    const std::optional<Row> now = readAgain(r);
    if (!now) return; // gone: the write finds no row and says so
    for (const QString& name : fields) {
        const int f = fieldIndex(name);
        if (f < 0) continue;
        // Must be worked out before original is overwritten below, or a typed change could no
        // longer be told from the new base.
        const bool typed = !(r.values[f] == r.original[f] && r.values[f].isNull() == r.original[f].isNull());
        r.stored[f] = now->stored[f];
        r.original[f] = now->original[f];
        if (!typed) r.values[f] = now->values[f];
    }
}

// Brings the set in line with the database before throwing, so whoever catches the error already
// sees the present state. The signals are sent first for the same reason.
void Recordset::refuseChanged(int record)
{
    const std::optional<Row> now = readAgain(m_rows[record]);
    if (now) {
        m_rows[record] = *now;
        emit valueChanged(record, -1);
        if (record == m_pos) emit currentChanged(m_pos);
        throw StaleData(kChangedElsewhere);
    }
    m_rows.removeAt(record);
    emit recordRemoved(record);
    // Keeps the same record current when an earlier one goes. If the current one goes, its
    // successor takes its place, or the previous one if it was last: of 3 rows with position 2
    // removed, position 1 becomes current.
    if (m_pos > record || m_pos >= m_rows.size()) m_pos = m_rows.isEmpty() ? -1 : qMax(0, m_pos - 1);
    emit currentChanged(m_pos);
    throw StaleData(kDeletedElsewhere);
}

void Recordset::refuseDeletion(int deleted)
{
    // Read before the removal below: the argument refers into m_deleted, and the single-row rule
    // in readAgain() counts the rows in that list.
    const std::optional<Row> now = readAgain(m_deleted[deleted]);
    m_deleted.removeAt(deleted);
    if (!now) throw StaleData(kDeletedElsewhere);
    // Back in view as it now stands, at the end as cancelBatch() puts it.
    m_rows << *now;
    emit recordInserted(m_rows.size() - 1);
    if (m_pos < 0) {
        m_pos = 0;
        emit currentChanged(m_pos);
    }
    throw StaleData(kChangedElsewhere);
}

// Does nothing in batch mode, so code shared by both modes can call it.
void Recordset::update()
{
    if (m_locking == Locking::BatchOptimistic) return;
    if (m_pos < 0 || m_pos >= m_rows.size()) return;
    Row& r = m_rows[m_pos];
    if (r.state == State::Unchanged) return;
    // The write works on a copy, so an exception from a hook, a check or the database leaves the
    // row and its pending state untouched.
    Row copy = r;
    bool written = false;
    if ((copy.state == State::Added && (m_beforeInsert || m_afterInsert))
        || (copy.state == State::Modified && m_afterUpdate)) {
        // What the hook reads and the insert share one transaction.
        Transaction tx(connection());
        written = writeRow(connection(), copy);
        if (written) tx.commit();
    } else {
        written = writeRow(connection(), copy);
    }
    // Called after the transaction's block has ended, so the second read is not part of the failed
    // write.
    if (!written) refuseChanged(m_pos);
    // The values the database returned become the new base for finding changes.
    copy.original = copy.values;
    copy.state = State::Unchanged;
    r = copy;
    emit valueChanged(m_pos, -1);
}

void Recordset::updateBatch()
{
    if (!hasPendingChanges()) return;
    {
        Transaction tx(connection());
        writeBatch();
        tx.commit();
    }
    // Only after the commit; an exception above leaves the changes marked as pending.
    acceptBatch();
}

void Recordset::writeBatch()
{
    // Cleared first, so that acceptBatch() cannot take rows left from an earlier batch whose
    // caller rolled back.
    m_hasWritten = false;
    if (!hasPendingChanges()) return;
    QSqlDatabase db = connection();
    // Hooks and returned values change this copy only. Its indexes match m_rows, which is why
    // refuseChanged(i) can be given the same number.
    QList<Row> rows = m_rows;
    Transaction tx(db);
    // Deletions go first, so that an added row can reuse a unique key which a deleted row held.
    for (int i = 0; i < m_deleted.size(); ++i)
        if (!deleteRow(db, m_deleted[i])) {
            tx.rollback();
            refuseDeletion(i);
        }
    for (int i = 0; i < rows.size(); ++i)
        if (!writeRow(db, rows[i])) {
            tx.rollback();
            refuseChanged(i);
        }
    tx.commit();
    m_written = rows;
    m_hasWritten = true;
}

// Replaces all rows with those that were written, so an edit made between writeBatch() and this
// call would be lost. Row count and order are the same, so m_pos stays valid. Without a completed
// writeBatch() nothing happens.
void Recordset::acceptBatch()
{
    if (!m_hasWritten) return;
    m_hasWritten = false;
    QList<Row> rows = m_written;
    m_written.clear();
    for (int i = 0; i < rows.size(); ++i) {
        rows[i].original = rows[i].values;
        rows[i].state = State::Unchanged;
    }
    m_rows = rows;
    m_deleted.clear();
    emit valueChanged(-1, -1);
}

void Recordset::cancelBatch()
{
    // Goes backwards so that removing a row does not shift those still to be visited.
    for (int i = m_rows.size() - 1; i >= 0; --i) {
        if (m_rows[i].state == State::Added) {
            m_rows.removeAt(i);
            emit recordRemoved(i);
            if (m_pos >= i) m_pos = qMin(m_pos, int(m_rows.size()) - 1);
        } else if (m_rows[i].state == State::Modified) {
            m_rows[i].values = m_rows[i].original;
            m_rows[i].state = State::Unchanged;
            emit valueChanged(i, -1);
        }
    }
    if (!m_deleted.isEmpty()) {
        // Deleted rows come back at the end; a requery restores their order.
        for (Row& d : m_deleted) {
            // A row may have been edited before it was deleted, so its values go back to what was
            // read as well.
            d.values = d.original;
            d.state = State::Unchanged;
            m_rows << d;
            emit recordInserted(m_rows.size() - 1);
        }
        m_deleted.clear();
    }
    if (m_pos < 0 && !m_rows.isEmpty()) m_pos = 0;
    emit currentChanged(m_pos);
}

// Pending edits on the row are dropped, not written first. An added row is not in the table yet
// and is only taken out of the list.
void Recordset::deleteCurrent()
{
    if (m_pos < 0 || m_pos >= m_rows.size()) return;
    refuseIfReadOnly();
    Row r = m_rows[m_pos];
    if (r.state != State::Added) {
        if (m_locking == Locking::Optimistic) {
            // What a hook writes and the delete share one transaction.
            std::optional<Transaction> tx;
            if (m_afterDelete) tx.emplace(connection());
            if (!deleteRow(connection(), r)) refuseChanged(m_pos);
            if (tx) tx->commit();
        } else {
            // Keeps the stored values that writeBatch() needs to find the row later.
            m_deleted << r;
        }
    }
    const int at = m_pos;
    m_rows.removeAt(at);
    emit recordRemoved(at);
    // The next record moves into the gap; after deleting the last one, the new last becomes
    // current, or -1 when none is left.
    m_pos = m_rows.isEmpty() ? -1 : qMin(at, int(m_rows.size()) - 1);
    emit currentChanged(m_pos);
}

bool Recordset::hasPendingChanges() const
{
    // Batch deletions are no longer in m_rows, so the loop below would miss them.
    if (!m_deleted.isEmpty()) return true;
    for (const Row& r : m_rows)
        if (r.state != State::Unchanged) return true;
    return false;
}

bool Recordset::isRecordPending(int record) const
{
    return record >= 0 && record < m_rows.size() && m_rows[record].state != State::Unchanged;
}

bool Recordset::isRecordAdded(int record) const
{
    return record >= 0 && record < m_rows.size() && m_rows[record].state == State::Added;
}

// Each set writes through its own connection(), so all of them must use db for the one transaction
// to cover them.
void Recordset::saveTogether(QSqlDatabase db, const QList<Recordset*>& sets, const std::function<void(QSqlDatabase)>& first)
{
    {
        Transaction tx(db);
        if (first) first(db);
        for (Recordset* r : sets) r->writeBatch();
        tx.commit();
    }
    // A separate pass after the commit: if any set fails, none has been marked as written.
    for (Recordset* r : sets) r->acceptBatch();
}
