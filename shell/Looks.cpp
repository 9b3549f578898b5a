#include "Looks.h"
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

// The icons live in this static library: their resource is registered by hand.
static void registerIcons()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(brellin);
        return true;
    }();
    (void)done;
}

namespace Shell {

QIcon programIcon()
{
    registerIcons();
    QIcon icon;
    for (int size : {16, 32, 48, 128})
        icon.addFile(QStringLiteral(":/brellin/icons/brellin-%1.png").arg(size), QSize(size, size));
    return icon;
}

QString cjkFamily()
{
    // Fonts a Chinese desktop may have in place of 宋体, best first.
    static const char* const candidates[] = {
        "SimSun", "NSimSun", "AR PL UMing CN", "Noto Serif CJK SC", "WenQuanYi Micro Hei",
        "Noto Sans CJK SC", "WenQuanYi Zen Hei", "Droid Sans Fallback",
    };
    const QStringList installed = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const char* c : candidates) {
        const QString name = QString::fromUtf8(c);
        if (installed.contains(name, Qt::CaseInsensitive)) return name;
    }
    return installed.value(0);
}

void installLookAndLanguage(QApplication& app)
{
    // Standard buttons and Qt's dialogs: 是/否/确定/取消.
    static bool translated = false;
    if (!translated) {
        auto* qt = new QTranslator(&app);
        if (qt->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(qt);
        else
            delete qt;
        translated = true;
    }

    // The layouts were drawn for 9-point 宋体: let that name find an installed
    // CJK font and make it the application's font.
    const QString family = cjkFamily();
    if (!family.isEmpty()) {
        for (const char* name : {"宋体", "SimSun", "新宋体", "NSimSun"})
            if (QString::fromUtf8(name) != family) QFont::insertSubstitution(QString::fromUtf8(name), family);
        QFont f(family);
        f.setPointSize(kDesignPointSize);
        QApplication::setFont(f);
    }

    QApplication::setWindowIcon(programIcon());
}

} // namespace Shell
