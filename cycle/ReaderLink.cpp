#include "ReaderLink.h"
#include "Session.h"
#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <cstdint>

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

// The program folder as the current directory for the length of one call.
class InProgramFolder {
public:
    InProgramFolder() : m_previous(QDir::currentPath()) { QDir::setCurrent(Paths::programFolder()); }
    ~InProgramFolder() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

// The terminal's names are 8-bit texts in the system code page; the
// program's files have plain names, so the local encoding serves.
QByteArray bytes(const QString& text) { return text.toLocal8Bit(); }

} // namespace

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
    InProgramFolder here;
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
    InProgramFolder here;
    return library().getlist(port);
}

int downfile(int port, const QString& path)
{
    if (!load()) return kNoLibrary;
    InProgramFolder here;
    return library().downfile(port, bytes(path).constData());
}

int upfile(int port, const QString& path)
{
    if (!load()) return kNoLibrary;
    InProgramFolder here;
    return library().upfile(port, bytes(path).constData());
}

int deletefile(int port, const QString& name)
{
    if (!load()) return kNoLibrary;
    InProgramFolder here;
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
