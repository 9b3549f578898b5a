#pragma once
// The tests' own look at a dBase file: what the terminal would read and
// what it writes back after the rounds (read flag and new reading).
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <shapefil.h>

namespace dbf {

// Every field of every record, decoded from GBK; fields as stored, right
// blanks removed.
inline QList<QStringList> rows(const QString& path)
{
    QList<QStringList> out;
    DBFHandle h = DBFOpen(path.toLocal8Bit().constData(), "rb");
    if (!h) return out;
    QStringDecoder gbk("GBK");
    for (int r = 0; r < DBFGetRecordCount(h); ++r) {
        QStringList fields;
        for (int c = 0; c < DBFGetFieldCount(h); ++c) fields << QString(gbk.decode(QByteArray(DBFReadStringAttribute(h, r, c))));
        out << fields;
    }
    DBFClose(h);
    return out;
}

// The code-page byte of the header.
inline int codePageByte(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray head = f.read(32);
    return head.size() == 32 ? quint8(head[29]) : -1;
}

// What the terminal does when the reader reads a meter: the flag in column
// 7 and the reading in column 9 of the row of that meter and segment.
inline bool markRead(const QString& path, const QString& meter, const QString& segment, const QString& reading)
{
    DBFHandle h = DBFOpen(path.toLocal8Bit().constData(), "rb+");
    if (!h) return false;
    QStringEncoder gbk("GBK");
    QStringDecoder back("GBK");
    bool found = false;
    for (int r = 0; r < DBFGetRecordCount(h); ++r) {
        if (QString::fromLatin1(DBFReadStringAttribute(h, r, 1)) != meter) continue;
        if (QString(back.decode(QByteArray(DBFReadStringAttribute(h, r, 4)))) != segment) continue;
        DBFWriteStringAttribute(h, r, 7, "1");
        int width = 0, decimals = 0;
        DBFGetFieldInfo(h, 9, nullptr, &width, &decimals);
        QByteArray bytes = reading.rightJustified(width).toLatin1();
        DBFWriteAttributeDirectly(h, r, 9, bytes.data());
        found = true;
    }
    DBFClose(h);
    return found;
}

// A template of the office's own: other names and widths, one column more;
// the new reading's column `readingWidth` wide.
inline bool makeTemplate(const QString& path, int columns = 11, int readingWidth = 12)
{
    DBFHandle h = DBFCreateEx(path.toLocal8Bit().constData(), "LDID/122");
    if (!h) return false;
    const struct { const char* name; DBFFieldType type; int width, decimals; } f[] = {
        {"HH", FTString, 9, 0},   {"BH", FTString, 11, 0},   {"HM", FTString, 40, 0}, {"LX", FTString, 16, 0},
        {"FPG", FTString, 2, 0},  {"BL", FTDouble, 10, 2},   {"RQ", FTString, 19, 0}, {"BZ", FTString, 1, 0},
        {"SQ", FTDouble, 12, 3},  {"BQ", FTDouble, readingWidth, 3},   {"BEIZHU", FTString, 10, 0}};
    for (int i = 0; i < columns; ++i) DBFAddField(h, f[i].name, f[i].type, f[i].width, f[i].decimals);
    DBFClose(h);
    return true;
}

// A file of `rows` unread rows of the meters "M0000000000", "M0000000001" …
// in the template's layout.
inline bool makeFile(const QString& path, int rows)
{
    if (!makeTemplate(path)) return false;
    DBFHandle h = DBFOpen(path.toLocal8Bit().constData(), "rb+");
    if (!h) return false;
    for (int r = 0; r < rows; ++r) {
        DBFWriteStringAttribute(h, r, 1, QStringLiteral("M%1").arg(r, 10, 10, QLatin1Char('0')).toLatin1().constData());
        DBFWriteStringAttribute(h, r, 7, "0");
    }
    DBFClose(h);
    return true;
}

// The header's word at `offset` (4: record count, 4 bytes; 8: header
// length, 2; 10: record length, 2) set to `value`, as a damaged or forged
// file would have it.
inline bool patchHeader(const QString& path, int offset, quint32 value)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(offset)) return false;
    QByteArray bytes;
    for (int i = 0; i < (offset == 4 ? 4 : 2); ++i) bytes.append(char((value >> (8 * i)) & 0xFF));
    return f.write(bytes) == bytes.size();
}

}
