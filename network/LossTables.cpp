/*
 * Builds the two queries of the transformer-loss quick table. Both start from one select whose
 * tail is left open as %1: the full list puts a sort order there, the filter a where clause. The
 * texts typed by the user stay in the binds and never enter the statement.
 */
#include "LossTables.h"
#include "NumberReader.h"
#include "Decimal.h"
#include "NetworkTables.h"
#include "Statements.h"

namespace Dictionaries {

namespace {
using schema::TransformerLosses;

// The table's columns; what follows the table (%1) is the caller's.
const QString& lossSelect()
{
    return Sql::text<"SELECT {TransformerLosses}.{TransformerLosses.number} as {TransformerLosses.number}, "
                     "{TransformerLosses.energyRange}, {TransformerLosses.model}, {TransformerLosses.capacity}, "
                     "{TransformerLosses}.{TransformerLosses.activeLoss}, "
                     "{TransformerLosses}.{TransformerLosses.reactiveLoss} FROM {TransformerLosses}%1",
                     TransformerLosses>;
}
}

DictionaryQuery lossTableQuery()
{
    return {lossSelect().arg(Sql::text<" order by {TransformerLosses.number}", TransformerLosses>), {},
            TransformerLosses::table()};
}

std::optional<DictionaryQuery> lossTableFilter(const QString& model, const QString& capacity)
{
    // No query at all, which the caller can tell apart from a query that finds no row.
    if (model.isEmpty() && capacity.isEmpty()) return std::nullopt;
    QStringList where;
    QVariantList binds;
    if (!model.isEmpty()) {
        where << Sql::text<"{TransformerLosses.model} = ?", TransformerLosses>;
        binds << model;
    }
    if (!capacity.isEmpty()) {
        // The capacity is compared as a number, so it is read first and then bound in the form its
        // column takes.
        if (auto c = NumberReader::number(capacity)) {
            where << Sql::text<"{TransformerLosses.capacity} = ?", TransformerLosses>;
            binds << Sql::bind(TransformerLosses::capacity, *c);
        } else {
            where << QStringLiteral("1=0"); // a capacity that is not a number matches no row
        }
    }
    // Filled from the inside out: the conditions go into the where clause, then the clause into
    // the select. For both inputs the tail is "where model = ? and capacity = ?", binds in that
    // order.
    return DictionaryQuery{lossSelect().arg(Sql::text<" where %1">.arg(where.join(QStringLiteral(" and ")))), binds,
                           TransformerLosses::table()};
}

}
