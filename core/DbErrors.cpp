/*
 * Turns a caught DbError into what the operator reads and what the log keeps: report() picks the
 * prompt by the error's dynamic type, and only its last branch uses sentence(), detail() and
 * logFailure().
 */
#include "DbErrors.h"
#include "Numbering.h"
#include <QDebug>

StaleData::StaleData(const QString& sentence) : SaveRefused(sentence) {}

QString StaleData::defaultSentence()
{
    return QStringLiteral("数据已经被其他工作站修改，没有保存，请重新读取后再操作！");
}

namespace DbErrors {

QString sentence(const QString& what)
{
    // An empty name would leave the joining "时" with nothing before it; "删除" gives
    // "删除时数据出错，操作没有完成！".
    if (what.isEmpty()) return QStringLiteral("数据出错，操作没有完成！");
    return what + QStringLiteral("时数据出错，操作没有完成！");
}

QString detail(const DbError& e)
{
    if (e.isConstraintViolation())
        return QStringLiteral("数据库拒绝了这些数据：编号重复，或者缺少必须填写的内容。请核对后重新保存。");
    return QStringLiteral("数据库没有完成这一步，详细情况已记入运行日志，请与系统管理员联系。");
}

void report(const DbError& e, const QString& what)
{
    // Matches StaleData too, as a subclass; returning here means a refusal leaves no log entry.
    if (dynamic_cast<const SaveRefused*>(&e)) {
        Prompt::show(e.message(), QStringLiteral("提示"), Prompt::Icon::Exclamation);
        return;
    }
    if (dynamic_cast<const Numbering::RangeFull*>(&e)) {
        Prompt::show(Numbering::kRangeFullMessage, QStringLiteral("提示"), Prompt::Icon::Exclamation);
        return;
    }
    Prompt::Message m;
    m.text = sentence(what);
    m.title = QStringLiteral("错误提示");
    m.icon = Prompt::Icon::Exclamation;
    m.detail = detail(e);
    // Logged before the prompt, so the engine's message is recorded whatever happens while showing
    // it.
    logFailure(e, what);
    Prompt::show(m);
}

void logFailure(const DbError& e, const QString& what)
{
    qWarning().noquote() << sentence(what) << e.message();
}

}
