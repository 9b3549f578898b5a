#include "ReaderLink.h"
#include "Session.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <cstdint>
#include <filesystem>

namespace ReaderLink {

namespace {

using PortFn = int32_t (*)(int32_t);
using VoidFn = int32_t (*)();
using PathFn = int32_t (*)(int32_t, const char*);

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

const QString kIncoming = QStringLiteral("incoming");

// A folder as the current directory for the length of one call; false when
// it cannot be made current (the call is then not made).
class InFolder {
public:
    explicit InFolder(const QString& folder) : m_previous(QDir::currentPath())
    {
        m_ok = QDir().mkpath(folder) && QDir::setCurrent(folder);
    }
    ~InFolder() { QDir::setCurrent(m_previous); }
    bool ok() const { return m_ok; }

private:
    QString m_previous;
    bool m_ok = false;
};

// The terminal's names are 8-bit texts in the system code page; the
// program's files have plain names, so the local encoding serves.
QByteArray bytes(const QString& text) { return text.toLocal8Bit(); }

} // namespace

QString exchangeFolder()
{
    const QString folder = Paths::inProgramFolder(QStringLiteral("terminal"));
    QDir().mkpath(folder);
    return folder;
}

bool isPlainName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20
            || c.unicode() == 0x7f)
            return false;
    return true;
}

bool load(QString* error)
{
    Library& l = library();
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
    InFolder here(exchangeFolder());
    if (!here.ok()) return kLocalFile;
    return library().openport(port);
}

int closeport()
{
    if (!load()) return kNoLibrary;
    return library().closeport();
}

int getlist(int port)
{
    if (!load()) return kNoLibrary;
    InFolder here(exchangeFolder());
    if (!here.ok()) return kLocalFile;
    return library().getlist(port);
}

int downfile(int port, const QString& path)
{
    if (!load()) return kNoLibrary;
    InFolder here(exchangeFolder());
    if (!here.ok()) return kLocalFile;
    return library().downfile(port, bytes(path).constData());
}

int fetch(int port, const QString& name)
{
    if (!isPlainName(name)) return kLocalFile;
    if (!load()) return kNoLibrary;
    const QString incoming = QDir(exchangeFolder()).filePath(kIncoming);
    int r = kLocalFile;
    {
        InFolder here(incoming);
        if (!here.ok()) return kLocalFile;
        r = library().upfile(port, bytes(name).constData());
    }
    if (r != kDone) return r;
    // The library names the local copy as the terminal's name, trailing
    // blanks removed.
    QString arrived = name;
    while (arrived.endsWith(QLatin1Char(' '))) arrived.chop(1);
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(QDir(incoming).filePath(arrived)).toStdString(),
                            QFile::encodeName(QDir(exchangeFolder()).filePath(arrived)).toStdString(), ec);
    return ec ? kLocalFile : kDone;
}

int deletefile(int port, const QString& name)
{
    if (!load()) return kNoLibrary;
    InFolder here(exchangeFolder());
    if (!here.ok()) return kLocalFile;
    return library().deletefile(port, bytes(name).constData());
}

QString failureText(int result)
{
    switch (result) {
    case kNoLibrary: return QStringLiteral("找不到抄表器通讯库 readerlink！");
    case kNoTerminal: return QStringLiteral("抄表器没有连接或没有开机！");
    case kLocalFile: return QStringLiteral("本机文件无法打开或写入！");
    default: return QStringLiteral("与抄表器传送数据出错（%1）！").arg(result);
    }
}

}
