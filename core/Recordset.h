#pragma once
// The data control behind every bound grid, field and list: a query, the rows
// it returned, a current record, and the two ways of saving edits:
//   Optimistic       an edited record is written when the current record moves
//                    away from it, and by updateBatch();
//   BatchOptimistic  every edit waits until updateBatch() writes them together.
// cancelBatch() drops whatever is still pending in either mode.
// Rows are written only to the table named by setTable(); a record set
// without one is read-only and every write throws DbError. The column types
// and the key columns come from that table's schema (all original values when
// the table has no key). Fields that are not columns of the table (joins,
// computed values) are read as text unless setFieldType() says otherwise.
//
// Several workstations edit the same rows. An update or a delete finds its
// row by the key and by every column of the table the record set read, each
// compared in the form the database holds it (null-safe, exact); a column
// the update changes may also hold already the value it writes. When no row
// is found, another workstation changed or deleted it meanwhile: nothing is
// written, the record is read again from the record set's query (its pending
// changes dropped; gone when the row is) and StaleData is thrown with
// kChangedElsewhere or kDeletedElsewhere. Each write reads back what it
// stored, so the next save compares with that.
//
// A field is named by its name, or by its column's handle (core/Columns.h),
// which also gives and takes the column's C++ value:
//   rs.setTable(OperatorAccounts::table());
//   const QString role = rs.get(OperatorAccounts::role);
//   rs.set(Parameters::value, Decimal(5));
#include "Columns.h"
#include "Schema.h"
#include "Sql.h"
#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <optional>

// The sentences of a save refused because another workstation changed or
// deleted the record meanwhile (the record shows it as it now stands).
inline const QString kChangedElsewhere = QStringLiteral("该记录已被其他工作站修改，请刷新后重新输入！");
inline const QString kDeletedElsewhere = QStringLiteral("该记录已被其他工作站删除，没有保存！");

// A value that does not fit its column (text in a number column ...), or
// one outside the column's domain (a negative price, a share above one, a
// name left empty or too long): then `reason` is the sentence that says so,
// naming the field (Schema::outsideDomain).
class DataFormatError : public DbError {
public:
    DataFormatError(const QString& field, const QString& text, const QString& reason = {});
    QString field() const { return m_field; }
    QString reason() const { return m_reason; }

private:
    QString m_field;
    QString m_reason;
};

class Recordset : public QObject {
    Q_OBJECT
public:
    enum class Locking { Optimistic, BatchOptimistic };

    explicit Recordset(QObject* parent = nullptr);

    void setConnection(QSqlDatabase db);
    QSqlDatabase connection() const;
    void setQuery(const QString& statement, const QVariantList& binds = {});
    QString query() const { return m_query; }
    void setLocking(Locking l) { m_locking = l; }
    Locking locking() const { return m_locking; }
    // The table that edits are written to (a registered table); empty: the
    // record set is read-only.
    void setTable(const QString& table) { m_tableName = table.toLower(); }
    QString table() const { return m_table; }
    bool isReadOnly() const { return m_schema == nullptr; }
    // The type of a field that is not a column of the table (a joined or
    // computed value), e.g. a sum of amounts read as Decimal.
    void setFieldType(const QString& field, Schema::Type type) { m_extraTypes.insert(field, type); }
    // Called for an added record right before it is inserted, inside the
    // write's transaction, with the record's values by field: it may change
    // them (a key numbered at save time) or throw to refuse the write.
    using InsertHook = std::function<void(QSqlDatabase db, QVariantList& values)>;
    void setBeforeInsert(InsertHook hook) { m_beforeInsert = std::move(hook); }
    // Called for an added record right after its insert, inside the same
    // transaction, with the values as written (a key the database gave
    // included): it may write what the record set does not show, or throw to
    // take the insert back.
    void setAfterInsert(InsertHook hook) { m_afterInsert = std::move(hook); }
    // Called for a changed record right after its update, inside the write's
    // transaction, with the values it had and has: it may check what the
    // change leaves behind, or throw to take the update back.
    using UpdateHook = std::function<void(QSqlDatabase db, const QVariantList& before, const QVariantList& after)>;
    void setAfterUpdate(UpdateHook hook) { m_afterUpdate = std::move(hook); }
    // Called for a stored record right after its delete, inside the same
    // transaction, with the values it had: it may write what follows from
    // the delete, or throw to take it back.
    using DeleteHook = std::function<void(QSqlDatabase db, const QVariantList& values)>;
    void setAfterDelete(DeleteHook hook) { m_afterDelete = std::move(hook); }

    // Run (or run again) the query; pending edits are dropped. Throws DbError.
    void requery();
    bool isOpen() const { return m_open; }

    int fieldCount() const { return m_fields.size(); }
    QString fieldName(int field) const { return m_fields.value(field); }
    int fieldIndex(const QString& name) const;
    Schema::Type fieldType(int field) const;
    bool fieldWritable(int field) const;

    int recordCount() const { return m_rows.size(); }
    int position() const { return m_pos; }
    // Whether a record is current (neither before the first nor after the last).
    bool hasCurrent() const { return m_pos >= 0 && m_pos < m_rows.size(); }
    bool bof() const { return m_pos < 0; }
    bool eof() const { return m_pos < 0 || m_pos >= m_rows.size(); }
    // Makes `record` current; under optimistic locking the record left is
    // written first (a failing write throws and the position stays).
    void move(int record);
    void moveFirst() { move(m_rows.isEmpty() ? -1 : 0); }
    void moveLast() { move(m_rows.size() - 1); }
    void moveNext();
    void movePrevious();

    QVariant value(int field) const;
    QVariant value(const QString& field) const;

    // By a column's handle: the current record's value as the column's C++
    // type (NULL reads as the type's empty value), nothing for NULL, the
    // value set, the field's place (-1 when the query has no such field).
    template <class Cpp> Cpp get(const Schema::ColumnOf<Cpp>& column) const { return typed<Cpp>(value(column.name())); }
    template <class Cpp> std::optional<Cpp> maybe(const Schema::ColumnOf<Cpp>& column) const
    {
        const QVariant v = value(column.name());
        if (v.isNull()) return std::nullopt;
        return typed<Cpp>(v);
    }
    template <class Cpp> void set(const Schema::ColumnOf<Cpp>& column, const std::type_identity_t<Cpp>& v)
    {
        setValue(column.name(), untyped(v));
    }
    int fieldIndex(const Schema::ColumnInfo& column) const { return fieldIndex(column.name()); }
    // A record's value of the column, as get() gives it.
    template <class Cpp> Cpp getAt(int record, const Schema::ColumnOf<Cpp>& column) const
    {
        return typed<Cpp>(valueAt(record, fieldIndex(column)));
    }
    // A field's value as its column's C++ type, from the form a record set
    // holds it in (a Decimal as the text of its units, not millionths).
    template <class Cpp> static Cpp typed(const QVariant& v)
    {
        if constexpr (std::is_same_v<Cpp, Decimal>) return v.isNull() ? Decimal() : Decimal::fromVariant(v);
        else return Schema::Stored<Cpp>::read(v);
    }
    template <class Cpp> static QVariant untyped(const Cpp& v)
    {
        if constexpr (std::is_same_v<Cpp, Decimal>) return v.toString();
        else return Schema::Stored<Cpp>::write(v);
    }
    QVariant valueAt(int record, int field) const;
    // The current record's value as read from the database, before any
    // pending change; null for an added record or none.
    QVariant originalValue(const QString& field) const;
    QString textAt(int record, int field) const;
    // Set a field of the current record. A text that the column cannot take,
    // or a value outside its domain, throws DataFormatError and changes
    // nothing. A required field left empty is refused by the write that
    // would store it (DataFormatError, nothing written).
    void setValue(int field, const QVariant& v);
    void setValue(const QString& field, const QVariant& v);
    void setValueAt(int record, int field, const QVariant& v);
    // Whether a text fits a column type (the grid's data-format check).
    static bool fits(Schema::Type type, const QVariant& v);
    // Whether a field takes a value: its type, and its column's domain
    // (Schema::Domain) but for `required`, which the write checks. The
    // sentence of a value the domain refuses (empty: none), as setValue()
    // throws it.
    bool takes(int field, const QVariant& v) const;
    QString refusal(int field, const QVariant& v) const;

    void addNew();
    // Optimistic: write the current record if it has pending edits.
    void update();
    // Write every pending change (one transaction; on failure nothing is
    // written and the changes stay pending, but those of a record another
    // workstation changed meanwhile, which is read again). Throws DbError.
    void updateBatch();
    // The two halves of updateBatch() for a save that writes several record
    // sets in one transaction of its own: writeBatch() writes the pending
    // changes inside the caller's transaction and keeps them pending;
    // acceptBatch(), called after the caller's commit, marks them written.
    // When the caller rolls back instead, the changes simply stay pending.
    void writeBatch();
    void acceptBatch();
    // A save of several record sets: in one transaction of its own, `first`
    // (keys claimed, say; may be empty) and then each set's writeBatch(), in
    // order; after the commit each set's acceptBatch(). On failure nothing is
    // written and every change stays pending. Throws DbError.
    static void saveTogether(QSqlDatabase db, const QList<Recordset*>& sets,
                             const std::function<void(QSqlDatabase)>& first = {});
    // For a save whose own step, under the row's lock, read the current
    // record's row and wrote the named columns itself (from the row as it
    // stood): those columns are taken as read from the row as it now holds
    // them, so the write that follows compares them with that, not with what
    // the window read. What the operator typed into them stays pending.
    // Call inside the save's transaction, before writeBatch().
    void takeAsRead(const QStringList& fields);
    // Drop every pending change; added records disappear.
    void cancelBatch();
    // Optimistic: deleted at once. Batch: removed from view, deleted by updateBatch().
    void deleteCurrent();
    bool hasPendingChanges() const;
    bool isRecordPending(int record) const;
    // A record added since the last query or save, not yet in the table.
    bool isRecordAdded(int record) const;

signals:
    void reset();
    void currentChanged(int record);
    void valueChanged(int record, int field);
    void recordInserted(int record);
    void recordRemoved(int record);

private:
    enum class State { Unchanged, Modified, Added };
    struct Row {
        QVariantList values;
        QVariantList original;
        QVariantList stored; // the table's columns as the database gave them, for the compare
        State state = State::Unchanged;
    };

    QVariant normalise(int field, const QVariant& v) const;
    QVariant toDb(int field, const QVariant& v) const;
    QVariant fromDb(int field, const QVariant& v) const;
    void refuseIfReadOnly() const;
    // Throws DataFormatError when the row would store a value outside its
    // column's domain: every column of an added row, the changed ones of
    // another.
    void refuseOutsideDomain(const Row& row) const;
    // False when the row no longer holds what was read (nothing written).
    bool writeRow(QSqlDatabase db, Row& row);
    bool deleteRow(QSqlDatabase db, const Row& row);
    QList<int> identifyingFields() const;
    QString whereAsRead(QSqlDatabase db, const Row& row, bool mayHoldNew, QVariantList& binds) const;
    QString returning() const;
    void takeReturned(Row& row, const QVariantList& returned) const;
    Row rowOf(const QSqlQuery& q) const;
    std::optional<Row> readAgain(const Row& row) const;
    [[noreturn]] void refuseChanged(int record);
    [[noreturn]] void refuseDeletion(int deleted);
    void findTable();

    QSqlDatabase m_db;
    bool m_hasDb = false;
    QString m_query;
    QVariantList m_binds;
    Locking m_locking = Locking::Optimistic;
    QString m_tableName;
    QHash<QString, Schema::Type> m_extraTypes;
    InsertHook m_beforeInsert;
    InsertHook m_afterInsert;
    UpdateHook m_afterUpdate;
    QString m_table;
    const Schema::Table* m_schema = nullptr;
    QStringList m_fields;
    QList<int> m_tableColumn; // index in the schema table, -1 when not a column of it
    QList<Row> m_rows;
    DeleteHook m_afterDelete;
    QList<Row> m_deleted;     // batch deletions not yet written
    QList<Row> m_written;     // rows as writeBatch() wrote them
    bool m_hasWritten = false;
    int m_pos = -1;
    bool m_open = false;
};
