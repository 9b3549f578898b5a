/*
 * Drives the meter-reading terminal through the readerlink library, which is loaded at run time on
 * first use and then shared by every operation here. Except for closing the port, a library call
 * is made with the exchange folder, or its incoming subfolder, as the process's current directory,
 * after that folder has been checked for symbolic links. File names pass to the terminal as GBK
 * bytes and come back through the same encoding. Results are the library's own codes mixed with
 * local ones such as kNoLibrary, and failureText turns either kind into a sentence.
 */
#include "ReaderLink.h"
#include "Session.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cstdint>
#include <filesystem>

namespace ReaderLink {

namespace {

using PortFn = int32_t (*)(int32_t);
using VoidFn = int32_t (*)();
using PathFn = int32_t (*)(int32_t, const char*);

// The function pointers may be called only after load() has given true; it unloads a library that
// lacks one of the six.
struct Library {
    QLibrary lib;
    bool tried = false;
    QString error;
    PortFn openport = nullptr, getlist = nullptr;
    VoidFn closeport = nullptr;
    PathFn downfile = nullptr, upfile = nullptr, deletefile = nullptr;
};

Library& library()
{
    static Library l;
    return l;
}

const QString kFolder = QStringLiteral("terminal");
const QString kIncoming = QStringLiteral("incoming");
// The library writes its listing under this name in the current directory, so list() must run
// getlist inside the exchange folder and look for the file there.
const QString kListing = QStringLiteral("filetmp.tmp");
// One record of the terminal's directory listing: 4 bytes of the terminal's
// own, then the name in 20 bytes.
constexpr int kListRecord = 24;
constexpr int kListNameOffset = 4;
constexpr int kListNameSize = 20;

// Falls back to GB18030, which extends GBK, when this Qt has no converter under the name GBK.
QStringEncoder gbkEncoder()
{
    QStringEncoder e("GBK");
    if (!e.isValid()) e = QStringEncoder("GB18030");
    return e;
}

QStringDecoder gbkDecoder()
{
    QStringDecoder d("GBK");
    if (!d.isValid()) d = QStringDecoder("GB18030");
    return d;
}

// Whether `folder` can be used: a real folder (made when missing), neither
// itself a symbolic link nor holding one. kDone, or the refusal.
int usable(const QString& folder)
{
    const QFileInfo info(folder);
    // Tested before exists(), which follows a link: a link with a missing target would otherwise
    // look like a missing folder.
    if (info.isSymLink()) return kLinkInFolder;
    if (!info.exists() && !QDir().mkdir(folder)) return kLocalFile;
    if (!QFileInfo(folder).isDir()) return kLocalFile;
    // QDir::System is needed for links whose target is missing; without it the listing leaves them
    // out. Only this folder's direct entries are seen, so a subfolder's contents need a check of
    // their own.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries)
        if (e.isSymLink()) return kLinkInFolder;
    return kDone;
}

// The last of `folders` as the current directory for the length of one
// call, each of them checked first; the call is not made unless ok().
class InFolder {
public:
    // `folders` must not be empty and must name a parent before its child, since usable() makes
    // one level at a time. The first refusal stops the loop and stays as the result.
    explicit InFolder(const QStringList& folders) : m_previous(QDir::currentPath())
    {
        for (const QString& f : folders) {
            m_result = usable(f);
            if (m_result != kDone) return;
        }
        if (!QDir::setCurrent(folders.last())) {
            m_result = kLocalFile;
            return;
        }
        m_entered = true;
    }
    ~InFolder()
    {
        // The current directory belongs to the whole process, so it is put back on every way out
        // of the caller's block, but only if it was changed.
        if (m_entered) QDir::setCurrent(m_previous);
    }
    bool ok() const { return m_result == kDone; }
    int result() const { return m_result; }

private:
    QString m_previous;
    int m_result = kLocalFile;
    bool m_entered = false;
};

QString incomingFolder() { return QDir(exchangeFolder()).filePath(kIncoming); }

} // namespace

QString exchangeFolder()
{
    const QString folder = Paths::inProgramFolder(kFolder);
    // A link is left alone here and the path returned anyway; usable() then refuses it with
    // kLinkInFolder. A failed mkdir likewise shows up there.
    if (!QFileInfo(folder).isSymLink()) QDir().mkdir(folder);
    return folder;
}

bool isPlainName(const QString& name)
{
    // Keeps a fetched file directly inside the exchange folder: "a/b", "C:x" and ".." are all
    // refused.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20
            || c.unicode() == 0x7f)
            return false;
    return true;
}

std::optional<QByteArray> terminalName(const QString& name)
{
    QStringEncoder e = gbkEncoder();
    QByteArray bytes = e.encode(name);
    // The library takes the name as a C string, so an embedded zero byte would silently cut it
    // short.
    if (e.hasError() || bytes.contains('\0')) return std::nullopt;
    return bytes;
}

bool load(QString* error)
{
    Library& l = library();
    // One attempt per run: after a failure, later calls give the same error again without touching
    // the disk.
    if (!l.tried) {
        l.tried = true;
        l.lib.setFileName(QCoreApplication::applicationDirPath() + QStringLiteral("/readerlink"));
        if (l.lib.load()) {
            l.openport = reinterpret_cast<PortFn>(l.lib.resolve("openport"));
            l.closeport = reinterpret_cast<VoidFn>(l.lib.resolve("closeport"));
            l.getlist = reinterpret_cast<PortFn>(l.lib.resolve("getlist"));
            l.downfile = reinterpret_cast<PathFn>(l.lib.resolve("downfile"));
            l.upfile = reinterpret_cast<PathFn>(l.lib.resolve("upfile"));
            l.deletefile = reinterpret_cast<PathFn>(l.lib.resolve("deletefile"));
            if (!l.openport || !l.closeport || !l.getlist || !l.downfile || !l.upfile || !l.deletefile) {
                l.error = QStringLiteral("抄表器通讯库 readerlink 不完整");
                // Unloading makes isLoaded() false below, so an incomplete library counts as none.
                l.lib.unload();
            }
        } else {
            l.error = l.lib.errorString();
        }
    }
    if (error) *error = l.error;
    return l.lib.isLoaded();
}

int openport(int port)
{
    if (!load()) return kNoLibrary;
    InFolder here({exchangeFolder()});
    if (!here.ok()) return here.result();
    return library().openport(port);
}

int closeport()
{
    if (!load()) return kNoLibrary;
    // Does not enter the exchange folder, so a link found there cannot keep an open port from
    // being closed.
    return library().closeport();
}

// A result of 0 to 255 is a count only if the listing file exists too. On an early return `names`
// stays as constructed, which is how the caller tells the cases apart.
Listing list(int port)
{
    Listing out;
    if (!load()) {
        out.result = kNoLibrary;
        return out;
    }
    {
        InFolder here({exchangeFolder()});
        if (!here.ok()) {
            out.result = here.result();
            return out;
        }
        out.result = library().getlist(port);
    }
    // The library removes an old listing first and writes one only when
    // the terminal listed: the file tells a count from a failure.
    if (out.result < 0 || out.result > 255) return out;
    const QString listing = QDir(exchangeFolder()).filePath(kListing);
    QFile f(listing);
    if (QFileInfo(listing).isSymLink() || !f.open(QIODevice::ReadOnly)) return out;
    const QByteArray all = f.read(qint64(kListRecord) * 256);
    f.close();
    // Removed once read, so that this listing cannot be taken for the answer to a later call.
    QFile::remove(listing);
    QStringDecoder gbk = gbkDecoder();
    QStringList names;
    // The smaller of the reported count and the whole records present: with a result of 3 and a
    // file of 50 bytes, 50 / 24 gives 2 names, the second taken from bytes 28 to 47.
    const qsizetype records = std::min<qsizetype>(out.result, all.size() / kListRecord);
    for (qsizetype i = 0; i < records; ++i) {
        QByteArray name = all.mid(i * kListRecord + kListNameOffset, kListNameSize);
        const qsizetype nul = name.indexOf('\0');
        // A name that fills all 20 bytes has no terminating zero and is kept whole.
        if (nul >= 0) name.truncate(nul);
        names << QString(gbk.decode(name)).trimmed();
    }
    out.names = names;
    return out;
}

// The library runs with the exchange folder as current directory, so a relative `path` is resolved
// from there and not from the caller's directory.
int downfile(int port, const QString& path)
{
    if (!load()) return kNoLibrary;
    InFolder here({exchangeFolder()});
    if (!here.ok()) return here.result();
    return library().downfile(port, QFile::encodeName(path).constData());
}

// The name is checked and encoded before the library is loaded or a folder touched. The file first
// arrives in the incoming folder and is moved up only after a successful transfer, so a failed one
// does not replace an earlier file of that name in the exchange folder.
int fetch(int port, const QString& name)
{
    if (!isPlainName(name)) return kLocalFile;
    const auto wire = terminalName(name);
    if (!wire) return kNameNotGbk;
    if (!load()) return kNoLibrary;
    const QString folder = exchangeFolder();
    const QString incoming = incomingFolder();
    {
        // Both folders are checked, parent first; the library then runs in the last one, incoming.
        InFolder here({folder, incoming});
        if (!here.ok()) return here.result();
        const int r = library().upfile(port, wire->constData());
        if (r != kDone) return r;
    }
    // The library names the local copy with the terminal's bytes, trailing
    // blanks removed; it takes the file system's name here.
    QByteArray arrived = *wire;
    while (arrived.endsWith(' ')) arrived.chop(1);
    // Trimmed like the wire name, so "A1  " arrives as "A1" and is also stored as "A1".
    QString local = name;
    while (local.endsWith(QLatin1Char(' '))) local.chop(1);
    std::error_code ec;
    // Source and target can differ in bytes for the same name: the source keeps the GBK bytes, the
    // target has the file system's encoding. If the move fails, the arrived file stays in the
    // incoming folder.
    std::filesystem::rename(std::filesystem::path((QFile::encodeName(incoming) + '/' + arrived).toStdString()),
                            std::filesystem::path(QFile::encodeName(QDir(folder).filePath(local)).toStdString()), ec);
    return ec ? kLocalFile : kDone;
}

int deletefile(int port, const QString& name)
{
    const auto wire = terminalName(name);
    if (!wire) return kNameNotGbk;
    if (!load()) return kNoLibrary;
    InFolder here({exchangeFolder()});
    if (!here.ok()) return here.result();
    return library().deletefile(port, wire->constData());
}

QString failureText(int result)
{
    switch (result) {
    case kNoLibrary: return QStringLiteral("找不到抄表器通讯库 readerlink！");
    case kNoTerminal: return QStringLiteral("抄表器没有连接或没有开机！");
    case kLocalFile: return QStringLiteral("本机文件无法打开或写入！");
    case kLinkInFolder: return QStringLiteral("抄表器文件夹 terminal 中有链接，不能使用！请删除其中的链接。");
    case kNameNotGbk: return QStringLiteral("文件名中有抄表器不能表示的字符！");
    // Codes of the library that have no sentence of their own are shown by number.
    default: return QStringLiteral("与抄表器传送数据出错（%1）！").arg(result);
    }
}

}
