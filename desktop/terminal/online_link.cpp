#include "online_link.h"

#include "desktop/terminal/serial_line.h"

#include "platform/program_folder.h"

#include <QDir>
#include <QSettings>

#include <algorithm>
#include <map>
#include <memory>

namespace terminal {
namespace {

enum class Direction { None, Receiving, Sending };

struct Link {
    SerialLine line;
    bool connected = false;
    Direction direction = Direction::None;
    char address = 'A';
};

struct Links {
    std::map<LinkHandle, std::unique_ptr<Link>> byHandle;
    std::map<int, QString> deviceOverrides;
    int answerTimeout = 1500;
};

Links &links()
{
    static Links l;
    return l;
}

Link *linkOf(LinkHandle handle)
{
    if (handle == 0)
        return nullptr;
    auto &all = links().byHandle;
    auto it = all.find(handle);
    if (it == all.end())
        it = all.emplace(handle, std::make_unique<Link>()).first;
    return it->second.get();
}

// Sends `f` and waits for the answer; the command goes out again while unanswered, `tries`
// times in all (1 to 3). False when nothing came back.
bool ask(Link &link, const Frame &f, int tries, Frame *answer)
{
    const int times = std::clamp(tries, 1, 3);
    for (int i = 0; i < times; ++i) {
        if (!link.line.write(f))
            return false;
        for (;;) {
            const SerialLine::ReadResult r = link.line.read(answer, links().answerTimeout);
            if (r == SerialLine::ReadResult::Frame)
                return true;
            if (r != SerialLine::ReadResult::Garbled)
                break;
        }
    }
    return false;
}

Result fileCommand(LinkHandle handle, char type, std::int16_t address, const char *name, std::int16_t tries,
                   Direction direction, Result acceptedCode)
{
    Link *link = linkOf(handle);
    if (!link || !link->connected || !name)
        return result::Failed;
    link->address = static_cast<char>(address);
    link->direction = Direction::None;
    link->line.discardInput();
    Frame answer;
    if (!ask(*link, {link->address, type, QByteArray(name)}, tries, &answer))
        return result::NoAnswer;
    if (answer.type == frame::Start) {
        link->direction = direction;
        return acceptedCode;
    }
    if (answer.type == frame::Refuse)
        return result::Refused;
    return result::NoAnswer;
}

} // namespace

QString portDevice(int port, const QString &folder)
{
    const auto &overrides = links().deviceOverrides;
    if (auto it = overrides.find(port); it != overrides.end())
        return it->second;
    const QString dir = folder.isEmpty() ? platform::programFolder() : folder;
    QSettings ini(QDir(dir).filePath(QStringLiteral("OnlineDll.ini")), QSettings::IniFormat);
    const QString configured = ini.value(QStringLiteral("Puertos/COM%1").arg(port)).toString().trimmed();
    if (!configured.isEmpty())
        return configured;
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
}

Result Online_SetupEx(LinkHandle handle, std::int16_t port, std::int16_t speedCode, std::int16_t stopBits,
                      std::int16_t parity)
{
    Link *link = linkOf(handle);
    if (!link)
        return 0;
    link->line.close();
    link->connected = false;
    link->direction = Direction::None;
    const int baud = speedFromCode(speedCode);
    if (port < 1 || port > 15 || baud == 0)
        return 0;
    if (stopBits != '1' && stopBits != '2')
        return 0;
    if (parity != 'N' && parity != 'E' && parity != 'O')
        return 0;
    QString error;
    if (!link->line.open(portDevice(port), baud, static_cast<char>(parity), stopBits == '2' ? 2 : 1, &error))
        return 0;
    return 1;
}

Result Online_Connect(LinkHandle handle)
{
    Link *link = linkOf(handle);
    if (!link || !link->line.isOpen())
        return 0;
    link->line.discardInput();
    Frame answer;
    link->connected = ask(*link, {link->address, frame::Probe, {}}, 1, &answer) && answer.type == frame::Ready;
    return link->connected ? 1 : 0;
}

void Online_Disconnect(LinkHandle handle)
{
    Link *link = linkOf(handle);
    if (!link)
        return;
    link->line.close();
    link->connected = false;
    link->direction = Direction::None;
}

Result Online_ESC_U(LinkHandle handle, std::int16_t address, const char *name, std::int16_t tries)
{
    return fileCommand(handle, frame::SendFile, address, name, tries, Direction::Receiving, result::Sending);
}

Result Online_ESC_L(LinkHandle handle, std::int16_t address, const char *name, std::int16_t tries)
{
    return fileCommand(handle, frame::TakeFile, address, name, tries, Direction::Sending, result::Accepted);
}

Result Online_ESC_Y(LinkHandle handle, std::int16_t /*address*/, char *buffer, std::uint8_t &length)
{
    Link *link = linkOf(handle);
    if (!link || !link->connected || !buffer)
        return result::Failed;
    if (link->direction == Direction::Sending) {
        const int n = std::min<int>(length, kBlockSize);
        return link->line.write({link->address, frame::Data, QByteArray(buffer, n)}) ? result::Accepted
                                                                                      : result::Failed;
    }
    if (link->direction != Direction::Receiving)
        return result::Failed;
    Frame f;
    const SerialLine::ReadResult r = link->line.read(&f, links().answerTimeout);
    if (r == SerialLine::ReadResult::Garbled)
        return result::Garbled;
    if (r != SerialLine::ReadResult::Frame)
        return result::Failed;
    if (f.type == frame::End) {
        length = 0;
        return result::EndOfFile;
    }
    if (f.type != frame::Data || f.payload.size() > kBlockSize) {
        link->direction = Direction::None;
        return result::Aborted;
    }
    length = static_cast<std::uint8_t>(f.payload.size());
    std::copy(f.payload.cbegin(), f.payload.cend(), buffer);
    return result::Accepted;
}

Result Online_ESC_Z(LinkHandle handle, std::int16_t /*address*/)
{
    Link *link = linkOf(handle);
    if (!link || !link->connected || link->direction != Direction::Sending)
        return result::Failed;
    return link->line.write({link->address, frame::End, {}}) ? result::Accepted : result::Failed;
}

Result Online_ACK(LinkHandle handle, std::int16_t /*address*/)
{
    Link *link = linkOf(handle);
    if (!link || !link->connected)
        return result::Failed;
    if (link->direction == Direction::Sending) {
        Frame f;
        if (link->line.read(&f, links().answerTimeout) != SerialLine::ReadResult::Frame || f.type != frame::Ack) {
            link->direction = Direction::None;
            return result::Failed;
        }
        return result::Accepted;
    }
    if (link->direction != Direction::Receiving)
        return result::Failed;
    return link->line.write({link->address, frame::Ack, {}}) ? result::Accepted : result::Failed;
}

Result Online_NAK(LinkHandle handle, std::int16_t /*address*/)
{
    Link *link = linkOf(handle);
    if (!link || !link->connected)
        return result::Failed;
    const bool sent = link->line.write({link->address, frame::Nak, {}});
    link->direction = Direction::None;
    return sent ? result::Accepted : result::Failed;
}

void releaseLink(LinkHandle handle)
{
    links().byHandle.erase(handle);
}

namespace testing {

void setPortDevice(int port, const QString &device)
{
    if (device.isEmpty())
        links().deviceOverrides.erase(port);
    else
        links().deviceOverrides[port] = device;
}

void setAnswerTimeout(int milliseconds)
{
    links().answerTimeout = milliseconds;
}

} // namespace testing

} // namespace terminal
