/*
 * Records every message and passes it to the test's hook. A message with only an OK button is
 * answered OK. A question takes the next queued answer. With the queue empty it takes
 * defaultAnswer, except that an OK default on a Yes/No question becomes Yes.
 */
#include "scripted_messages.h"

namespace ui {

MessageAnswer ScriptedMessages::show(const Message &message)
{
    shown.push_back(message);
    if (onShow)
        onShow(message);
    // Queued answers go to questions; a message with only OK is acknowledged.
    if (message.buttons == MessageButtons::Ok)
        return MessageAnswer::Ok;
    if (!m_answers.empty()) {
        MessageAnswer a = m_answers.front();
        // Erasing the front keeps answers in the order answerNext queued them.
        m_answers.erase(m_answers.begin());
        return a;
    }
    if (message.buttons == MessageButtons::YesNo && defaultAnswer == MessageAnswer::Ok)
        return MessageAnswer::Yes;
    return defaultAnswer;
}

QStringList ScriptedMessages::texts() const
{
    QStringList out;
    for (const Message &m : shown)
        out << m.text;
    return out;
}

} // namespace ui
