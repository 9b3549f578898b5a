#pragma once
// Every message box and question of the program goes through here, so that
// tests can answer them and read what was shown.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace Prompt {

enum class Icon { None, Information, Question, Exclamation, Critical };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Answer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

struct Message {
    QString text;
    QString title;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    // More about the message for whoever looks into it (a database's own
    // report); shown apart from the text.
    QString detail = {};
};

// A file to open or to save to, chosen by the user.
struct FileRequest {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    QString title;
    QString folder;   // where the dialog starts; empty: the user's own folder
    QString fileName; // the name offered (Save)
    QString filter;   // "图片 (*.jpg *.png)"
};

// One line to be picked from a list (a table with headers).
struct ChoiceRequest {
    QString title;
    QString text;
    QStringList headers;
    QList<QStringList> rows;
};

// Replaceable handler of all boxes; the default shows real message boxes.
class Handler {
public:
    virtual ~Handler() = default;
    virtual Answer ask(const Message& m) = 0;
    // A one-line input box; nothing when cancelled.
    virtual std::optional<QString> input(const QString& text, const QString& title, const QString& initial) = 0;
    // An input box whose characters are not shown (passwords).
    virtual std::optional<QString> secret(const QString& text, const QString& title) { return input(text, title, {}); }
    // The full path of the chosen file; nothing when cancelled.
    virtual std::optional<QString> chooseFile(const FileRequest&) { return std::nullopt; }
    // The index of the chosen row; nothing when cancelled.
    virtual std::optional<int> choose(const ChoiceRequest&) { return std::nullopt; }
};

// The handler in use: the one set with setHandler (tests), else the default
// the window system installed (message boxes), else one that only logs.
void setHandler(Handler* h); // nullptr restores the default
void setDefaultHandler(Handler* h);
Handler* handler();

// Show a box; `title` empty means the program's title.
Answer show(const QString& text, const QString& title = {}, Icon icon = Icon::None,
            Buttons buttons = Buttons::Ok);
std::optional<QString> input(const QString& text, const QString& title = {}, const QString& initial = {});
std::optional<QString> secret(const QString& text, const QString& title = {});
std::optional<QString> chooseFile(const FileRequest& request);
std::optional<int> choose(ChoiceRequest request);
// A message with its detail, the title filled in as show() does.
Answer show(Message m);

// The usual shapes.
inline void info(const QString& text, const QString& title = QStringLiteral("提示"))
{
    show(text, title, Icon::Information);
}
inline void warning(const QString& text, const QString& title = QStringLiteral("警告"))
{
    show(text, title, Icon::Exclamation);
}
inline void error(const QString& text, const QString& title = QStringLiteral("错误"))
{
    show(text, title, Icon::Critical);
}
inline bool yesNo(const QString& text, const QString& title = {}, Icon icon = Icon::Question)
{
    return show(text, title, icon, Buttons::YesNo) == Answer::Yes;
}

} // namespace Prompt

// "确定要删除？ Y/N" — true only for Yes.
bool ConfirmDelete();
