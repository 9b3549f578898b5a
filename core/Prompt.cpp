/*
 * Passes questions to the user on to an exchangeable handler, so callers need not know whether a
 * window system is present. Each call asks handler() afresh: the handler that was set comes first,
 * then the default one, then a built-in one that only logs. The functions here fill in the
 * program's title where a box has none. An empty optional means no answer, and callers must treat
 * it as a cancel.
 */
#include "Prompt.h"
#include "Session.h"
#include <QDebug>

namespace Prompt {

namespace {
// Returns a reference to the static pointer so that setHandler() can assign through it. The
// pointer exists from the first call, whatever the start-up order of other files.
Handler*& current()
{
    static Handler* h = nullptr;
    return h;
}

Handler*& fallback()
{
    static Handler* h = nullptr;
    return h;
}

// Without a window system nobody can answer: the text goes to the log and the
// box gets its cancelling answer, so that nothing is done that was not agreed.
class LogHandler : public Handler {
public:
    Answer ask(const Message& m) override
    {
        qWarning().noquote() << m.title << ":" << m.text << (m.detail.isEmpty() ? QString() : " (" + m.detail + ")");
        // A plain notice can be acknowledged, a yes/no question gets No, and every other set of
        // buttons gets Cancel.
        switch (m.buttons) {
        case Buttons::Ok: return Answer::Ok;
        case Buttons::YesNo: return Answer::No;
        default: return Answer::Cancel;
        }
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return std::nullopt; }
};
} // namespace

// Only the pointer is kept, so the handler must outlive its use here. Passing null brings back the
// default handler.
void setHandler(Handler* h) { current() = h; }
void setDefaultHandler(Handler* h) { fallback() = h; }

Handler* handler()
{
    static LogHandler log;
    if (current()) return current();
    return fallback() ? fallback() : &log;
}

Answer show(const QString& text, const QString& title, Icon icon, Buttons buttons)
{
    return handler()->ask({text, title.isEmpty() ? kProgramTitle : title, icon, buttons});
}

// The message is taken by value, so filling in the title leaves the caller's copy alone.
Answer show(Message m)
{
    if (m.title.isEmpty()) m.title = kProgramTitle;
    return handler()->ask(m);
}

std::optional<QString> input(const QString& text, const QString& title, const QString& initial)
{
    return handler()->input(text, title.isEmpty() ? kProgramTitle : title, initial);
}

std::optional<QString> secret(const QString& text, const QString& title)
{
    return handler()->secret(text, title.isEmpty() ? kProgramTitle : title);
}

std::optional<QString> chooseFile(const FileRequest& request) { return handler()->chooseFile(request); }

std::optional<int> choose(ChoiceRequest request)
{
    if (request.title.isEmpty()) request.title = kProgramTitle;
    const std::optional<int> row = handler()->choose(request);
    // A handler's row is checked before callers index with it: with 3 rows only 0 to 2 pass, and
    // anything else counts as no choice.
    if (row && (*row < 0 || *row >= request.rows.size())) return std::nullopt;
    return row;
}

} // namespace Prompt

// Only an explicit Yes confirms. With the logging handler the answer is No, so nothing is deleted
// unattended.
bool ConfirmDelete()
{
    return Prompt::show(QStringLiteral("确定要删除？ Y/N"), QStringLiteral("提示"), Prompt::Icon::Question,
                        Prompt::Buttons::YesNo)
        == Prompt::Answer::Yes;
}
