#include "DocumentNumbers.h"
#include "Sql.h"

namespace {

QString columnOf(Documents::Counter counter)
{
    switch (counter) {
    case Documents::Counter::Invoice: return QStringLiteral("发票编号");
    case Documents::Counter::Prepayment: return QStringLiteral("预交费编号");
    case Documents::Counter::ConnectionFee: return QStringLiteral("贴费编号");
    }
    return {};
}

}

namespace Documents {

qint64 NextDocumentNumber(QSqlDatabase db, Counter counter)
{
    // One statement counts up and reads the new number back; the row stays
    // locked by the writer's transaction until it ends. A pjbh of more than
    // one row is left untouched.
    const QString column = Sql::quoted(columnOf(counter));
    const QList<QVariantList> taken = Sql::rows(
        db, QStringLiteral("UPDATE pjbh SET %1 = COALESCE(%1, 0) + 1 WHERE (SELECT count(*) FROM pjbh) = 1 RETURNING %1")
                .arg(column));
    if (taken.size() != 1) {
        const qint64 rows = Sql::rows(db, QStringLiteral("SELECT count(*) FROM pjbh")).value(0).value(0).toLongLong();
        throw DbError(QStringLiteral("pjbh must hold exactly one row of document numbers (found %1)").arg(rows));
    }
    return taken.first().value(0).toLongLong();
}

qint64 lastDocumentNumber(QSqlDatabase db, Counter counter)
{
    auto q = Sql::run(db, QStringLiteral("SELECT %1 FROM pjbh").arg(Sql::quoted(columnOf(counter))));
    return q.next() ? q.value(0).toLongLong() : 0;
}

}
