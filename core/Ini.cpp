/*
 * Looks up INI values by passing a file's lines through a callback: fileText decodes the bytes,
 * eachLine tracks the current section, and the lookups stop the walk at their first match. Nothing
 * is cached, so each call reads the file again. A file that cannot be opened gives the same result
 * as a missing key.
 */
#include "Ini.h"
#include "Session.h"
#include <QFile>
#include <QStringDecoder>

namespace {
QString fileText(const QString& path, bool* ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    if (!*ok) return {};
    const QByteArray bytes = f.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) { // files written on older workstations are GBK
        QStringDecoder gbk("GBK");
        if (gbk.isValid()) text = gbk.decode(bytes);
    }
    // A byte order mark left in place would hide the '[' of a header on the first line.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

// f returns false to end the walk. Headers come with empty key and value, and keys before the
// first header with an empty section.
template <typename F>
void eachLine(const QString& path, F f)
{
    bool ok = false;
    const QString text = fileText(path, &ok);
    if (!ok) return;
    QString section;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[')) {
            int end = line.indexOf(u']');
            section = (end < 0 ? line.mid(1) : line.mid(1, end - 1)).trimmed();
            if (!f(section, QString(), QString(), true)) return;
            continue;
        }
        int eq = line.indexOf(u'=');
        if (eq < 0) continue;
        QString value = line.mid(eq + 1).trimmed();
        // The length test keeps a lone quote from counting as both ends. Blanks inside the quotes
        // stay.
        if (value.size() >= 2 && ((value.startsWith(u'"') && value.endsWith(u'"'))
                                  || (value.startsWith(u'\'') && value.endsWith(u'\''))))
            value = value.mid(1, value.size() - 2);
        if (!f(section, line.left(eq).trimmed(), value, false)) return;
    }
}
} // namespace

std::optional<QString> Ini::read(const QString& path, const QString& section, const QString& key)
{
    std::optional<QString> found;
    eachLine(path, [&](const QString& sec, const QString& k, const QString& v, bool header) {
        // A section that appears twice is searched in both places, and the first matching key
        // wins.
        if (header || sec.compare(section, Qt::CaseInsensitive) != 0) return true;
        if (k.compare(key, Qt::CaseInsensitive) == 0) {
            found = v;
            return false;
        }
        return true;
    });
    return found;
}

bool Ini::hasSection(const QString& path, const QString& section)
{
    bool found = false;
    eachLine(path, [&](const QString& sec, const QString&, const QString&, bool header) {
        if (header && sec.compare(section, Qt::CaseInsensitive) == 0) {
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

QString ReadIniString(const QString& section, const QString& key, int size, const QString& path)
{
    auto v = Ini::read(path, section, key);
    if (!v) return QStringLiteral("null");
    // Size 50 keeps up to 49 characters; a size of 1 or less gives empty text, not "null".
    return v->left(qMax(0, size - 1));
}

QString WorkstationName()
{
    return ReadIniString(QStringLiteral("SERVER"), QStringLiteral("NAME"), 50,
                         Paths::inProgramFolder(QStringLiteral("system.ini")));
}
