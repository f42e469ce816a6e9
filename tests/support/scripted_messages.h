#pragma once
// The messages of the tests: every message is recorded and questions are answered from a
// script, so that windows and rules run without a screen.
#include "messages/messages.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace ui {

// Records every message; questions are answered from a queue, then by a default (Yes for
// Yes/No questions unless the default says otherwise).
class ScriptedMessages : public Messages {
public:
    MessageAnswer show(const Message &message) override;
    void answerNext(MessageAnswer a) { m_answers.push_back(a); }
    std::vector<Message> shown;
    // The texts of the messages shown, in order.
    QStringList texts() const;
    MessageAnswer defaultAnswer = MessageAnswer::Ok;
    // Called with each message before it is answered (may inspect the screen).
    std::function<void(const Message &)> onShow;

private:
    std::vector<MessageAnswer> m_answers;
};

} // namespace ui
