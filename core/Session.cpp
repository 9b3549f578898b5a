#include "Session.h"
#include <QCoreApplication>
#include <QDir>

Session& session()
{
    static Session s;
    return s;
}

void resetSession() { session() = Session(); }

namespace {
QString& folderOverride()
{
    static QString f;
    return f;
}
}

QString Paths::programFolder()
{
    if (!folderOverride().isEmpty()) return folderOverride();
    return QCoreApplication::applicationDirPath();
}

void Paths::setProgramFolder(const QString& folder) { folderOverride() = folder; }

QString Paths::inProgramFolder(const QString& fileName) { return QDir(programFolder()).filePath(fileName); }
