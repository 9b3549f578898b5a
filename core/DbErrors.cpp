#include "DbErrors.h"
#include "Numbering.h"
#include <QDebug>

namespace DbErrors {

QString sentence(const QString& what)
{
    if (what.isEmpty()) return QStringLiteral("数据出错，操作没有完成！");
    return what + QStringLiteral("时数据出错，操作没有完成！");
}

void report(const DbError& e, const QString& what)
{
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
    m.detail = e.message();
    Prompt::show(m);
}

void logFailure(const DbError& e, const QString& what)
{
    qWarning().noquote() << sentence(what) << e.message();
}

}
