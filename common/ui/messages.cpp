#include "messages.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <mutex>

namespace ui {
namespace {

std::shared_ptr<Messages> &instance()
{
    static std::shared_ptr<Messages> m = std::make_shared<DialogMessages>();
    return m;
}

} // namespace

bool Messages::confirmYesNo(const QString &text)
{
    return show({MessageKind::Confirmation, MessageButtons::YesNo, text, {}}) == MessageAnswer::Yes;
}

bool Messages::confirmOkCancel(const QString &text)
{
    return show({MessageKind::Confirmation, MessageButtons::OkCancel, text, {}}) == MessageAnswer::Ok;
}

Messages &Messages::current()
{
    return *instance();
}

std::shared_ptr<Messages> Messages::install(std::shared_ptr<Messages> messages)
{
    auto old = instance();
    instance() = std::move(messages);
    return old;
}

MessageAnswer DialogMessages::show(const Message &message)
{
    QMessageBox box(m_parent);
    switch (message.kind) {
    case MessageKind::Information: box.setIcon(QMessageBox::Information); break;
    case MessageKind::Confirmation: box.setIcon(QMessageBox::Question); break;
    case MessageKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageKind::Error: box.setIcon(QMessageBox::Critical); break;
    }
    QString text = message.text;
    text.replace(u'\r', u'\n');
    box.setText(text);
    box.setWindowTitle(message.caption.isEmpty() ? QStringLiteral("Mensaje") : message.caption);
    switch (message.buttons) {
    case MessageButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancelar"));
        break;
    case MessageButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Sí"));
        box.button(QMessageBox::No)->setText(QStringLiteral("No"));
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Cancel: return MessageAnswer::Cancel;
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    default: return MessageAnswer::Ok;
    }
}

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
        m_answers.erase(m_answers.begin());
        return a;
    }
    if (message.buttons == MessageButtons::YesNo && defaultAnswer == MessageAnswer::Ok)
        return MessageAnswer::Yes;
    return defaultAnswer;
}

} // namespace ui
