#pragma once
// One serial line (a serial device or a pseudo-terminal) in raw mode, and the frames of our
// terminal protocol on it (desktop/terminal/README.md describes them). Used by the stand-in
// of the terminal library and by the terminal simulator, so both ends read and write frames
// the same way.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace terminal {

namespace frame {
inline constexpr char Probe = 'E';      // computer -> terminal: is anybody there?
inline constexpr char Ready = 'R';      // terminal -> computer: answer to Probe
inline constexpr char SendFile = 'U';   // computer -> terminal: send me the file named
inline constexpr char TakeFile = 'L';   // computer -> terminal: take the file named
inline constexpr char Start = 'S';      // terminal -> computer: file command accepted
inline constexpr char Refuse = 'F';     // terminal -> computer: file command refused
inline constexpr char Data = 'D';       // either way: one block of the file (0 to 120 bytes)
inline constexpr char End = 'Z';        // either way: the file is complete
inline constexpr char Ack = 'A';        // either way: last frame taken
inline constexpr char Nak = 'N';        // either way: last frame rejected, transfer ends
} // namespace frame

inline constexpr int kBlockSize = 120;

struct Frame {
    char address = 'A';
    char type = 0;
    QByteArray payload;
};

// The bytes of a frame: STX, address, type, payload length, payload, XOR check, ETX.
QByteArray encodeFrame(const Frame &f);

// Line speeds the stand-in knows, in bits per second; 0 for an unknown value.
int speedFromCode(int speedCode);

class SerialLine {
public:
    SerialLine() = default;
    ~SerialLine();
    SerialLine(const SerialLine &) = delete;
    SerialLine &operator=(const SerialLine &) = delete;

    // Opens `device` in raw mode at `baud` (9600, 19200 or 38400), 8 data bits, the parity
    // ('N', 'E' or 'O') and stop bits (1 or 2) given. False, with the reason, on failure.
    bool open(const QString &device, int baud, char parity, int stopBits, QString *error);
    // Takes an already open descriptor (the simulator's side of a pseudo-terminal).
    void adopt(int fd);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    bool write(const Frame &f);
    enum class ReadResult { Frame, Timeout, Garbled, Closed };
    // Waits up to `timeoutMs` for a whole frame. Bytes before STX are skipped; a frame whose
    // check or end byte is wrong is Garbled (its bytes are dropped).
    ReadResult read(Frame *f, int timeoutMs);
    // Drops what the line holds unread.
    void discardInput();

private:
    bool fill(int timeoutMs);   // false on timeout or when the line is closed
    int m_fd = -1;
    bool m_closed = false;
    QByteArray m_pending;
};

} // namespace terminal
