/*
 * Holds the log in memory between one read and one write. The constructor decodes every line of
 * the file into records, add appends to them, and save writes all of them out again, so an added
 * record reaches the disk only with the next save. encode and decode are the two halves of the
 * line format, and canRecord is the test each value must pass before save writes anything.
 */
#include "BackupLog.h"
#include "Session.h"
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {
const char* const kEncoding = "GBK";
const QChar kQuote = QLatin1Char('"');
const QChar kTab = QLatin1Char('\t');

// Pads but never cuts: at width 12, "20240105" gains four spaces, while a longer path comes back
// unchanged.
QString padded(const QString& v, int width) { return v.size() >= width ? v : v.leftJustified(width); }

QString piece(const QString& v) { return v.isEmpty() ? QString() : kQuote + v + kQuote; }

// A quoted piece loses its quotes; one written by hand without them is
// taken as it stands.
QString unquoted(QString v)
{
    if (v.startsWith(kQuote)) {
        v.remove(0, 1);
        if (v.endsWith(kQuote)) v.chop(1);
    }
    return v;
}
} // namespace

BackupLog::BackupLog(const QString& file) : m_file(file)
{
    QFile f(file);
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly)) {
        m_readError = f.errorString();
        return;
    }
    QStringDecoder toText(kEncoding);
    const QString text = toText(f.readAll());
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.isEmpty()) continue;
        m_records << decode(line);
    }
}

bool BackupLog::canRecord(const QString& value)
{
    for (const QChar c : value)
        if (c == kTab || c == kQuote || c == QLatin1Char('\r') || c == QLatin1Char('\n')) return false;
    // The round trip through the code page also catches a character that was replaced by another
    // without an error being raised.
    QStringEncoder toBytes(kEncoding);
    const QByteArray bytes = toBytes(value);
    return !toBytes.hasError() && QStringDecoder(kEncoding)(bytes) == value;
}

QString BackupLog::defaultFile() { return Paths::inProgramFolder(QStringLiteral("baklog.txt")); }

void BackupLog::add(const QString& date, const QString& user, const QString& path, bool backup)
{
    m_records << BackupRecord{padded(date, kDateWidth), padded(user, kUserWidth), padded(path, kPathWidth),
                              backup ? QStringLiteral("1") : QStringLiteral("0")};
}

QString BackupLog::encode(const BackupRecord& r)
{
    return QStringList{piece(r.date), piece(r.user), piece(r.path), piece(r.bz)}.join(kTab);
}

// Splitting gives at least one piece even for an empty line, so last() is valid. Pieces a and b
// become a, b, b, b; pieces after the fourth are dropped.
BackupRecord BackupLog::decode(const QString& line)
{
    // A line with fewer pieces gives its last piece to the fields left.
    QStringList pieces = line.split(kTab);
    while (pieces.size() < 4) pieces << pieces.last();
    return {unquoted(pieces[0]), unquoted(pieces[1]), unquoted(pieces[2]), unquoted(pieces[3])};
}

bool BackupLog::save(QString* reason) const
{
    // The new content goes to a temporary file that takes the log's place only at commit, so every
    // earlier return leaves the old file alone.
    QSaveFile f(m_file);
    auto failed = [&] {
        if (reason) *reason = f.errorString();
        f.cancelWriting();
        return false;
    };
    if (!f.open(QIODevice::WriteOnly)) return failed();
    // All records are checked before the first byte is written, those read from the file included;
    // one unfit value refuses the whole save.
    for (const BackupRecord& r : m_records)
        for (const QString& v : {r.date, r.user, r.path, r.bz})
            if (!canRecord(v)) {
                if (reason) *reason = QStringLiteral("“%1”不能记入备份记录。").arg(v.trimmed());
                f.cancelWriting();
                return false;
            }
    QStringEncoder toBytes(kEncoding);
    for (const BackupRecord& r : m_records) {
        const QByteArray line = toBytes(encode(r) + QStringLiteral("\r\n"));
        if (f.write(line) != line.size()) return failed();
    }
    if (!f.commit()) {
        if (reason) *reason = f.errorString();
        return false;
    }
    return true;
}
