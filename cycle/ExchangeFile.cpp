#include "ExchangeFile.h"
#include "Dialect.h"
#include "PeriodGuard.h"
#include "DbErrors.h"
#include "OrgCode.h"
#include "ReadingLogic.h"
#include "Sql.h"
#include <QFile>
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
// it fits `width` bytes.
QByteArray encodedToFit(const QString& text, int width)
{
    QStringEncoder e = encoder();
    QByteArray out;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = e.encode(text.mid(i, n));
        if (out.size() + bytes.size() > width) break;
        out += bytes;
        i += n;
    }
    return out;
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

// Write one value into a field of the template's type; false when it does
// not fit.
bool put(DBFHandle h, int row, int col, const QVariant& value)
{
    const Field f = fieldAt(h, col);
    QByteArray bytes;
    if (f.type == 'N' || f.type == 'F') {
        bytes = numberText(f, value.value<Decimal>());
        if (bytes.size() > f.width) return false;
        bytes = bytes.rightJustified(f.width, ' ');
    } else if (f.type == 'D') {
        bytes = value.toDateTime().date().toString(QStringLiteral("yyyyMMdd")).toLatin1();
    } else {
        const QString text = value.userType() == qMetaTypeId<Decimal>()
                                 ? value.value<Decimal>().toString()
                                 : value.userType() == QMetaType::QDateTime
                                       ? value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                       : value.toString();
        bytes = encodedToFit(text, f.width);
        if (col == 1 && bytes.size() < QByteArray(encoder().encode(text)).size()) return false; // the meter must read back whole
    }
    return DBFWriteAttributeDirectly(h, row, col, bytes.data()) != 0;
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

int build(QSqlDatabase db, const QStringList& districts, const QString& path, const QString& templatePath,
          const QDateTime& written)
{
    removeFile(path);
    if (districts.isEmpty()) throw SaveRefused(QStringLiteral("请输入台区编号"));

    QStringList marks;
    QVariantList binds;
    for (const QString& d : districts) {
        marks << QStringLiteral("?");
        binds << d;
    }
    const QList<QVariantList> rows = Sql::rows(
        db,
        QStringLiteral("select 电表编号, 用户名称, 电表类型, 峰平谷, 倍率, 上期抄见 from yh_dbdf "
                       "where substr(电表编号, 1, %1) in (%2) order by 电表编号, 峰平谷")
            .arg(OrgCode::kDistrictWidth)
            .arg(marks.join(QStringLiteral(", "))),
        binds);
    if (rows.isEmpty()) throw SaveRefused(QStringLiteral("所选台区没有抄表数据"));

    const bool fromTemplate = !templatePath.isEmpty() && QFile::exists(templatePath);
    if (fromTemplate && !QFile::copy(templatePath, path))
        throw SaveRefused(QStringLiteral("无法复制交换文件模板 %1").arg(templatePath));

    auto fail = [&](const QString& why) {
        QFile::remove(path);
        throw SaveRefused(why);
    };
    {
        Table t(fromTemplate ? DBFOpen(path.toLocal8Bit().constData(), "rb+")
                             : DBFCreateEx(path.toLocal8Bit().constData(), kCodePage));
        if (!t.handle()) fail(QStringLiteral("无法建立交换文件 %1").arg(path));
        if (!fromTemplate)
            for (const OwnField& f : kOwnFields)
                if (DBFAddField(t.handle(), f.name, f.type, f.width, f.decimals) < 0)
                    fail(QStringLiteral("无法建立交换文件 %1").arg(path));
        if (DBFGetFieldCount(t.handle()) < kColumns)
            fail(QStringLiteral("交换文件模板 %1 的字段不足%2个").arg(templatePath).arg(kColumns));

        int n = DBFGetRecordCount(t.handle());
        for (const QVariantList& r : rows) {
            const QString meter = r.value(0).toString().trimmed();
            const QVariantList values = {OrgCode::customerOf(meter),
                                         meter,
                                         r.value(1).toString().trimmed().left(20),
                                         meterTypeText(r.value(2).toString()),
                                         r.value(3).toString().trimmed(),
                                         Decimal::fromStored(r.value(4)).toVariant(),
                                         written,
                                         QStringLiteral("0"),
                                         Decimal::fromStored(r.value(5)).toVariant(),
                                         Decimal().toVariant()};
            for (int c = 0; c < kColumns; ++c) {
                // An unknown meter type keeps the template's own text.
                if (c == 3 && values[c].toString().isEmpty()) continue;
                if (!put(t.handle(), n, c, values[c]))
                    fail(QStringLiteral("电表 %1 的数据放不进交换文件的第%2列").arg(meter).arg(c + 1));
            }
            ++n;
        }
        t.close();
    }
    return int(rows.size());
}

QList<Row> read(const QString& path)
{
    Table t(QFile::exists(path) ? DBFOpen(path.toLocal8Bit().constData(), "rb") : nullptr);
    if (!t.handle()) throw SaveRefused(QStringLiteral("无法打开交换文件 %1").arg(path));
    DBFHandle h = t.handle();
    if (DBFGetFieldCount(h) < kColumns) throw SaveRefused(QStringLiteral("%1 不是抄表交换文件").arg(path));
    QStringDecoder dec = decoder();
    auto text = [&](int row, int col) {
        const char* s = DBFReadStringAttribute(h, row, col);
        return s ? QString(dec.decode(QByteArray(s))).trimmed() : QString();
    };
    QList<Row> out;
    const int n = DBFGetRecordCount(h);
    for (int i = 0; i < n; ++i) {
        if (DBFIsRecordDeleted(h, i)) continue;
        Row r;
        r.meter = text(i, 1);
        r.segment = text(i, 4);
        const QString flag = text(i, 7);
        const auto flagValue = Decimal::parse(flag);
        r.read = flag == QLatin1String("1") || (flagValue && *flagValue == Decimal(1));
        r.previous = Decimal::parse(text(i, 8));
        r.current = Decimal::parse(text(i, 9));
        r.previousDecimals = fieldAt(h, 8).decimals;
        out << r;
    }
    return out;
}

QString describe(const Row& r)
{
    return r.segment.isEmpty() ? r.meter : r.meter + QLatin1Char(' ') + r.segment;
}

namespace {

// The reading row a read row of the file goes into, as it stands.
struct Target {
    QString segment;
    Decimal adjustment;
    Cycle::ReadingSeen seen;
    bool asks = false; // saving it asks the operator first
};

// The reading row of `r`, or nothing when `r` is counted in `a` instead
// (no such row, locked, another period's file).
std::optional<Target> targetOf(QSqlDatabase db, const Row& r, Applied& a)
{
    const std::optional<QVariantList> row = Sql::row(
        db,
        QStringLiteral("select 加减电量 + 峰谷扣减, 峰平谷, 电表类型, 是否子母表 from yh_dbdf "
                       "where 电表编号 = ? and trim(峰平谷) = ?"),
        {r.meter, r.segment});
    if (!row) {
        a.missing << describe(r);
        return std::nullopt;
    }
    const QString segment = row->value(1).toString();
    const auto seen = Cycle::readingSeen(db, r.meter, segment);
    if (!seen) {
        a.missing << describe(r);
        return std::nullopt;
    }
    if ((seen->state != 0 && seen->state != 1) || seen->audited != 0) {
        a.locked << describe(r);
        return std::nullopt;
    }
    // The file carries no period: only the previous reading it was written
    // with tells this period's file from an older one.
    const auto asWritten = Decimal::parse(seen->previous.toFixed(r.previousDecimals));
    if (!r.previous || !r.current || !asWritten || *asWritten != *r.previous) {
        a.stale << describe(r);
        return std::nullopt;
    }
    return Target{segment, Decimal::fromStored(row->value(0)), *seen,
                  Cycle::readingAsks(row->value(2).toString(), row->value(3).toString(), seen->previous, *r.current)};
}

void save(QSqlDatabase db, const QString& period, const Row& r, const Target& t, Applied& a)
{
    Decimal current = *r.current;
    Cycle::SaveMeterReading(db, period, r.meter, t.seen, current, t.adjustment, t.segment);
    ++a.saved;
}

} // namespace

Applied apply(QSqlDatabase db, const QString& period, const QList<Row>& rows)
{
    Applied a;
    // The rows go in batches: each batch one transaction that holds the
    // month first, each row a savepoint of its own within it.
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
    for (const Row& r : rows) {
        if (!r.read) continue;
        if (!batch) {
            batch.emplace(db);
            PeriodGuard::hold(db, period);
        }
        std::optional<Target> t;
        {
            Transaction unit(db);
            try {
                t = targetOf(db, r, a);
                if (t && !t->asks) save(db, period, r, *t, a);
                unit.commit();
            } catch (const PeriodChanged&) {
                throw;
            } catch (const StaleData&) {
                unit.rollback();
                t.reset();
                a.stale << describe(r); // changed on another workstation since it was looked at
            } catch (const DbError& e) {
                unit.rollback();
                t.reset();
                a.failed << describe(r) + QStringLiteral("：") + e.message();
            }
        }
        if (++inBatch >= kBatchRows) endBatch();
        if (!t || !t->asks) continue;
        // A row that asks is saved on its own once the batch is kept, as
        // the entry window saves it: nothing is held while the question waits.
        endBatch();
        try {
            save(db, period, r, *t, a);
            ++a.commits;
        } catch (const PeriodChanged&) {
            throw;
        } catch (const StaleData&) {
            a.stale << describe(r);
        } catch (const DbError& e) {
            a.failed << describe(r) + QStringLiteral("：") + e.message();
        }
    }
    endBatch();
    return a;
}

}
