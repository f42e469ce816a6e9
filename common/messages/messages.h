#pragma once
// Every message box of the desktop programs goes through Messages, so that tests answer
// dialogs without a screen. Texts use "\r" as a line break, as the system's messages do.
#include <QString>
#include <memory>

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

    // The process-wide instance the windows and the rules use: ConsoleMessages until the
    // program installs its dialogs (DialogMessages) or a test its scripted answers.
    static Messages &current();
    // Replaces it (tests); returns the previous one.
    static std::shared_ptr<Messages> install(std::shared_ptr<Messages> messages);
};

// Without a screen (the command-line modes, and the default until a program installs its
// dialogs): the text goes to standard error, questions are declined (No, Cancel).
class ConsoleMessages : public Messages {
public:
    MessageAnswer show(const Message &message) override;
};

} // namespace ui
