#include "serial_line.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace terminal {
namespace {

constexpr char STX = 0x02;
constexpr char ETX = 0x03;

char checkOf(const Frame &f)
{
    unsigned char c = static_cast<unsigned char>(f.address) ^ static_cast<unsigned char>(f.type) ^
                      static_cast<unsigned char>(f.payload.size());
    for (char b : f.payload)
        c ^= static_cast<unsigned char>(b);
    return static_cast<char>(c);
}

speed_t baudConstant(int baud)
{
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    default: return B0;
    }
}

} // namespace

QByteArray encodeFrame(const Frame &f)
{
    QByteArray out;
    out.reserve(f.payload.size() + 6);
    out += STX;
    out += f.address;
    out += f.type;
    out += static_cast<char>(static_cast<unsigned char>(f.payload.size()));
    out += f.payload;
    out += checkOf(f);
    out += ETX;
    return out;
}

int speedFromCode(int speedCode)
{
    switch (speedCode) {
    case 55: return 9600;
    case 56: return 19200;
    case 57: return 38400;
    default: return 0;
    }
}

SerialLine::~SerialLine()
{
    close();
}

bool SerialLine::open(const QString &device, int baud, char parity, int stopBits, QString *error)
{
    close();
    const speed_t speed = baudConstant(baud);
    if (speed == B0) {
        *error = QStringLiteral("velocidad no admitida");
        return false;
    }
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        ::close(fd);
        return false;
    }
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(PARENB | PARODD | CSTOPB);
    if (parity == 'E')
        t.c_cflag |= PARENB;
    else if (parity == 'O')
        t.c_cflag |= PARENB | PARODD;
    if (stopBits == 2)
        t.c_cflag |= CSTOPB;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        ::close(fd);
        return false;
    }
    tcflush(fd, TCIFLUSH);
    m_fd = fd;
    m_closed = false;
    m_pending.clear();
    return true;
}

void SerialLine::adopt(int fd)
{
    close();
    m_fd = fd;
    m_closed = false;
    m_pending.clear();
}

void SerialLine::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_pending.clear();
}

bool SerialLine::write(const Frame &f)
{
    if (m_fd < 0)
        return false;
    const QByteArray bytes = encodeFrame(f);
    qsizetype done = 0;
    QDeadlineTimer deadline(2000);
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (deadline.hasExpired())
            return false;
        pollfd p{m_fd, POLLOUT, 0};
        ::poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime())));
    }
    return true;
}

bool SerialLine::fill(int timeoutMs)
{
    if (m_fd < 0 || m_closed)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r <= 0)
        return false;
    char buf[512];
    const ssize_t n = ::read(m_fd, buf, sizeof buf);
    if (n > 0) {
        m_pending.append(buf, n);
        return true;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        // A pseudo-terminal whose other side has gone: nothing more will come.
        m_closed = true;
        return false;
    }
    return true;
}

SerialLine::ReadResult SerialLine::read(Frame *f, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const qsizetype start = m_pending.indexOf(STX);
        if (start < 0)
            m_pending.clear();
        else if (start > 0)
            m_pending.remove(0, start);
        if (m_pending.size() >= 4) {
            const int len = static_cast<unsigned char>(m_pending[3]);
            const qsizetype whole = 4 + len + 2;
            if (m_pending.size() >= whole) {
                Frame got;
                got.address = m_pending[1];
                got.type = m_pending[2];
                got.payload = m_pending.mid(4, len);
                const bool sound = m_pending[4 + len] == checkOf(got) && m_pending[5 + len] == ETX;
                m_pending.remove(0, whole);
                if (!sound)
                    return ReadResult::Garbled;
                *f = got;
                return ReadResult::Frame;
            }
        }
        if (m_closed)
            return ReadResult::Closed;
        const qint64 left = deadline.remainingTime();
        if (left == 0 || !fill(int(left))) {
            if (m_closed)
                return ReadResult::Closed;
            if (deadline.hasExpired())
                return ReadResult::Timeout;
        }
    }
}

void SerialLine::discardInput()
{
    m_pending.clear();
    if (m_fd >= 0)
        tcflush(m_fd, TCIFLUSH);
}

} // namespace terminal
