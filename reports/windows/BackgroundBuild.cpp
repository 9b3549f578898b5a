/*
 * Runs a database step on a worker thread with a connection of its own while the caller waits in a
 * local event loop that holds back user input. Progress is queued to the caller's thread, and a
 * failure comes back as the return value.
 */
#include "BackgroundBuild.h"
#include "Database.h"
#include <QAtomicInt>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

namespace BackgroundBuild {

namespace {
// Numbers the connections, since Qt's connection names are shared by the whole process.
QAtomicInt g_serial;
}

std::optional<DbError> run(const Step& step, const std::function<void(int)>& onProgress)
{
    std::optional<DbError> failure;
    QObject receiver; // progress is delivered to the waiting thread through it
    const DbConfig config = Db::config();
    const QString name = QStringLiteral("build-%1").arg(g_serial.fetchAndAddRelaxed(1));
    QThread* worker = QThread::create([&] {
        {
            // The handle must be gone before removeDatabase below, hence the inner scope.
            try {
                QSqlDatabase db = Db::connect(config, name);
                step(db, [&](int value) {
                    if (onProgress)
                        QMetaObject::invokeMethod(&receiver, [onProgress, value] { onProgress(value); },
                                                  Qt::QueuedConnection);
                });
                db.close();
            } catch (const DbError& e) {
                failure = e;
            } catch (const std::exception& e) {
                failure = DbError(QString::fromLocal8Bit(e.what()));
            }
        }
        QSqlDatabase::removeDatabase(name);
    });
    QEventLoop loop;
    // Connected before the start, so that even an immediate finish ends the loop.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;
    // Progress sent just before the end arrives now, before the caller goes on.
    QCoreApplication::sendPostedEvents(&receiver);
    return failure;
}

}
