#include "Platform.h"
#include "Prompt.h"
#include "Session.h"
#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace Platform {

namespace {
class RealDisplay : public Display {
public:
    QSize screenSize() override
    {
        QScreen* s = QGuiApplication::primaryScreen();
        return s ? s->size() : QSize(800, 600);
    }
    SwitchResult switchTo800x600(bool) override
    {
        // On X11 the running session can be switched with xrandr; the setting
        // is not stored, so a restart is never needed.
        if (qEnvironmentVariableIsEmpty("DISPLAY")) return SwitchResult::Failed;
        const QString xrandr = QStandardPaths::findExecutable(QStringLiteral("xrandr"));
        if (xrandr.isEmpty()) return SwitchResult::Failed;
        QProcess p;
        p.start(xrandr, {QStringLiteral("-s"), QStringLiteral("800x600")});
        if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return SwitchResult::Failed;
        return SwitchResult::Done;
    }
    void restartComputer() override {}
};

class RealLauncher : public Launcher {
public:
    bool start(const QString& program, const QStringList& arguments) override
    {
        return QProcess::startDetached(program, arguments);
    }
    bool open(const QString& file) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(file)); }
};

Display*& displayOverride()
{
    static Display* d = nullptr;
    return d;
}
Launcher*& launcherOverride()
{
    static Launcher* l = nullptr;
    return l;
}

// Icons and type names by the name alone: a folder or a file.
class NameOnlyIcons : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType type) const override { return m_own.icon(type); }
    QIcon icon(const QFileInfo& info) const override
    {
        return m_own.icon(info.isDir() ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
    }
    QString type(const QFileInfo& info) const override
    {
        if (info.isDir()) return QStringLiteral("文件夹");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
    }

private:
    QFileIconProvider m_own; // its icons by kind never look at a file
};

QSettings settings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorvane"), QStringLiteral("Brellin"));
}
} // namespace

Display& display()
{
    static RealDisplay real;
    return displayOverride() ? *displayOverride() : real;
}
void setDisplay(Display* d) { displayOverride() = d; }

Launcher& launcher()
{
    static RealLauncher real;
    return launcherOverride() ? *launcherOverride() : real;
}
void setLauncher(Launcher* l) { launcherOverride() = l; }

QString shortDateFormat()
{
    const QString stored = settings().value(QStringLiteral("ShortDateFormat")).toString();
    return stored.isEmpty() ? QLocale().dateFormat(QLocale::ShortFormat) : stored;
}

void SetShortDateFormat(const QString& wanted)
{
    const QString current = shortDateFormat();
    if (current.toUpper() == wanted.toUpper()) return;
    auto s = settings();
    s.setValue(QStringLiteral("ShortDateFormat"), wanted);
}

QString shortDate(const QDate& d)
{
    // Letter case of a stored format such as "YYYY-MM-DD" means the same.
    QString f = shortDateFormat();
    f.replace(QLatin1String("YYYY"), QLatin1String("yyyy"));
    f.replace(QLatin1String("YY"), QLatin1String("yy"));
    f.replace(QLatin1String("DD"), QLatin1String("dd"));
    return d.toString(f);
}

void startCalculator()
{
    const QString own = Paths::inProgramFolder(QStringLiteral("CALC.EXE"));
    if (QFileInfo::exists(own)) {
        launcher().start(own);
        return;
    }
    for (const char* name : {"gnome-calculator", "kcalc", "galculator", "mate-calc", "qalculate-gtk", "xcalc"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty()) {
            launcher().start(path);
            return;
        }
    }
}

void showHelp()
{
    const QString file = QDir::current().filePath(QStringLiteral("Help.hlp"));
    if (QFileInfo::exists(file)) launcher().open(file);
}

std::optional<QString> chooseFile(const Prompt::FileRequest& r)
{
    static NameOnlyIcons icons;
    QFileDialog dialog(QApplication::activeWindow(), r.title);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons, true);
    dialog.setIconProvider(&icons);
    dialog.setDirectory(r.folder.isEmpty() ? QDir::homePath() : r.folder);
    if (!r.filter.isEmpty()) dialog.setNameFilter(r.filter);
    if (r.kind == Prompt::FileRequest::Kind::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!r.fileName.isEmpty()) dialog.selectFile(r.fileName);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace Platform
