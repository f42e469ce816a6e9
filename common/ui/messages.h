#pragma once
// Every message box of the desktop programs goes through Messages, so that tests answer
// dialogs without a screen. Texts use "\r" as a line break, as the system's messages do.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace ui {

enum class MessageKind { Information, Confirmation, Warning, Error };
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

struct Message {
    MessageKind kind;
    MessageButtons buttons;
    QString text;
    QString caption;
};

class Messages {
public:
    virtual ~Messages() = default;
    virtual MessageAnswer show(const Message &message) = 0;

    // Shorthands.
    void info(const QString &text) { show({MessageKind::Information, MessageButtons::Ok, text, {}}); }
    void warning(const QString &text) { show({MessageKind::Warning, MessageButtons::Ok, text, {}}); }
    void error(const QString &text) { show({MessageKind::Error, MessageButtons::Ok, text, {}}); }
    bool confirmYesNo(const QString &text);
    bool confirmOkCancel(const QString &text);

    // The process-wide instance the windows use; a QMessageBox-based one by default.
    static Messages &current();
    // Replaces it (tests); returns the previous one.
    static std::shared_ptr<Messages> install(std::shared_ptr<Messages> messages);
};

// Shows real QMessageBox dialogs, "\r" turned into line breaks.
class DialogMessages : public Messages {
public:
    explicit DialogMessages(QWidget *parent = nullptr) : m_parent(parent) {}
    MessageAnswer show(const Message &message) override;

private:
    QWidget *m_parent;
};

// For tests: records every message; questions are answered from a queue, then by a default
// (Yes for Yes/No questions unless the default says otherwise).
class ScriptedMessages : public Messages {
public:
    MessageAnswer show(const Message &message) override;
    void answerNext(MessageAnswer a) { m_answers.push_back(a); }
    std::vector<Message> shown;
    MessageAnswer defaultAnswer = MessageAnswer::Ok;
    // Called with each message before it is answered (may inspect the screen).
    std::function<void(const Message &)> onShow;

private:
    std::vector<MessageAnswer> m_answers;
};

} // namespace ui
