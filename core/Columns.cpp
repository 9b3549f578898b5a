/*
 * Turns the compile-time column declarations into the run-time Table, copying name, type, default,
 * NOT NULL and domain in declared order.
 */
#include "Columns.h"

namespace Schema {

QVariant DefaultValue::variant() const
{
    switch (kind) {
    case Kind::None: return {};
    case Kind::Zero: return 0;
    case Kind::NullText: return QString();
    // This constructor copies the characters, unlike text(), so the variant owns its string.
    case Kind::Text: return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
    }
    return {};
}

QStringList ColumnList::names() const
{
    QStringList out;
    for (int i = 0; i < size; ++i) out << at[i]->name();
    return out;
}

Table fromDeclaration(std::u16string_view name, const ColumnInfo* const* columns, int count)
{
    Table t;
    t.name = text(name);
    for (int i = 0; i < count; ++i) {
        const ColumnInfo& c = *columns[i];
        t.columns << Column{c.name(), c.type, c.defaultValue.variant(), c.notNull, c.domain};
    }
    return t;
}

} // namespace Schema
