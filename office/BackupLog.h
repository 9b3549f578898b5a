#pragma once
// The record of backups and restores: baklog.txt in the program folder, one
// line per backup or restore, kept on the workstation that ran it.
//
// A line holds date, user, path and kind, separated by TAB; each value that
// is not empty stands between double quotes, padded with spaces to its field
// width (12, 12, 64, 1); the lines end in CR LF and the file is in the
// office's ANSI code page (GBK). A value longer than its width is written
// whole: nothing is cut.
#include <QList>
#include <QString>

struct BackupRecord {
    QString date;  // "yyyymmdd", padded
    QString user;  // operator, padded
    QString path;  // the folder of the copies, with its closing separator, padded
    QString bz;    // "1" backup, "0" restore
    bool isBackup() const { return bz.trimmed() == QLatin1String("1"); }
};

class BackupLog {
public:
    static constexpr int kDateWidth = 12;
    static constexpr int kUserWidth = 12;
    static constexpr int kPathWidth = 64;
    static constexpr int kKindWidth = 1;

    // Reads the file; a missing file is an empty log (the first save
    // creates it). One that cannot be read leaves readError() set.
    explicit BackupLog(const QString& file);
    // baklog.txt in the program folder.
    static QString defaultFile();

    const QList<BackupRecord>& records() const { return m_records; }
    // A record of today's backup (true) or restore, padded to the widths.
    void add(const QString& date, const QString& user, const QString& path, bool backup);
    // Write the whole log, replacing the file. False, with the reason, when
    // the file cannot be written; the file then keeps its former content.
    bool save(QString* reason = nullptr) const;
    QString readError() const { return m_readError; }

    // Whether a value can stand in the file as it is: the code page holds
    // every character, and no TAB, quote or line end can shift the fields.
    static bool canRecord(const QString& value);

    // One line of the file (without its line end), and back.
    static QString encode(const BackupRecord& r);
    static BackupRecord decode(const QString& line);

private:
    QString m_file;
    QList<BackupRecord> m_records;
    QString m_readError;
};
