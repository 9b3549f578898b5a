/*
 * Translates between records and tree keys, and builds the SQL conditions that select rows by part
 * of a code. treeKey() and decodeTreeKey() both rely on keyLetter(), so a new kind needs a letter
 * there and a place in the decoder's list. The conditions carry their values as binds, in
 * placeholder order.
 */
#include "OrgCode.h"

namespace OrgCode {

QChar keyLetter(Node kind)
{
    switch (kind) {
    case Node::Office: return u'z';
    case Node::District: return u't';
    case Node::Customer: return u'h';
    case Node::Meter: return u'b';
    case Node::Line: return u'x';
    case Node::Root: break;
    }
    return {};
}

QString treeKey(Node kind, const QString& code)
{
    if (kind == Node::Root) return kRootKey;
    return keyLetter(kind) + code;
}

std::optional<Decoded> decodeTreeKey(const QString& key)
{
    const QString k = key.trimmed();
    if (k == kRootKey) return Decoded{Node::Root, {}};
    if (k.isEmpty()) return std::nullopt;
    // "t01001" gives District and "01001". The length of the code is not checked, so "z" alone
    // decodes to an office with an empty code.
    for (Node kind : {Node::Office, Node::District, Node::Customer, Node::Meter, Node::Line})
        if (k.front() == keyLetter(kind)) return Decoded{kind, k.mid(1)};
    return std::nullopt;
}

QString codeOfKey(const QString& key, Node kind)
{
    const auto d = decodeTreeKey(key);
    return d && d->kind == kind ? d->code : QString();
}

// An empty prefix has no last character to raise and comes back empty, which is why startsWith()
// handles that case first.
QString prefixEnd(const QString& prefix)
{
    QString end = prefix;
    if (!end.isEmpty()) end.back() = QChar(char16_t(end.back().unicode() + 1));
    return end;
}

Condition startsWith(const QString& quotedColumn, const QString& prefix)
{
    if (prefix.isEmpty()) return {QStringLiteral("1=1"), {}};
    // The upper bound is excluded: for "01" the range takes "01" and "01999" but not "02".
    return {QStringLiteral("(%1 >= ? and %1 < ?)").arg(quotedColumn), {prefix, prefixEnd(prefix)}};
}

// substr counts from 1, so the cut starts at 3 and takes 7 characters: customer "010010001" and
// its meter "01001000101" both give "0010001".
Condition shortCustomerIs(const QString& quotedColumn, const QString& shortNumber)
{
    return {QStringLiteral("substr(%1, %2, %3) = ?").arg(quotedColumn).arg(kOfficeWidth + 1).arg(kShortCustomerWidth),
            {shortNumber}};
}

}
