/*
 * Drives the hand-held terminal over a serial port and moves reading data between it and the
 * database. The transfers, the listing and the deletion take their port from portBox, filled by
 * the probe or typed by hand, and turn the result code of ReaderLink into status text. Sending
 * builds the exchange file in the program folder and then downloads it. Fetching copies a file
 * from the terminal, reads it on a worker thread, applies its rows to the period held in m_period
 * and lists the rows left out.
 */
#include "frmCBJLR.h"
#include "WindowPeriod.h"
#include "Clock.h"
#include "DbErrors.h"
#include "ExchangeFile.h"
#include "ReadingQuestions.h"
#include "Form.h"
#include "PeriodGuard.h"
#include "Prompt.h"
#include "ReaderLink.h"
#include "Session.h"
#include "SessionStart.h"
#include "Sql.h"
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>
#include <atomic>
#include <exception>

namespace {
// Bounds both the probe in findPort and the check in port(). The names in portName must keep pace
// with it: QStringList::value returns an empty string past the end, so a fifth port would be shown
// without a name.
constexpr int kPorts = 4;
const QString kWrongPort = QStringLiteral("串口不正确");

QString portName(int p)
{
    static const QStringList names = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                      QStringLiteral("四")};
    return names.value(p - 1);
}
}

frmCBJLR::frmCBJLR(QWidget* parent) : FormWindow(parent)
{
    setObjectName(QStringLiteral("frmCBJLR"));
    setWindowTitle(QStringLiteral("抄表器管理"));
    terminalFrame = Form::control<QGroupBox>(this, "Frame2");
    terminalFrame->setTitle(QStringLiteral("手持抄表器 新函数"));
    QFont bold = terminalFrame->font();
    bold.setBold(true);
    terminalFrame->setFont(bold);
    // Child widgets inherit the frame's bold font. The window's own font is kept here and set on
    // them below, so that only the frame's title stays bold.
    QFont plain = font();
    districtsLabel = new QLabel(QStringLiteral("台区编号"), terminalFrame);
    districtsLabel->setObjectName(QStringLiteral("Label3"));
    districtsExample = new QLabel(QStringLiteral("('xxxxx','yyyyy')"), terminalFrame);
    districtsExample->setObjectName(QStringLiteral("Label1"));
    districtsExample->setStyleSheet(QStringLiteral("color: blue"));
    districtsBox = Form::box(terminalFrame, "Text1");
    districtsBox->setText(QStringLiteral("'01003','02004'"));
    fileList = Form::control<QListWidget>(terminalFrame, "List1");
    fileNameBox = Form::box(terminalFrame, "Text5");
    fileNameBox->setText(ExchangeFile::kFileName);
    QFont big = plain;
    big.setPointSizeF(14.25);
    statusBox = Form::box(terminalFrame, "Text4");
    statusBox->setReadOnly(true);
    portBox = Form::box(terminalFrame, "Text6");
    // 0 lies outside the accepted range, so port() refuses to work until the probe finds a
    // terminal or the operator types a number.
    portBox->setText(QStringLiteral("0"));
    portBox->setMaximumWidth(40);
    for (QLineEdit* e : {statusBox, portBox}) {
        e->setFont(big);
        e->setStyleSheet(QStringLiteral("color: darkred"));
    }
    findPortButton = Form::button(terminalFrame, "Command9", QStringLiteral("检测抄表器所在串口"));
    listFilesButton = Form::button(terminalFrame, "Command13", QStringLiteral("列抄表器文件"));
    sendButton = Form::button(terminalFrame, "Command12", QStringLiteral("下传到抄表器"));
    fetchButton = Form::button(terminalFrame, "Command11", QStringLiteral("上传抄表器文件"));
    deleteButton = Form::button(terminalFrame, "Command10", QStringLiteral("删除抄表器文件"));
    exitButton = Form::button(terminalFrame, "Command6", QStringLiteral("退出"));
    for (QWidget* w : std::initializer_list<QWidget*>{districtsLabel, districtsExample, districtsBox, fileList,
                                                      fileNameBox, findPortButton, listFilesButton, sendButton,
                                                      fetchButton, deleteButton, exitButton})
        w->setFont(plain);

    auto* g = new QGridLayout(terminalFrame);
    g->addWidget(districtsExample, 0, 1);
    g->addWidget(districtsLabel, 1, 0);
    g->addWidget(districtsBox, 1, 1);
    g->addWidget(fileList, 2, 0, 1, 2);
    g->addWidget(fileNameBox, 3, 0, 1, 2);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(statusBox, 1);
    statusRow->addWidget(portBox);
    g->addLayout(statusRow, 4, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {listFilesButton, sendButton, fetchButton, deleteButton}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(findPortButton);
    buttons->addWidget(exitButton);
    g->addLayout(buttons, 0, 2, 5, 1);
    g->setRowStretch(2, 1);
    auto* l = new QVBoxLayout(this);
    l->addWidget(terminalFrame);

    // One dialog is made here and reused for each fetch. As it outlives a single read, readFetched
    // has to reset its progress and undo its own connections.
    frmReading = new QDialog(this);
    frmReading->setObjectName(QStringLiteral("frmReading"));
    frmReading->setWindowTitle(QStringLiteral("读入抄表器文件"));
    // While a file is read, a nested event loop keeps the program responsive. The modality stops
    // the operator from starting another transfer from this window in the meantime.
    frmReading->setWindowModality(Qt::ApplicationModal);
    lblReading = new QLabel(frmReading);
    lblReading->setObjectName(QStringLiteral("lblReading"));
    readingProgress = Form::control<QProgressBar>(frmReading, "ProgressBar1");
    readingProgress->setRange(0, 100);
    readingProgress->setMinimumWidth(300);
    cmdCancel = Form::button(frmReading, "cmdCancel", QStringLiteral("取消"));
    auto* r = new QVBoxLayout(frmReading);
    r->addWidget(lblReading);
    r->addWidget(readingProgress);
    auto* cancelRow = new QHBoxLayout;
    cancelRow->addStretch(1);
    cancelRow->addWidget(cmdCancel);
    r->addLayout(cancelRow);

    connect(findPortButton, &QPushButton::clicked, this, &frmCBJLR::findPort);
    connect(listFilesButton, &QPushButton::clicked, this, &frmCBJLR::listFiles);
    connect(sendButton, &QPushButton::clicked, this, &frmCBJLR::sendFile);
    connect(fetchButton, &QPushButton::clicked, this, &frmCBJLR::fetchFile);
    connect(deleteButton, &QPushButton::clicked, this, &frmCBJLR::deleteFile);
    connect(exitButton, &QPushButton::clicked, this, &FormWindow::closeForm);
    // Clicking a listed file puts its name where fetchFile and deleteFile look for it; typing a
    // name there works as well.
    connect(fileList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item) fileNameBox->setText(item->text());
    });
}

void frmCBJLR::load()
{
    setClientSizeTwips(5280, 4200);
    placeAt(4000, 400);
    // Taken when the window opens and handed to the apply of a later fetch, which can then notice
    // that the month has been closed since.
    m_period = session().period();
    findPort();
}

void frmCBJLR::status(const QString& text)
{
    statusBox->setText(text);
    // Draws the text at once. The terminal calls that follow run on this same thread, and an
    // ordinary queued update would wait until the event loop is reached again.
    statusBox->repaint();
}

void frmCBJLR::findPort()
{
    QString error;
    // The terminal's library has to load before a port can be tried. The loader's own error text
    // goes into the detail of the message, while the status line shows the general failure text.
    if (!ReaderLink::load(&error)) {
        status(ReaderLink::failureText(ReaderLink::kNoLibrary));
        Prompt::Message m{ReaderLink::failureText(ReaderLink::kNoLibrary), QStringLiteral("提示"), Prompt::Icon::Information};
        m.detail = error;
        Prompt::show(m);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int found = 0;
    // Ports are tried in rising order and the first to open with kDone wins. With the terminal on
    // port 3, ports 1 and 2 fail, 3 sets found and port 4 is not tried. closeport follows each
    // attempt, successful or not, so no port is left open for the next attempt or for the later
    // transfers.
    for (int p = 1; p <= kPorts && !found; ++p) {
        if (ReaderLink::openport(p) == ReaderLink::kDone) found = p;
        ReaderLink::closeport();
    }
    QApplication::restoreOverrideCursor();
    if (found) {
        status(QStringLiteral("抄表器在串口") + portName(found));
        portBox->setText(QString::number(found));
    } else {
        // portBox is left as it was, so a number typed earlier is still the one port() reads.
        status(QStringLiteral("检测不到抄表器"));
    }
}

std::optional<int> frmCBJLR::port()
{
    bool ok = false;
    // Text that is not a number, an empty box included, clears ok; " 3 " is trimmed and gives 3,
    // while 5 parses but fails the range test.
    const int p = portBox->text().trimmed().toInt(&ok);
    if (ok && p >= 1 && p <= kPorts) return p;
    status(kWrongPort);
    return std::nullopt;
}

std::optional<QString> frmCBJLR::fileName()
{
    const QString name = fileNameBox->text().trimmed();
    if (ReaderLink::isPlainName(name) && ReaderLink::terminalName(name)) return name;
    status(QStringLiteral("文件名不正确"));
    // The cause is sorted out only after the name has been refused. Reaching the last branch means
    // that the name is plain but terminalName has no form for it.
    if (name.isEmpty()) Prompt::info(QStringLiteral("请输入抄表器文件名"));
    else if (!ReaderLink::isPlainName(name)) Prompt::info(QStringLiteral("文件名只能是抄表器文件的名字，不能带路径！"));
    else Prompt::info(QStringLiteral("文件名“%1”中有抄表器不能表示的字符，请换一个文件名！").arg(name));
    return std::nullopt;
}

void frmCBJLR::listFiles()
{
    const auto p = port();
    if (!p) return;
    const ReaderLink::Listing l = ReaderLink::list(*p);
    // Missing names can come with a code that is no failure, kDone or 0. Such a case is shown as a
    // local file failure, and other codes keep their own text. The old list stays on screen, since
    // it is cleared only once new names are there.
    if (!l.names) {
        const int r = l.result;
        status(ReaderLink::failureText(r == ReaderLink::kDone || r == 0 ? ReaderLink::kLocalFile : r));
        return;
    }
    fileList->clear();
    fileList->addItems(*l.names);
    status(QStringLiteral("抄表器中有%1个文件").arg(l.names->size()));
}

void frmCBJLR::sendFile()
{
    // The districts and the port are both checked before the file is built, so wrong input leaves
    // the exchange file and the terminal untouched.
    const auto districts = ExchangeFile::parseDistricts(districtsBox->text());
    if (!districts) {
        status(QStringLiteral("台区编号不正确"));
        Prompt::info(QStringLiteral("请输入5位台区编号，格式如 ('xxxxx','yyyyy')"));
        return;
    }
    const auto p = port();
    if (!p) return;
    // The file sent has this fixed name; what stands in fileNameBox matters only to fetching and
    // deleting.
    const QString path = Paths::inProgramFolder(ExchangeFile::kFileName);
    ExchangeFile::Built built;
    try {
        // The build finishes before the transfer starts. When it throws, the function ends here
        // and nothing is sent to the terminal.
        built = ExchangeFile::build(Sql::db(), *districts, path,
                                    Paths::inProgramFolder(ExchangeFile::kTemplateName), Clock::now());
    } catch (const DbError& e) {
        status(QStringLiteral("没有下传数据"));
        Prompt::Message m{e.message(), QStringLiteral("提示"), Prompt::Icon::Information};
        m.detail = e.statement();
        Prompt::show(m);
        return;
    }
    // Only a notice: the characters are already replaced in the file, and the transfer goes ahead
    // once the operator has seen the names.
    if (!built.lostCharacters.isEmpty())
        Prompt::info(QStringLiteral("以下用户名称中有抄表器不能显示的字，已写成“?”：\n")
                     + built.lostCharacters.join(QLatin1Char('\n')));
    status(QStringLiteral("正在下传数据！"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int r = ReaderLink::downfile(*p, path);
    QApplication::restoreOverrideCursor();
    if (r == ReaderLink::kDone) status(QStringLiteral("下传数据完毕！共%1条").arg(built.rows));
    else status(ReaderLink::failureText(r));
}

void frmCBJLR::fetchFile()
{
    const auto p = port();
    if (!p) return;
    const auto name = fileName();
    if (!name) return;
    // The file arrives in the terminal's folder and is applied only when
    // this fetch brought it whole; an older copy of the name stays otherwise.
    const QString path = QDir(ReaderLink::exchangeFolder()).filePath(*name);
    status(QStringLiteral("正在传送文件！"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int r = ReaderLink::fetch(*p, *name);
    QApplication::restoreOverrideCursor();
    if (r != ReaderLink::kDone) {
        status(ReaderLink::failureText(r));
        return;
    }
    ExchangeFile::Applied a;
    try {
        // The read stands inside the try because readFetched throws the worker's error again on
        // this thread, where a database error from the read or from the apply meets the same
        // handler.
        const auto rows = readFetched(path);
        // No value means the operator cancelled. An empty list is something else: it is a finished
        // read and goes on to the apply.
        if (!rows) {
            status(QStringLiteral("已取消读入，没有写入抄见数"));
            return;
        }
        a = ExchangeFile::apply(Sql::db(), m_period, *rows, Cycle::askOperator());
    } catch (const PeriodChanged& e) {
        // The month was closed meanwhile: nothing more is written into it.
        status(e.message());
        periodMoved(Sql::db(), e, m_period);
        return;
    } catch (const DbError& e) {
        status(QStringLiteral("文件无法读入"));
        Prompt::info(e.message());
        return;
    }
    status(QStringLiteral("文件上传完毕！"));
    QStringList parts;
    // Adds a heading with its rows only when there are rows, so a fetch with nothing left out ends
    // with the status line alone. With 40 rows saved, two stale and one failed, the notice starts
    // with 40 and has two sections.
    auto part = [&](const QString& what, const QStringList& rows) {
        if (!rows.isEmpty()) parts << what + QStringLiteral("：\n") + rows.join(QLatin1Char('\n'));
    };
    part(QStringLiteral("上期抄见与下传时不同，没有写入（不是本期的文件？）"), a.stale);
    part(QStringLiteral("本期没有这些电表的抄表记录"), a.missing);
    part(QStringLiteral("已审核或已计算，没有写入"), a.locked);
    part(QStringLiteral("读数不正确，没有写入"), a.refused);
    part(QStringLiteral("写入出错"), a.failed);
    part(QStringLiteral("没有确认，没有写入"), a.givenUp);
    part(QStringLiteral("同一电表同一时段的重复记录，只写入了第一条"), a.repeated);
    part(QStringLiteral("文件头记录数之外的记录，没有写入"), a.pastCount);
    if (!parts.isEmpty())
        Prompt::info(QStringLiteral("写入%1条抄见数。\n").arg(a.saved) + parts.join(QStringLiteral("\n")));
}

// The worker and both cancel handlers refer to local variables of this function, so it must not
// return before the thread has ended and the handlers are disconnected. The steps after the event
// loop keep that order.
std::optional<QList<ExchangeFile::Row>> frmCBJLR::readFetched(const QString& path)
{
    std::atomic<bool> cancelled{false};
    const auto onCancel = connect(cmdCancel, &QPushButton::clicked, this, [&cancelled] { cancelled = true; });
    // Closing the dialog or pressing Escape counts as a cancel, just like the button.
    const auto onClose = connect(frmReading, &QDialog::rejected, this, [&cancelled] { cancelled = true; });
    lblReading->setText(QStringLiteral("正在读入 %1 …").arg(QFileInfo(path).fileName()));
    readingProgress->reset();
    frmReading->show();

    std::optional<QList<ExchangeFile::Row>> rows;
    std::exception_ptr failure;
    QThread* worker = QThread::create([&] {
        try {
            rows = ExchangeFile::read(path, [&](qint64 done, qint64 total) {
                // The window shows each step before the read goes on, and
                // tells whether the operator cancelled meanwhile.
                bool goOn = false;
                QMetaObject::invokeMethod(
                    this,
                    [&] {
                        // 300 of 1200 gives 25. A total of zero is shown as 100, which also avoids
                        // a division by zero.
                        readingProgress->setValue(total > 0 ? int(done * 100 / total) : 100);
                        return !cancelled.load();
                    },
                    Qt::BlockingQueuedConnection, &goOn);
                return goOn;
            });
        } catch (...) {
            // An exception that left the thread's function would end the program. It is stored
            // here and thrown again on the window's thread after the clean-up.
            failure = std::current_exception();
        }
    });
    QEventLoop loop;
    // Connected before the start, so that even a very short read cannot finish unnoticed; the
    // queued quit is delivered once the loop runs.
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // finished is emitted shortly before the thread has really ended, and a QThread must not be
    // deleted while it still runs.
    worker->wait();
    delete worker;
    frmReading->hide();
    // The handlers write to the local cancelled flag. Left connected, the next click on the button
    // would write to a variable that no longer exists.
    disconnect(onCancel);
    disconnect(onClose);
    if (failure) std::rethrow_exception(failure);
    return rows;
}

void frmCBJLR::deleteFile()
{
    const auto p = port();
    if (!p) return;
    const auto name = fileName();
    if (!name) return;
    const int r = ReaderLink::deletefile(*p, *name);
    if (r == ReaderLink::kDone) {
        status(QStringLiteral("文件已删除！"));
        // The list is corrected only after the terminal reported success. Only items with the
        // whole name match, and deleting an item takes it out of the list widget.
        const auto items = fileList->findItems(*name, Qt::MatchExactly);
        for (QListWidgetItem* item : items) delete item;
    } else {
        status(ReaderLink::failureText(r));
    }
}
