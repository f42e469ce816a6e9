#include "messages/messages.h"

#include <cstdio>

namespace ui {
namespace {

std::shared_ptr<Messages> &instance()
{
    static std::shared_ptr<Messages> m = std::make_shared<ConsoleMessages>();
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

MessageAnswer ConsoleMessages::show(const Message &message)
{
    QString text = message.text;
    text.replace(u'\r', u'\n');
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return message.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Cancel;
}

} // namespace ui
