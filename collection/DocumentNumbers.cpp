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
    const QString column = Sql::quoted(columnOf(counter));
    Transaction t(db);
    const int changed = Sql::exec(db, QStringLiteral("UPDATE pjbh SET %1 = COALESCE(%1, 0) + 1").arg(column));
    if (changed != 1)
        throw DbError(QStringLiteral("pjbh must hold exactly one row of document numbers (found %1)").arg(changed));
    auto q = Sql::run(db, QStringLiteral("SELECT %1 FROM pjbh").arg(column));
    if (!q.next())
        throw DbError(QStringLiteral("pjbh has no row of document numbers"));
    const qint64 n = q.value(0).toLongLong();
    t.commit();
    return n;
}

qint64 lastDocumentNumber(QSqlDatabase db, Counter counter)
{
    auto q = Sql::run(db, QStringLiteral("SELECT %1 FROM pjbh").arg(Sql::quoted(columnOf(counter))));
    return q.next() ? q.value(0).toLongLong() : 0;
}

}
