#include "terminal_transfer.h"

#include "desktop/terminal/serial_line.h"

#include <algorithm>

namespace terminal {

void stepPortAndSpeed(int &port, int &speedCode)
{
    if (port == 15)
        port = 1;
    switch (speedCode) {
    case 55: speedCode = 56; break;
    case 56: speedCode = 57; break;
    case 57:
        speedCode = 55;
        ++port;
        break;
    default: break;
    }
}

bool connectOnce(const LinkValues &link)
{
    bool connected = false;
    if (Online_SetupEx(link.handle, std::int16_t(*link.port), std::int16_t(*link.speedCode), kStopBits, kParity) != 0)
        connected = Online_Connect(link.handle) != 0;
    *link.connected = connected;
    if (!connected) {
        // SetupEx may have opened the line although nobody answered.
        Online_Disconnect(link.handle);
        stepPortAndSpeed(*link.port, *link.speedCode);
    }
    return connected;
}

void disconnectIfConnected(const LinkValues &link)
{
    if (*link.connected) {
        Online_Disconnect(link.handle);
        *link.connected = false;
    }
}

namespace {

// A file command that went unanswered: the next attempt tries the next port and speed.
bool unanswered(const LinkValues &link, Result command)
{
    if (command != result::NoAnswer)
        return false;
    stepPortAndSpeed(*link.port, *link.speedCode);
    return true;
}

} // namespace

Download downloadDataFile(const LinkValues &link, const BetweenBlocks &between)
{
    Download d;
    d.command = Online_ESC_U(link.handle, kAddress, kTerminalDataFile, kTries);
    if (unanswered(link, d.command))
        d.kind = Download::Kind::NoAnswer;
    if (d.command != result::Sending)
        return d;
    char buffer[kBlockSize];
    for (;;) {
        std::uint8_t length = 0;
        d.lastBlock = Online_ESC_Y(link.handle, kAddress, buffer, length);
        if (d.lastBlock == result::Accepted) {
            Online_ACK(link.handle, kAddress);
            d.bytes.append(buffer, std::min<int>(length, kBlockSize));
        } else if (d.lastBlock == result::EndOfFile) {
            Online_ACK(link.handle, kAddress);
            d.kind = Download::Kind::Complete;
            return d;
        } else {
            Online_NAK(link.handle, kAddress);
            d.kind = Download::Kind::Partial;
            return d;
        }
        if (between && !between(d.bytes.size(), length)) {
            Online_NAK(link.handle, kAddress);
            d.kind = Download::Kind::Cancelled;
            return d;
        }
    }
}

Upload uploadKeysFile(const LinkValues &link, const QByteArray &bytes, const BetweenBlocks &between)
{
    Upload u;
    u.command = Online_ESC_L(link.handle, kAddress, kTerminalKeysFile, kTries);
    if (unanswered(link, u.command))
        u.kind = Upload::Kind::NoAnswer;
    if (u.command != result::Accepted && u.command != result::Sending)
        return u;
    qint64 at = 0;
    char buffer[kBlockSize];
    for (;;) {
        const int count = int(std::min<qint64>(kBlockSize, bytes.size() - at));
        if (count == 0) {
            const bool ended = Online_ESC_Z(link.handle, kAddress) == result::Accepted &&
                               Online_ACK(link.handle, kAddress) == result::Accepted;
            u.kind = ended ? Upload::Kind::Sent : Upload::Kind::Failed;
            return u;
        }
        std::copy_n(bytes.constData() + at, count, buffer);
        std::uint8_t length = std::uint8_t(count);
        if (Online_ESC_Y(link.handle, kAddress, buffer, length) != result::Accepted ||
            Online_ACK(link.handle, kAddress) != result::Accepted) {
            Online_NAK(link.handle, kAddress);
            u.kind = Upload::Kind::Failed;
            return u;
        }
        at += count;
        u.sent = at;
        if (between && !between(at, count)) {
            // The terminal drops what it has received of the file.
            Online_NAK(link.handle, kAddress);
            u.kind = Upload::Kind::Cancelled;
            return u;
        }
    }
}

} // namespace terminal
