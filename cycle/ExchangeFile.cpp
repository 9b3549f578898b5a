#include "ExchangeFile.h"
#include "NumberReader.h"
#include <cstring>
#include "Clock.h"
#include "Dialect.h"
#include "Session.h"
#include "PeriodGuard.h"
#include "DbErrors.h"
#include "OrgCode.h"
#include "ReadingLogic.h"
#include "Sql.h"
#include "CycleTables.h"
#include "NetworkTables.h"
#include "RecordsTables.h"
#include "Statements.h"
#include <QFile>
#include <cstdio>
#include <optional>
#include <QSet>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <shapefil.h>

namespace ExchangeFile {

namespace {

// The terminal's code page. GB18030 encodes every GBK character as GBK does.
QStringEncoder encoder()
{
    QStringEncoder e("GBK");
    if (!e.isValid()) e = QStringEncoder("GB18030");
    return e;
}

QStringDecoder decoder()
{
    QStringDecoder d("GBK");
    if (!d.isValid()) d = QStringDecoder("GB18030");
    return d;
}

// The text in the terminal's code page, cut at a character boundary so that
// it fits `width` bytes. `whole` tells whether nothing was cut.
QByteArray encodedToFit(QStringEncoder& e, const QString& text, int width, bool* whole = nullptr)
{
    e.resetState(); // nothing of the field before
    QByteArray out = e.encode(text);
    if (whole) *whole = out.size() <= width;
    if (out.size() <= width) return out;
    out.clear();
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = e.encode(text.mid(i, n));
        if (out.size() + bytes.size() > width) break;
        out += bytes;
        i += n;
    }
    return out;
}

// Whether every character of the text has a place in the terminal's code
// page: GBK gives each one or two bytes, where GB18030 gives the others four
// and GBK itself an error or a substitute. An encoder of its own: one that
// met an error keeps it.
bool inCodePage(const QString& text)
{
    QStringEncoder e = encoder();
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString c = text.mid(i, n);
        e.resetState();
        const QByteArray bytes = e.encode(c);
        if (e.hasError() || bytes.isEmpty() || bytes.size() > 2) return false;
        if (bytes.size() == 1 && (bytes[0] == '?' || bytes[0] == '\x1a') && c != QLatin1String("?")) return false;
        i += n;
    }
    return true;
}

// The file under the table library, written or read record after record.
// The library seeks to each record before writing it and writes the file's
// end mark after it, so that on a stream every record cost a flush and a
// write of its own; it seeks to each record it reads as well, a call to the
// system per record. The file is kept in memory instead, read whole when
// opened, and written whole when closed if it changed; a close that could
// not write it says so (closeFailed), as the library does not ask.
struct Stream {
    FILE* file = nullptr;
    QByteArray data;
    qint64 at = 0;
    bool changed = false;
};
thread_local bool t_closeFailed = false;
SAFile streamOpen(const char* name, const char* access)
{
    FILE* f = std::fopen(name, access);
    if (!f) return nullptr;
    auto* s = new Stream{f, {}, 0, false};
    if (access[0] == 'r') {
        char chunk[65536];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;) s->data.append(chunk, qsizetype(got));
        if (std::ferror(f)) {
            std::fclose(f);
            delete s;
            return nullptr;
        }
    }
    return reinterpret_cast<SAFile>(s);
}
Stream* streamOf(SAFile f) { return reinterpret_cast<Stream*>(f); }
SAOffset streamRead(void* p, SAOffset size, SAOffset count, SAFile f)
{
    Stream* s = streamOf(f);
    if (size == 0) return 0;
    const qint64 room = std::max<qint64>(0, s->data.size() - s->at);
    const SAOffset whole = std::min<SAOffset>(count, SAOffset(room) / size);
    std::memcpy(p, s->data.constData() + s->at, whole * size);
    s->at += qint64(whole * size);
    return whole;
}
SAOffset streamWrite(void* p, SAOffset size, SAOffset count, SAFile f)
{
    Stream* s = streamOf(f);
    const qint64 bytes = qint64(size * count);
    if (s->at + bytes > s->data.size()) s->data.resize(s->at + bytes, '\0');
    std::memcpy(s->data.data() + s->at, p, size_t(bytes));
    s->at += bytes;
    s->changed = true;
    return count;
}
SAOffset streamSeek(SAFile f, SAOffset offset, int whence)
{
    Stream* s = streamOf(f);
    const qint64 from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->at : s->data.size();
    const qint64 to = from + qint64(offset);
    if (to < 0) return -1;
    s->at = to;
    return 0;
}
SAOffset streamTell(SAFile f) { return static_cast<SAOffset>(streamOf(f)->at); }
int streamFlush(SAFile) { return 0; }
int streamClose(SAFile f)
{
    Stream* s = streamOf(f);
    bool ok = true;
    if (s->changed) {
        ok = std::fseek(s->file, 0, SEEK_SET) == 0
             && std::fwrite(s->data.constData(), 1, size_t(s->data.size()), s->file) == size_t(s->data.size())
             && std::fflush(s->file) == 0;
    }
    ok = std::fclose(s->file) == 0 && ok;
    delete s;
    if (!ok) t_closeFailed = true;
    return ok ? 0 : EOF;
}

SAHooks fileHooks()
{
    SAHooks h;
    SASetupDefaultHooks(&h);
    h.FOpen = streamOpen;
    h.FRead = streamRead;
    h.FWrite = streamWrite;
    h.FSeek = streamSeek;
    h.FTell = streamTell;
    h.FFlush = streamFlush;
    h.FClose = streamClose;
    return h;
}

struct Field {
    char type = 'C';
    int width = 0;
    int decimals = 0;
};

// The program's own layout, used when the template is missing.
struct OwnField {
    const char* name;
    DBFFieldType type;
    int width;
    int decimals;
};
const OwnField kOwnFields[] = {
    {"YHBH", FTString, 9, 0},  {"DBBH", FTString, 11, 0}, {"YHMC", FTString, 40, 0}, {"DBLX", FTString, 16, 0},
    {"FPG", FTString, 2, 0},   {"BL", FTDouble, 14, 4},    {"SJ", FTString, 19, 0},   {"BZ", FTString, 1, 0},
    {"SQCJ", FTDouble, 14, 2}, {"BQCJ", FTDouble, 14, 2},
};
constexpr int kColumns = 10;
// The column of the time the file was written (SJ).
constexpr int kWrittenColumn = 6;
// LDID of the PRC code page (GBK, 936) in the table's header.
const char* const kCodePage = "LDID/122";

class Table {
public:
    explicit Table(DBFHandle h) : m_h(h) {}
    ~Table() { close(); }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    DBFHandle handle() const { return m_h; }
    void close()
    {
        if (m_h) DBFClose(m_h);
        m_h = nullptr;
    }

private:
    DBFHandle m_h;
};

Field fieldAt(DBFHandle h, int i)
{
    int width = 0, decimals = 0;
    char name[12] = {};
    DBFGetFieldInfo(h, i, name, &width, &decimals);
    return {DBFGetNativeFieldType(h, i), width, decimals};
}

QByteArray numberText(const Field& f, Decimal v)
{
    return (f.decimals > 0 ? v.toFixed(f.decimals) : v.round(0).toString()).toLatin1();
}

// The bytes of one value in a field `f` (of the template's type); nothing
// when it does not fit.
std::optional<QByteArray> fieldBytes(int col, const Field& f, QStringEncoder& e, const QVariant& value)
{
    QByteArray bytes;
    if (f.type == 'N' || f.type == 'F') {
        bytes = numberText(f, value.value<Decimal>());
        if (bytes.size() > f.width) return std::nullopt;
        bytes = bytes.rightJustified(f.width, ' ');
    } else if (f.type == 'D') {
        bytes = value.toDateTime().date().toString(QStringLiteral("yyyyMMdd")).toLatin1();
    } else {
        const QString text = value.userType() == qMetaTypeId<Decimal>()
                                 ? value.value<Decimal>().toString()
                                 : value.userType() == QMetaType::QDateTime
                                       ? value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                       : value.toString();
        bool whole = true;
        bytes = encodedToFit(e, text, f.width, &whole);
        if (col == 1 && !whole) return std::nullopt; // the meter must read back whole
    }
    return bytes;
}

// Write one value into a field `f` (of the template's type); false when
// it does not fit.
bool put(DBFHandle h, int row, int col, const Field& f, QStringEncoder& e, const QVariant& value)
{
    std::optional<QByteArray> bytes = fieldBytes(col, f, e, value);
    return bytes && DBFWriteAttributeDirectly(h, row, col, bytes->data()) != 0;
}

void removeFile(const QString& path)
{
    if (QFile::exists(path) && !QFile::remove(path))
        throw SaveRefused(QStringLiteral("无法删除旧的交换文件 %1").arg(path));
}

} // namespace

std::optional<QStringList> parseDistricts(const QString& text)
{
    static const QRegularExpression code(QStringLiteral("^\\s*(['\"]?)(\\d{%1})\\1\\s*$").arg(OrgCode::kDistrictWidth));
    QString body = text.trimmed();
    if (body.startsWith(QLatin1Char('(')) && body.endsWith(QLatin1Char(')'))) body = body.mid(1, body.size() - 2);
    if (body.trimmed().isEmpty()) return std::nullopt;
    QStringList out;
    for (const QString& part : body.split(QLatin1Char(','))) {
        const auto m = code.match(part);
        if (!m.hasMatch()) return std::nullopt;
        if (!out.contains(m.captured(2))) out << m.captured(2);
    }
    return out;
}

QString meterTypeText(const QString& type)
{
    static const QStringList texts = {QStringLiteral("三相四线有功表"), QStringLiteral("三相四线无功表"),
                                      QStringLiteral("三相三线有功表"), QStringLiteral("三相三线无功表"),
                                      QStringLiteral("单相单线有功表"), QStringLiteral("电子式单线有功表")};
    const QString t = type.trimmed();
    for (int i = 0; i < texts.size(); ++i)
        if (t == QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'))) return texts[i];
    return {};
}

Built build(QSqlDatabase db, const QStringList& districts, const QString& path, const QString& templatePath,
            const QDateTime& written)
{
    removeFile(path);
    if (districts.isEmpty()) throw SaveRefused(QStringLiteral("请输入台区编号"));

    // Each district as a range of meter numbers, so that the rows are found
    // through the meter key rather than by cutting every number of the month.
    QStringList ranges;
    QVariantList binds;
    for (const QString& d : districts) {
        if (d.size() != OrgCode::kDistrictWidth) continue; // no meter number begins so
        const OrgCode::Condition c = OrgCode::startsWith(schema::Readings::meter.sql(), d);
        ranges << c.sql;
        binds << c.binds;
    }
    if (ranges.isEmpty()) ranges << QStringLiteral("1 = 0");
    using schema::Readings;
    using Written = Sql::Row<Readings::meter, Readings::customerName, Readings::meterType, Readings::segment,
                             Readings::multiplier, Readings::previous>;
    const QList<Written> rows = Sql::read<Written>(
        db,
        Sql::text<"select {columns} from {Readings} where %1 order by {Readings.meter}, {Readings.segment}", Readings,
                  Written>.arg(ranges.join(QStringLiteral(" or "))),
        binds);
    if (rows.isEmpty()) throw SaveRefused(QStringLiteral("所选台区没有抄表数据"));

    const bool fromTemplate = !templatePath.isEmpty() && QFile::exists(templatePath);
    if (fromTemplate && !QFile::copy(templatePath, path))
        throw SaveRefused(QStringLiteral("无法复制交换文件模板 %1").arg(templatePath));

    auto fail = [&](const QString& why) {
        QFile::remove(path);
        throw SaveRefused(why);
    };
    Built built;
    {
        SAHooks hooks = fileHooks();
        Table t(fromTemplate ? DBFOpenLL(path.toLocal8Bit().constData(), "rb+", &hooks)
                             : DBFCreateLL(path.toLocal8Bit().constData(), kCodePage, &hooks));
        if (!t.handle()) fail(QStringLiteral("无法建立交换文件 %1").arg(path));
        if (!fromTemplate)
            for (const OwnField& f : kOwnFields)
                if (DBFAddField(t.handle(), f.name, f.type, f.width, f.decimals) < 0)
                    fail(QStringLiteral("无法建立交换文件 %1").arg(path));
        if (DBFGetFieldCount(t.handle()) < kColumns)
            fail(QStringLiteral("交换文件模板 %1 的字段不足%2个").arg(templatePath).arg(kColumns));

        int n = DBFGetRecordCount(t.handle());
        QList<Field> fields;
        for (int c = 0; c < kColumns; ++c) fields << fieldAt(t.handle(), c);
        QStringEncoder gbk = encoder();
        // The time written is the same in every row: its text is made once.
        std::optional<QByteArray> writtenBytes = fieldBytes(kWrittenColumn, fields[kWrittenColumn], gbk, written);
        QSet<QString> named; // customers whose names were looked at
        for (const Written& r : rows) {
            const QString meter = r[Readings::meter].text();
            const QString customer = OrgCode::customerOf(meter);
            const QString name = r[Readings::customerName].trimmed().left(20);
            if (!named.contains(customer)) {
                named.insert(customer);
                if (!inCodePage(name)) built.lostCharacters << customer + QLatin1Char(' ') + name;
            }
            const QVariantList values = {customer,
                                         meter,
                                         name,
                                         meterTypeText(r[Readings::meterType]),
                                         r[Readings::segment].trimmed(),
                                         Sql::bind(r[Readings::multiplier]),
                                         QVariant(),
                                         QStringLiteral("0"),
                                         Sql::bind(r[Readings::previous]),
                                         Sql::bind(Decimal())};
            for (int c = 0; c < kColumns; ++c) {
                // An unknown meter type keeps the template's own text.
                if (c == 3 && values[c].toString().isEmpty()) continue;
                const bool fits = c == kWrittenColumn
                                      ? writtenBytes
                                            && DBFWriteAttributeDirectly(t.handle(), n, c, writtenBytes->data()) != 0
                                      : put(t.handle(), n, c, fields[c], gbk, values[c]);
                if (!fits)
                    fail(QStringLiteral("电表 %1 的数据放不进交换文件的第%2列").arg(meter).arg(c + 1));
            }
            ++n;
        }
        t_closeFailed = false;
        t.close();
        if (t_closeFailed) fail(QStringLiteral("无法建立交换文件 %1").arg(path));
    }
    built.rows = int(rows.size());
    return built;
}

namespace {

// What the header of a dBase file says of its layout (little-endian).
struct Header {
    quint64 records = 0;
    quint64 headerLength = 0;
    quint64 recordLength = 0;
    quint64 room = 0; // whole records the file's length holds
};

quint64 littleEndian(const QByteArray& bytes, int at, int size)
{
    quint64 v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | quint8(bytes[at + i]);
    return v;
}

// The header, refused when the file is too short for what it says (a file
// cut short, or a header that lies).
Header checkedHeader(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw SaveRefused(QStringLiteral("无法打开交换文件 %1").arg(path));
    const QByteArray head = f.read(32);
    if (head.size() < 32) throw SaveRefused(QStringLiteral("%1 不是抄表交换文件").arg(path));
    Header h{littleEndian(head, 4, 4), littleEndian(head, 8, 2), littleEndian(head, 10, 2)};
    const quint64 size = quint64(f.size());
    if (h.headerLength < 32 || h.headerLength > size)
        throw SaveRefused(QStringLiteral("交换文件 %1 已损坏：文件头不完整").arg(path));
    const quint64 room = h.recordLength == 0 ? 0 : (size - h.headerLength) / h.recordLength;
    if (h.records > room)
        throw SaveRefused(QStringLiteral("交换文件 %1 已损坏：文件头记有%2条记录，文件的长度只够%3条")
                              .arg(path)
                              .arg(h.records)
                              .arg(room));
    h.room = room;
    return h;
}

// The meter and segment of each record the file holds past the count its
// header gives (deleted ones left out): the library reads none of them.
QList<Row> pastCount(const QString& path, const Header& h, const QList<int>& widths, QStringDecoder& dec)
{
    QList<Row> out;
    if (h.room <= h.records) return out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(qint64(h.headerLength + h.records * h.recordLength)))
        throw SaveRefused(QStringLiteral("无法打开交换文件 %1").arg(path));
    const QByteArray tail = f.read(qint64((h.room - h.records) * h.recordLength));
    auto offsetOf = [&](int col) {
        int at = 1; // the deletion mark
        for (int c = 0; c < col; ++c) at += widths[c];
        return at;
    };
    auto text = [&](const char* record, int col) {
        return QString(dec.decode(QByteArray(record + offsetOf(col), widths[col]))).trimmed();
    };
    for (qsizetype at = 0; at + qsizetype(h.recordLength) <= tail.size(); at += qsizetype(h.recordLength)) {
        const char* record = tail.constData() + at;
        if (record[0] == '*') continue;
        Row r;
        r.meter = text(record, 1);
        r.segment = text(record, 4);
        r.pastCount = true;
        out << r;
    }
    return out;
}

} // namespace

QList<Row> read(const QString& path)
{
    return *read(path, [](qint64, qint64) { return true; });
}

std::optional<QList<Row>> read(const QString& path, const ReadProgress& progress)
{
    if (!QFile::exists(path)) throw SaveRefused(QStringLiteral("无法打开交换文件 %1").arg(path));
    const Header header = checkedHeader(path);
    SAHooks hooks = fileHooks();
    Table t(DBFOpenLL(path.toLocal8Bit().constData(), "rb", &hooks));
    if (!t.handle()) throw SaveRefused(QStringLiteral("无法打开交换文件 %1").arg(path));
    DBFHandle h = t.handle();
    if (DBFGetFieldCount(h) < kColumns) throw SaveRefused(QStringLiteral("%1 不是抄表交换文件").arg(path));
    // Every field lies inside the record, as the library reads it: a field
    // beyond it would be read from outside the record.
    quint64 widths = 1; // the deletion mark
    QList<int> fieldWidths;
    for (int c = 0; c < DBFGetFieldCount(h); ++c) {
        const Field f = fieldAt(h, c);
        if (f.width <= 0) throw SaveRefused(QStringLiteral("交换文件 %1 已损坏：第%2列没有宽度").arg(path).arg(c + 1));
        widths += quint64(f.width);
        fieldWidths << f.width;
    }
    if (widths > header.recordLength)
        throw SaveRefused(QStringLiteral("交换文件 %1 已损坏：字段超出记录的长度").arg(path));
    const int n = DBFGetRecordCount(h);
    if (n < 0 || quint64(n) != header.records)
        throw SaveRefused(QStringLiteral("交换文件 %1 已损坏：记录数不符").arg(path));

    QStringDecoder dec = decoder();
    auto text = [&](int row, int col) {
        const char* s = DBFReadStringAttribute(h, row, col);
        return s ? QString(dec.decode(QByteArray(s))).trimmed() : QString();
    };
    const int previousDecimals = fieldAt(h, 8).decimals;
    QList<Row> out;
    if (!progress(0, n)) return std::nullopt;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && i % kProgressRows == 0 && !progress(i, n)) return std::nullopt;
        if (DBFIsRecordDeleted(h, i)) continue;
        Row r;
        r.meter = text(i, 1);
        r.segment = text(i, 4);
        const QString flag = text(i, 7);
        // The file's numbers are read as typed ones are: "1e3" is none.
        const auto flagValue = NumberReader::number(flag);
        r.read = flag == QLatin1String("1") || (flagValue && *flagValue == Decimal(1));
        r.previous = NumberReader::number(text(i, 8));
        r.reading = text(i, 9);
        r.current = NumberReader::number(r.reading);
        r.previousDecimals = previousDecimals;
        out << r;
    }
    if (!progress(n, n)) return std::nullopt;
    out << pastCount(path, header, fieldWidths, dec);
    return out;
}

QString describe(const Row& r)
{
    return r.segment.isEmpty() ? r.meter : r.meter + QLatin1Char(' ') + r.segment;
}

namespace {

enum class Verdict { Save, Missing, Locked, BadReading, Stale };

// Why the terminal's reading of `r` is refused; nothing for a reading that
// may be saved.
std::optional<QString> badReading(const Row& r)
{
    if (r.current) {
        if (!r.current->isNegative()) return std::nullopt;
        return QStringLiteral("读数 %1 为负数").arg(r.reading.isEmpty() ? r.current->toString() : r.reading);
    }
    if (r.reading.isEmpty()) return QStringLiteral("没有读数");
    const QString shown = r.reading.size() > 30 ? r.reading.left(30) + QStringLiteral("…") : r.reading;
    if (NumberReader::read(r.reading).refusal == NumberReader::Refusal::OutOfRange) return QStringLiteral("读数 %1 超出范围").arg(shown);
    return QStringLiteral("读数 %1 不是数字").arg(shown);
}

// Whether the file's row `r` may go into the reading row found for it.
Verdict verdictOf(const Row& r, const schema::ReadingRow* row)
{
    if (!row) return Verdict::Missing;
    if ((row->state != 0 && row->state != 1) || row->audited != 0) return Verdict::Locked;
    if (badReading(r)) return Verdict::BadReading;
    // The file carries no period: only the previous reading it was written
    // with tells this period's file from an older one.
    const auto asWritten = Decimal::parse(row->previous.toFixed(r.previousDecimals));
    if (!r.previous || !r.current || !asWritten || *asWritten != *r.previous) return Verdict::Stale;
    return Verdict::Save;
}

// Counts a row that is not saved; false for a row to save.
bool skipped(Verdict v, const Row& r, Applied& a)
{
    switch (v) {
    case Verdict::Missing: a.missing << describe(r); return true;
    case Verdict::Locked: a.locked << describe(r); return true;
    case Verdict::Stale: a.stale << describe(r); return true;
    case Verdict::BadReading: a.refused << describe(r) + QStringLiteral("：") + *badReading(r); return true;
    case Verdict::Save: return false;
    }
    return false;
}

Cycle::ReadingSeen seenOf(const schema::ReadingRow& row)
{
    return {row.previous, row.current, row.state, row.audited, row.paid};
}

bool asks(const schema::ReadingRow& row, const Row& r)
{
    return Cycle::readingAsks(row.meterType, row.parentMark, row.previous, *r.current);
}

// The operator's own adjustment of the row: the flat row's reduction is
// made again by the save.
Decimal adjustmentOf(const schema::ReadingRow& row) { return row.adjustment + row.reduction; }

void failed(const Row& r, const DbError& e, Applied& a) { a.failed << describe(r) + QStringLiteral("：") + e.message(); }

// Save one row on its own, as the entry window saves it: its questions are
// put with nothing held.
void saveAlone(QSqlDatabase db, const Period& period, const Row& r, const schema::ReadingRow& row,
               const Cycle::ReadingAnswers& answers, Applied& a)
{
    try {
        Decimal current = *r.current;
        const Cycle::ReadingSaved saved = Cycle::SaveMeterReading(
            db, period, MeterSegment(MeterNumber::fromStored(r.meter), row.segment), seenOf(row), current, adjustmentOf(row),
            answers);
        if (saved.givenUp) {
            a.givenUp << describe(r);
        } else {
            ++a.saved;
            ++a.commits;
        }
    } catch (const PeriodChanged&) {
        throw;
    } catch (const StaleData&) {
        a.stale << describe(r);
    } catch (const DbError& e) {
        failed(r, e, a);
    }
}

// The rows of the meters of `rows`, with their reading areas' readers, in
// one statement.
// The reading area's reader beside each row.
struct AreaReader {
    COLUMNS(AreaReader)
    COLUMN(reader, QString, "area_reader", Text)
};

struct Targets {
    QHash<QString, QList<schema::ReadingRow>> byMeter;
    QHash<QString, QString> readerOfArea;

    schema::ReadingRow* find(const Row& r)
    {
        auto it = byMeter.find(r.meter);
        if (it == byMeter.end()) return nullptr;
        for (schema::ReadingRow& row : *it)
            if (row.segment.trimmed() == r.segment) return &row;
        return nullptr;
    }
    // The other segments' totals of the meter, as this batch leaves them.
    Decimal otherSegments(const schema::ReadingRow& flat) const
    {
        Decimal sum;
        for (const schema::ReadingRow& row : byMeter.value(flat.meter))
            if (row.segment != Cycle::kFlat) sum += row.total;
        return sum;
    }
};

// `locked` false: the rows as they stand, nothing locked (what the
// questions are put on, before the transaction).
Targets loadTargets(QSqlDatabase db, const QList<const Row*>& rows, bool locked = true)
{
    QStringList meters;
    QSet<QString> listed;
    for (const Row* r : rows)
        if (!listed.contains(r->meter)) {
            listed.insert(r->meter);
            meters << r->meter;
        }
    Targets t;
    // The meters first, in number order, then their rows, each under its
    // lock to the end of the batch: the order every writer of a meter and
    // its rows keeps (SQLite's batch holds the file's write lock already).
    using schema::Areas;
    using schema::Meters;
    using schema::Readings;
    if (locked && Dialect::isPostgres(db))
        Sql::lock(db,
                  Sql::text<"select {Meters.number} from {Meters} where %1 order by {Meters.number} for update", Meters>.arg(
                      Dialect::inBoundList(db, Meters::number.sql())),
                  {Dialect::boundList(db, meters)});
    Sql::RowRecords found;
    Sql::each(db,
              Sql::text<"select %1, a.{Areas.reader} as {AreaReader.reader} from {Readings} "
                        "left join {Areas} a on a.{Areas.code} = {Readings}.{Readings.area} "
                        "where %2 order by {Readings.meter}, {Readings.segment}%3",
                        Readings, Areas, AreaReader>
                  .arg(schema::ReadingRow::selectList(), Dialect::inBoundList(db, Readings::meter.sql()),
                       locked ? Dialect::forUpdateOf(db, Readings::table()) : QString()),
              {Dialect::boundList(db, meters)}, [&](const QSqlQuery& q) {
                  const Sql::RowRecords& rec = found.at(q);
                  const schema::ReadingRow row = schema::ReadingRow::fromRecord(rec);
                  t.readerOfArea.insert(row.area, Sql::get(rec, AreaReader::reader));
                  t.byMeter[row.meter] << row;
              });
    return t;
}

// The row of `r` looked up on its own (the row-by-row way).
std::optional<schema::ReadingRow> targetOf(QSqlDatabase db, const Row& r)
{
    using schema::Readings;
    const auto rec = Sql::record(db,
                                 Sql::text<"select %1 from {Readings} where {Readings.meter} = ? and trim({Readings.segment}) = ?",
                                           Readings>.arg(schema::ReadingRow::selectList()),
                                 Sql::binds(r.meter, r.segment));
    if (!rec) return std::nullopt;
    return schema::ReadingRow::fromRecord(*rec);
}

// What the operator answered for a row that asks, with nothing held, and
// the row as it stood then: the answers hold while the row stays so.
struct Asked {
    schema::ReadingRow row;
    Cycle::ReadingAnswered answered;
    // The answers as given, for a save of the row on its own (the batch
    // taken back): nothing is asked twice.
    bool subMetersRead = true;
    std::optional<bool> rolledOver;
};

bool stillAsAsked(const Asked& a, const schema::ReadingRow& row)
{
    return seenOf(a.row) == seenOf(row) && a.row.meterType == row.meterType && a.row.parentMark == row.parentMark;
}

// Put the questions of `r` into `row` with nothing held, recording the answers.
Asked ask(QSqlDatabase db, const Row& r, const schema::ReadingRow& row, const Cycle::ReadingAnswers& answers)
{
    Asked a;
    a.row = row;
    Cycle::ReadingAnswers recording = answers;
    recording.subMetersRead = [&] { return a.subMetersRead = answers.subMetersRead && answers.subMetersRead(); };
    recording.rolledOver = [&] {
        a.rolledOver = answers.rolledOver && answers.rolledOver();
        return *a.rolledOver;
    };
    a.answered = Cycle::answerReadingQuestions(db, row, *r.current, recording);
    return a;
}

// The answers already given, for the save on its own.
Cycle::ReadingAnswers answersGiven(const Asked& a, const Cycle::ReadingAnswers& answers)
{
    Cycle::ReadingAnswers given = answers;
    given.subMetersRead = [read = a.subMetersRead] { return read; };
    given.noSubMeters = {}; // told already
    if (a.rolledOver) given.rolledOver = [rolled = *a.rolledOver] { return rolled; };
    return given;
}

// Rows one by one, each a savepoint of its own: a row whose save fails
// costs only itself. Batches of kBatchRows as the set-based way; a row
// that asks ends its batch and is saved on its own.
void applyRowByRow(QSqlDatabase db, const Period& period, const QList<const Row*>& rows,
                   const Cycle::ReadingAnswers& answers, const QHash<const Row*, Asked>& asked, Applied& a)
{
    std::optional<Transaction> batch;
    int inBatch = 0;
    auto endBatch = [&] {
        if (batch) {
            batch->commit();
            ++a.commits;
            Dialect::letWaitingWritersIn(db);
        }
        batch.reset();
        inBatch = 0;
    };
    for (const Row* r : rows) {
        if (!batch) {
            batch.emplace(db, Transaction::Begin::WithNextStatement);
            PeriodGuard::hold(db, period);
        }
        std::optional<schema::ReadingRow> row;
        bool asking = false;
        {
            Transaction unit(db);
            try {
                row = targetOf(db, *r);
                if (skipped(verdictOf(*r, row ? &*row : nullptr), *r, a)) row.reset();
                asking = row && asks(*row, *r);
                if (row && !asking) {
                    Decimal current = *r->current;
                    const Cycle::ReadingSaved saved =
                        Cycle::SaveMeterReading(db, period, MeterSegment(MeterNumber::fromStored(r->meter), row->segment),
                                                seenOf(*row), current, adjustmentOf(*row), answers);
                    if (saved.givenUp) a.givenUp << describe(*r);
                    else ++a.saved;
                }
                unit.commit();
            } catch (const PeriodChanged&) {
                throw;
            } catch (const StaleData&) {
                unit.rollback();
                row.reset();
                a.stale << describe(*r); // changed on another workstation since it was looked at
            } catch (const DbError& e) {
                unit.rollback();
                row.reset();
                failed(*r, e, a);
            }
        }
        if (++inBatch >= kBatchRows) endBatch();
        if (!row || !asking) continue;
        endBatch();
        // The answers the operator gave already for the row, when given.
        const auto given = asked.constFind(r);
        saveAlone(db, period, *r, *row, given == asked.constEnd() ? answers : answersGiven(*given, answers), a);
    }
    endBatch();
}

// The file's read rows in units of one transaction each: a district's rows
// (the district its meter number names), districts in the order the file
// first names them, each district's rows in file order; a district of more
// than kBatchRows rows in pieces of kBatchRows.
QList<QList<const Row*>> unitsOf(const QList<const Row*>& read)
{
    QStringList order;
    QHash<QString, QList<const Row*>> byDistrict;
    for (const Row* r : read) {
        const QString district = OrgCode::districtOf(r->meter);
        auto it = byDistrict.find(district);
        if (it == byDistrict.end()) {
            order << district;
            it = byDistrict.insert(district, {});
        }
        *it << r;
    }
    QList<QList<const Row*>> units;
    for (const QString& d : order) {
        const QList<const Row*>& rows = byDistrict[d];
        for (qsizetype at = 0; at < rows.size(); at += kBatchRows) units << rows.mid(at, kBatchRows);
    }
    return units;
}

// One unit in one transaction, its rows looked up in one statement. Gives
// false when the unit was taken back (a row failed or changed meanwhile);
// the rows that ask and have no answer yet go to `toAsk` and nothing is
// written then.
bool applyUnit(QSqlDatabase db, const Period& period, const QList<const Row*>& unit, const QHash<const Row*, Asked>& asked,
               QList<std::pair<const Row*, schema::ReadingRow>>& toAsk, Applied& done)
{
    const QString today = Clock::today().toString(QStringLiteral("yyyy-MM-dd"));
    const QString operatorName = session().OperatorName;
    Transaction batch(db, Transaction::Begin::WithNextStatement);
    PeriodGuard::hold(db, period);
    try {
        Targets targets = loadTargets(db, unit);
        // The questions first, before anything is written: a row that asks
        // is saved with the answers given for it as it stands.
        for (const Row* r : unit) {
            const schema::ReadingRow* row = targets.find(*r);
            if (verdictOf(*r, row) != Verdict::Save || !asks(*row, *r)) continue;
            const auto a = asked.constFind(r);
            if (a == asked.constEnd() || !stillAsAsked(*a, *row)) toAsk.emplace_back(r, *row);
        }
        if (!toAsk.isEmpty()) {
            batch.rollback();
            return false;
        }
        // The unit's writes go together; a row met twice, or a master meter
        // (its sub-meters' rows as this unit leaves them), first has the
        // writes before it sent.
        QList<Cycle::ReadingWrite> writes;
        QSet<QPair<QString, QString>> pending;
        auto send = [&] {
            Cycle::writeReadings(db, writes);
            writes.clear();
            pending.clear();
        };
        for (const Row* at : unit) {
            const Row& r = *at;
            schema::ReadingRow* row = targets.find(r);
            if (skipped(verdictOf(r, row), r, done)) continue;
            Decimal current = *r.current;
            Decimal difference;
            Cycle::ReadingContext context{targets.readerOfArea.value(row->area), Decimal(), targets.otherSegments(*row)};
            if (asks(*row, r)) {
                const Asked a = asked.value(at);
                if (!a.answered.goesAhead) {
                    done.givenUp << describe(r);
                    continue;
                }
                ++done.saved;
                current = a.answered.current;
                difference = a.answered.difference;
                if (Cycle::isMasterReading(row->meterType, row->parentMark)) {
                    send();
                    context.subMeterTotal = Cycle::masterSubMeterTotal(db, MeterNumber::fromStored(row->meter));
                }
            } else {
                difference = Cycle::ReadingDifference(row->previous, current, {});
                ++done.saved;
            }
            const Cycle::ReadingValues v =
                Cycle::readingValues(*row, context, current, difference, adjustmentOf(*row), operatorName, today);
            if (pending.contains({row->meter, row->segment})) send();
            writes << Cycle::ReadingWrite{MeterSegment(MeterNumber::fromStored(r.meter), row->segment), seenOf(*row), v};
            pending.insert({row->meter, row->segment});
            // What a later row of the unit sees of this one.
            row->current = v.entry.current;
            row->adjustment = v.entry.adjustment;
            row->reduction = v.entry.reduction;
            row->total = v.entry.total;
            row->state = 1;
        }
        // A row changed on another workstation meanwhile takes the unit
        // back: it is then saved row by row, which names it.
        send();
        batch.commit();
        ++done.commits;
        return true;
    } catch (const PeriodChanged&) {
        throw;
    } catch (const DbError&) {
        batch.rollback();
        return false;
    }
}

} // namespace

Applied apply(QSqlDatabase db, const Period& period, const QList<Row>& rows, const Cycle::ReadingAnswers& answers)
{
    Applied a;
    // The read rows to apply: the first of each meter and segment; the
    // others, and the records past the header's count, are only named.
    QList<const Row*> read;
    QSet<QPair<QString, QString>> named;
    for (const Row& r : rows) {
        if (r.pastCount) {
            a.pastCount << describe(r);
        } else if (r.read) {
            if (named.contains({r.meter, r.segment})) {
                a.repeated << describe(r);
                continue;
            }
            named.insert({r.meter, r.segment});
            read << &r;
        }
    }
    QHash<const Row*, Asked> asked;
    for (const QList<const Row*>& unit : unitsOf(read)) {
        // The unit's questions first, on its rows as they stand, with
        // nothing held; the transaction checks that each row is still so.
        {
            Targets seen = loadTargets(db, unit, false);
            for (const Row* r : unit) {
                const schema::ReadingRow* row = seen.find(*r);
                if (verdictOf(*r, row) == Verdict::Save && asks(*row, *r)) asked.insert(r, ask(db, *r, *row, answers));
            }
        }
        for (;;) {
            Applied done;
            QList<std::pair<const Row*, schema::ReadingRow>> toAsk;
            if (applyUnit(db, period, unit, asked, toAsk, done)) {
                a.saved += done.saved;
                a.stale << done.stale;
                a.missing << done.missing;
                a.locked << done.locked;
                a.refused << done.refused;
                a.givenUp << done.givenUp;
                a.commits += done.commits;
                Dialect::letWaitingWritersIn(db);
                break;
            }
            if (!toAsk.isEmpty()) {
                // Rows changed since they were asked about: asked again with
                // nothing held, and the unit made again.
                for (const auto& [r, row] : toAsk) asked.insert(r, ask(db, *r, row, answers));
                continue;
            }
            // A row failed: the unit again, row by row.
            applyRowByRow(db, period, unit, answers, asked, a);
            break;
        }
    }
    return a;
}

}
