// Another program on the same database file, as a second workstation runs
// it: it waits for the file's write lock as the program's connections wait,
// writes one row into the table named and ends.
//     other_program <database file> <table>
#include "Database.h"
#include "DbErrors.h"
#include "Sql.h"
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) return 2;
    DbConfig config;
    config.file = args[1];
    try {
        QSqlDatabase db = Db::connect(config, QStringLiteral("other-program"));
        Transaction t(db);
        Sql::exec(db, QStringLiteral("insert into %1 (k) values (1)").arg(Sql::quoted(args[2])));
        t.commit();
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
