/*
 * Copies the database to a folder and restores a listed copy, in two windows that divide the work
 * alike. okClicked() checks the request, sets m_working and starts the busy bar; the next timer
 * tick does the whole job in one call, which gives the window a chance to repaint first. Both
 * tick() methods clear m_working before the job, so that a tick arriving while a message box is
 * open finds nothing to do. The backup window writes the date and folder to the backup log, and
 * the restore window finds the copy again from these two.
 */
#include "Form.h"
#include "frmdbbf.h"
#include "Backup.h"
#include "BackupLog.h"
#include "Clock.h"
#include "Database.h"
#include "DbErrors.h"
#include "OperationLog.h"
#include "SessionStart.h"
#include "FieldEditorWithGrid.h"
#include "Prompt.h"
#include "Session.h"
#include "Sql.h"
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Year, month and day are padded with zeros, so the text is eight digits long and sorts by day.
const QString kDay = QStringLiteral("yyyyMMdd");

QProgressBar* busyBar(QWidget* parent)
{
    auto* bar = Form::control<QProgressBar>(parent, "Animation1");
    bar->setTextVisible(false);
    bar->setRange(0, 1);
    return bar;
}

void setBusy(QProgressBar* bar, bool on)
{
    // In Qt a range of 0 to 0 makes the bar run without showing progress; 0 to 1 with the value 0
    // shows it empty and still.
    bar->setRange(0, on ? 0 : 1);
    bar->setValue(0);
}

QLabel* note(QWidget* parent, const QString& text)
{
    auto* l = Form::control<QLabel>(parent, "Label2");
    l->setWordWrap(true);
    l->setText(text);
    return l;
}

void showFailure(const QString& what, const Backup::Outcome& o)
{
    Prompt::show({what + o.reason, QStringLiteral("错误"), Prompt::Icon::Critical, Prompt::Buttons::Ok, o.detail});
}

// Add a record to the backup log. A log that cannot be read is left as it
// is rather than written over; either failure is told.
void record(const QString& date, const QString& folder, bool backup)
{
    BackupLog log(BackupLog::defaultFile());
    // One text serves both failures: it holds the read error, or, when reading went well, whatever
    // save() puts into it. The prompt below shows the one that applies.
    QString reason = log.readError();
    if (reason.isEmpty()) {
        log.add(date, session().OperatorName, folder, backup);
        if (log.save(&reason)) return;
    }
    Prompt::show({QStringLiteral("备份记录没能写入 baklog.txt。"), QStringLiteral("警告"), Prompt::Icon::Exclamation,
                  Prompt::Buttons::Ok, reason});
}
} // namespace

frmdbbf::frmdbbf(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmdbbf"));
    setWindowTitle(QStringLiteral("数据备份"));
    cmdOk = Form::button(this, "cmdOk", QStringLiteral("确定"));
    cmdclose = Form::button(this, "cmdclose", QStringLiteral("关闭"));
    Animation1 = busyBar(this);
    warningLabel = note(this, QStringLiteral("   注意：备份数据前必须确保所有用户已经退出本系统，否则，用户端将出现不可预测的错误！"));
    tickTimer = new ClockTimer(this);
    tickTimer->setObjectName(QStringLiteral("Timer1"));

    auto* l = new QVBoxLayout(this);
    l->addWidget(Animation1);
    l->addWidget(warningLabel);
    l->addStretch();
    l->addLayout(buttonRow({cmdOk, cmdclose}));

    connect(cmdOk, &QPushButton::clicked, this, &frmdbbf::okClicked);
    connect(cmdclose, &QPushButton::clicked, this, [this] { closeForm(); });
    connect(tickTimer, &ClockTimer::timeout, this, &frmdbbf::tick);
    // This timer runs as long as the window is open, unlike the one in the restore window, which
    // is started by the OK button.
    tickTimer->start(1000);
}

void frmdbbf::load()
{
    setClientSizeTwips(5400, 2400);
    placeAt(4000, 1500);
}

void frmdbbf::okClicked()
{
    // A request already waiting for its tick must not have its folder replaced by a second one.
    if (m_working) return;
    Prompt::FileRequest request;
    request.kind = Prompt::FileRequest::Kind::Save;
    request.title = QStringLiteral("指定备份路径");
    request.fileName = QStringLiteral("vrex");
    const auto chosen = Prompt::chooseFile(request);
    // A cancelled dialog and an empty name both leave the window as it was.
    if (!chosen || chosen->isEmpty()) return;
    // The folder of the chosen name; the copy is named after the day.
    const QString folder = QDir::toNativeSeparators(QFileInfo(*chosen).absolutePath() + QLatin1Char('/'));
    // The backup log must be able to name the copy and who made it, or the
    // copy could never be found again.
    if (!BackupLog::canRecord(folder) || !BackupLog::canRecord(session().OperatorName)) {
        Prompt::show(QStringLiteral("备份路径或操作员名中有备份记录不能保存的字符，请换一个文件夹。"), QStringLiteral("错误"),
                     Prompt::Icon::Critical);
        return;
    }
    m_folder = folder;
    m_working = true;
    cmdOk->setEnabled(false);
    setBusy(Animation1, true);
}

void frmdbbf::tick()
{
    // Set before the guard, at every tick, so that a window left open past midnight names the copy
    // after the new day.
    m_date = Clock::today().toString(kDay);
    if (!m_working) return;
    m_working = false; // the boxes below let the timer tick on
    const DbConfig& config = Db::config();
    // The restore window calls the same copyFile() with the folder and date from the backup log,
    // so a change in how either is written would keep older copies from being found.
    const Backup::Outcome o = Backup::copyTo(Sql::db(), config, Backup::copyFile(config, QDir::fromNativeSeparators(m_folder), m_date));
    // The bar and the button are put back before the outcome is looked at, so a failed backup can
    // be tried again.
    setBusy(Animation1, false);
    cmdOk->setEnabled(true);
    if (!o.ok) {
        showFailure(QStringLiteral("备份失败："), o);
        return;
    }
    // The copy exists by now. A backup log that cannot be written is told to the operator but does
    // not turn the backup into a failure.
    record(m_date, m_folder, true);
    DbErrors::attempt(QStringLiteral("记录操作日志"),
                      [&] { OperationLog::record(Sql::db(), QStringLiteral("数据备份：") + m_folder + m_date); });
    Prompt::info(QStringLiteral("备份完毕，请退出"));
}

frmdbhf::frmdbhf(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmdbhf"));
    setWindowTitle(QStringLiteral("数据恢复"));
    backupList = Form::control<QTreeWidget>(this, "ListView1");
    backupList->setHeaderLabels({QStringLiteral("备份日期"), QStringLiteral("备份人"), QStringLiteral("备份路径")});
    backupList->setRootIsDecorated(false);
    backupList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    cmdOk = Form::button(this, "cmdOk", QStringLiteral("确定"));
    cmdclose = Form::button(this, "cmdclose", QStringLiteral("退出"));
    Animation1 = busyBar(this);
    Animation1->hide();
    warningLabel = note(this, QStringLiteral("   注意：恢复数据前必须确保所有用户已经退出本系统，否则，用户端将出现不可预测的错误！"));
    tickTimer = new ClockTimer(this);
    tickTimer->setObjectName(QStringLiteral("Timer1"));
    // Only the interval is set here; okClicked() starts the timer and tick() stops it.
    tickTimer->setInterval(1000);

    auto* l = new QVBoxLayout(this);
    l->addWidget(backupList, 1);
    l->addWidget(Animation1);
    l->addWidget(warningLabel);
    l->addLayout(buttonRow({cmdOk, cmdclose}));

    connect(backupList, &QTreeWidget::itemClicked, this, &frmdbhf::chosen);
    connect(cmdOk, &QPushButton::clicked, this, &frmdbhf::okClicked);
    connect(cmdclose, &QPushButton::clicked, this, [this] { closeForm(); });
    connect(tickTimer, &ClockTimer::timeout, this, &frmdbhf::tick);
}

void frmdbhf::load()
{
    setClientSizeTwips(7200, 4200);
    placeAt(4000, 1500);
    listBackups();
}

void frmdbhf::listBackups()
{
    backupList->clear();
    const BackupLog log(BackupLog::defaultFile());
    if (!log.readError().isEmpty())
        Prompt::show({QStringLiteral("备份记录 baklog.txt 读不出。"), QStringLiteral("警告"), Prompt::Icon::Exclamation,
                      Prompt::Buttons::Ok, log.readError()});
    // The log holds restores as well, written by tick() below with the backup flag false; only
    // copies are offered. The column order date, user, path is relied on by chosen(), which reads
    // columns 0 and 2.
    for (const BackupRecord& r : log.records())
        if (r.isBackup()) new QTreeWidgetItem(backupList, {r.date, r.user, r.path.trimmed()});
    // Refilling the list drops the selection, so OK stays disabled until chosen() has taken a row.
    cmdOk->setEnabled(false);
}

void frmdbhf::chosen()
{
    QTreeWidgetItem* item = backupList->currentItem();
    if (!item) return;
    m_date = item->text(0);
    m_path = item->text(2);
    cmdOk->setEnabled(true);
}

void frmdbhf::okClicked()
{
    // An empty path means that no row has been chosen yet.
    if (m_working || m_path.isEmpty()) return;
    const QString question = QStringLiteral("现在的全部数据将被 %1 的备份替换（替换前先另存一份）。\n确定要恢复吗？")
                                 .arg(m_date.trimmed());
    if (!Prompt::yesNo(question, QStringLiteral("提示"))) return;
    // With the list hidden and OK disabled, m_date and m_path stay as the operator confirmed them
    // until the tick uses them.
    m_working = true;
    Animation1->show();
    setBusy(Animation1, true);
    warningLabel->hide();
    backupList->hide();
    cmdOk->setEnabled(false);
    tickTimer->start();
}

void frmdbhf::tick()
{
    if (!m_working) return;
    m_working = false;
    // One tick is enough for one restore; the next confirmed request starts the timer again.
    tickTimer->stop();
    const DbConfig& config = Db::config();
    const QString file = Backup::copyFile(config, QDir::fromNativeSeparators(m_path), m_date.trimmed());
    // The last argument names the file for the safety copy of the present data, made from the
    // current time and not from the date of the chosen backup.
    const Backup::Outcome o = Backup::restore(Sql::db(), config, file, Backup::safetyFile(config, Clock::now()));
    setBusy(Animation1, false);
    Animation1->hide();
    warningLabel->show();
    // After a failure the list and the button return for another try. After a success both stay
    // away, which leaves closing as the only thing to do here.
    if (!o.ok) {
        backupList->show();
        cmdOk->setEnabled(true);
        showFailure(QString(), o); // the reason names the step that failed
        return;
    }
    // Logged under today's date, not that of the copy; false marks it as a restore, so
    // listBackups() passes over it.
    record(Clock::today().toString(kDay), m_path, false); // the operation log has it from the restore itself
    // The database now holds the restored data, so what the session keeps about the supply office
    // has to be read anew.
    reloadSupplyOffice(Sql::db());
    Prompt::info(QStringLiteral("恢复完毕，请退出"));
}
