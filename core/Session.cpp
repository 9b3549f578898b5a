/*
 * Holds the one shared session, a count of office loads and the program folder as function-local
 * statics, each created at first use.
 */
#include "Session.h"
#include <QCoreApplication>
#include <QDir>
#include <atomic>

Session& session()
{
    static Session s;
    return s;
}

namespace {
std::atomic<quint64>& loads()
{
    static std::atomic<quint64> n{0};
    return n;
}
}

void resetSession()
{
    // Assigned in place: references already taken from session() stay valid and see the empty
    // values.
    session() = Session();
    noteOfficeLoaded();
}

quint64 officeLoads() { return loads().load(); }

void noteOfficeLoaded() { ++loads(); }

namespace {
QString& folderOverride()
{
    static QString f;
    return f;
}
}

QString Paths::programFolder()
{
    // An empty override counts as none.
    if (!folderOverride().isEmpty()) return folderOverride();
    return QCoreApplication::applicationDirPath();
}

void Paths::setProgramFolder(const QString& folder) { folderOverride() = folder; }

QString Paths::inProgramFolder(const QString& fileName) { return QDir(programFolder()).filePath(fileName); }
