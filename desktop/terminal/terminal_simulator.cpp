// The other end of the terminal link, for tests and for trying the program without a
// terminal: it opens a pseudo-terminal, prints its device ("PTY /dev/pts/N") and answers the
// frames of desktop/terminal/README.md. It sends the file "data.txt" of its folder when asked
// for it and stores in its folder the files it is given.
//
//   terminal_simulator --carpeta DIR [--enlace PATH] [--velocidad 9600|19200|38400]
//                      [--cortar-tras N] [--mudo]
//
// --enlace     also makes PATH a symbolic link to the device (for OnlineDll.ini)
// --velocidad  answers only while the line is set to that speed (as a real terminal would)
// --cortar-tras  falls silent after sending N blocks of a file
// --mudo       never answers
//
// Each event is one line on standard output: "BLOQUE n" (a block of n bytes received),
// "RECIBIDO name bytes", "DESCARTADO name", "ENVIADO name bytes", "CORTADO name blocks".
#include "desktop/terminal/serial_line.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using terminal::Frame;
using terminal::SerialLine;
namespace frame = terminal::frame;

namespace {

struct Options {
    QString folder;
    QString link;
    int speed = 0;
    int cutAfter = -1;
    bool mute = false;
};

void say(const QString &line)
{
    std::fputs((line + u'\n').toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

int lineSpeed(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return 0;
    switch (cfgetospeed(&t)) {
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    default: return 0;
    }
}

// A file of the folder named as the computer asks, whatever its letter case; only a plain
// name is accepted (no folders).
QString fileOfFolder(const QString &folder, const QByteArray &requested)
{
    const QString name = QString::fromLatin1(requested);
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        return {};
    QDir dir(folder);
    for (const QString &entry : dir.entryList(QDir::Files))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return dir.filePath(name);
}

class Simulator {
public:
    Simulator(Options o, int master) : m_o(std::move(o)), m_master(master) { m_line.adopt(master); }

    void run()
    {
        for (;;) {
            Frame f;
            const SerialLine::ReadResult r = m_line.read(&f, 60 * 60 * 1000);
            if (r == SerialLine::ReadResult::Closed)
                return;
            if (r != SerialLine::ReadResult::Frame || !answers())
                continue;
            switch (f.type) {
            case frame::Probe: reply(frame::Ready); break;
            case frame::SendFile: sendFile(f.payload); break;
            case frame::TakeFile: takeFile(f.payload); break;
            default: break;   // out of place: ignored
            }
        }
    }

private:
    bool answers() const { return !m_o.mute && (m_o.speed == 0 || lineSpeed(m_master) == m_o.speed); }
    void reply(char type, const QByteArray &payload = {}) { m_line.write({'A', type, payload}); }

    // The computer's answer to a frame we sent: Ack, Nak, or 0 for silence.
    char awaitAnswer()
    {
        for (;;) {
            Frame f;
            const SerialLine::ReadResult r = m_line.read(&f, 10000);
            if (r == SerialLine::ReadResult::Frame && (f.type == frame::Ack || f.type == frame::Nak))
                return f.type;
            if (r != SerialLine::ReadResult::Frame && r != SerialLine::ReadResult::Garbled)
                return 0;
        }
    }

    void sendFile(const QByteArray &name)
    {
        const QString path = fileOfFolder(m_o.folder, name);
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            reply(frame::Refuse);
            return;
        }
        const QByteArray bytes = file.readAll();
        reply(frame::Start);
        int blocks = 0;
        for (qsizetype at = 0; at < bytes.size(); at += terminal::kBlockSize) {
            if (m_o.cutAfter >= 0 && blocks == m_o.cutAfter) {
                say(QStringLiteral("CORTADO %1 %2").arg(QString::fromLatin1(name)).arg(blocks));
                return;
            }
            m_line.write({'A', frame::Data, bytes.mid(at, terminal::kBlockSize)});
            ++blocks;
            if (awaitAnswer() != frame::Ack) {
                say(QStringLiteral("CORTADO %1 %2").arg(QString::fromLatin1(name)).arg(blocks));
                return;
            }
        }
        reply(frame::End);
        awaitAnswer();
        say(QStringLiteral("ENVIADO %1 %2").arg(QString::fromLatin1(name)).arg(bytes.size()));
    }

    void takeFile(const QByteArray &name)
    {
        const QString path = fileOfFolder(m_o.folder, name);
        if (path.isEmpty()) {
            reply(frame::Refuse);
            return;
        }
        reply(frame::Start);
        QByteArray bytes;
        for (;;) {
            Frame f;
            const SerialLine::ReadResult r = m_line.read(&f, 10000);
            if (r == SerialLine::ReadResult::Garbled) {
                reply(frame::Nak);
                continue;
            }
            if (r != SerialLine::ReadResult::Frame || f.type == frame::Nak) {
                say(QStringLiteral("DESCARTADO %1").arg(QString::fromLatin1(name)));
                return;
            }
            if (f.type == frame::Data) {
                bytes += f.payload;
                say(QStringLiteral("BLOQUE %1").arg(f.payload.size()));
                reply(frame::Ack);
            } else if (f.type == frame::End) {
                QSaveFile out(path);
                const bool stored = out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
                if (stored) {
                    reply(frame::Ack);
                    say(QStringLiteral("RECIBIDO %1 %2").arg(QString::fromLatin1(name)).arg(bytes.size()));
                } else {
                    reply(frame::Nak);
                    say(QStringLiteral("DESCARTADO %1").arg(QString::fromLatin1(name)));
                }
                return;
            }
        }
    }

    Options m_o;
    int m_master;
    SerialLine m_line;
};

bool parse(const QStringList &args, Options *o)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == u"--carpeta" && hasValue)
            o->folder = args[++i];
        else if (a == u"--enlace" && hasValue)
            o->link = args[++i];
        else if (a == u"--velocidad" && hasValue)
            o->speed = args[++i].toInt();
        else if (a == u"--cortar-tras" && hasValue)
            o->cutAfter = args[++i].toInt();
        else if (a == u"--mudo")
            o->mute = true;
        else
            return false;
    }
    return !o->folder.isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    if (!parse(app.arguments(), &o)) {
        std::fputs("uso: terminal_simulator --carpeta DIR [--enlace PATH] [--velocidad 9600|19200|38400] "
                   "[--cortar-tras N] [--mudo]\n",
                   stderr);
        return 2;
    }
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("posix_openpt");
        return 1;
    }
    const char *slaveName = ptsname(master);
    // Our own descriptor of the device keeps the line up while the program closes and
    // reopens it between attempts; raw mode so nothing is echoed or translated.
    const int slave = open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        std::perror("open");
        return 1;
    }
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    const QString device = QString::fromLocal8Bit(slaveName);
    if (!o.link.isEmpty()) {
        QFile::remove(o.link);
        if (!QFile::link(device, o.link)) {
            std::fprintf(stderr, "no se pudo crear el enlace %s\n", o.link.toLocal8Bit().constData());
            return 1;
        }
    }
    say(QStringLiteral("PTY ") + device);
    Simulator(o, master).run();
    return 0;
}
