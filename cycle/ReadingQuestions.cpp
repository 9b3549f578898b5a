/*
 * Ties the questions a reading save can raise to prompts, so the save logic gets plain true or
 * false answers.
 */
#include "ReadingQuestions.h"
#include "Prompt.h"

namespace Cycle {

ReadingAnswers askOperator()
{
    ReadingAnswers a;
    a.rolledOver = [] {
        return Prompt::show(kRolledOverQuestion, QStringLiteral("提示"), Prompt::Icon::None, Prompt::Buttons::OkCancel) ==
               Prompt::Answer::Ok;
    };
    a.subMetersRead = [] {
        return Prompt::show(kSubMetersQuestion, QStringLiteral("重要提示"), Prompt::Icon::Question,
                            Prompt::Buttons::OkCancel) == Prompt::Answer::Ok;
    };
    // This lambda returns nothing, so the notice gives the save no answer to act on.
    a.noSubMeters = [] { Prompt::info(kNoSubMetersNotice); };
    a.plausible = [](const QString& question) {
        return Prompt::show(question, QStringLiteral("提示"), Prompt::Icon::None, Prompt::Buttons::YesNo) ==
               Prompt::Answer::Yes;
    };
    return a;
}

}
