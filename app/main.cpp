#include "Looks.h"
#include "MessageBoxes.h"
#include "Startup.h"
#include "frmlog.h"
#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brellin"));
    QApplication::setOrganizationName(QStringLiteral("Quorvane"));
    Shell::installLookAndLanguage(app);
    Prompt::installMessageBoxes();
    Startup::registerEverything();
    // Not while a restore runs: the program would work beside it unseen.
    if (!Startup::markRunning()) return 1;
    auto* login = new frmlog();
    login->show();
    return app.exec();
}
