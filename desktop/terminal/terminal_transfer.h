#pragma once
// The steps of a transfer with the handheld terminal, as the download and upload dialogs run
// them one timer tick at a time: one connection attempt with the port and speed stepped after
// a failure, the download of the terminal's "data.txt" and the upload of "Claves.txt" in
// blocks of 120 bytes.
#include "desktop/terminal/online_link.h"

#include <QByteArray>
#include <functional>

namespace terminal {

inline constexpr std::int16_t kAddress = 65;
inline constexpr std::int16_t kStopBits = 49;
inline constexpr std::int16_t kParity = 78;
inline constexpr std::int16_t kTries = 10;
inline constexpr const char *kTerminalDataFile = "data.txt";
inline constexpr const char *kTerminalKeysFile = "Claves.txt";

// The next port and speed code to try: port 15 wraps to 1; then 55 -> 56 -> 57, and 57 back
// to 55 with the port advanced by one. Other speed codes keep their value.
void stepPortAndSpeed(int &port, int &speedCode);

// The link values the program keeps for the whole run.
struct LinkValues {
    LinkHandle handle = 0;
    bool *connected = nullptr;
    int *port = nullptr;
    int *speedCode = nullptr;
};

// Sets up the line and connects; on failure steps port and speed for the next attempt.
// Sets and returns the connected flag.
bool connectOnce(const LinkValues &link);
// Ends the tick's connection, when there is one.
void disconnectIfConnected(const LinkValues &link);

// Called between blocks with the bytes moved so far; false stops the transfer (Cancelar).
using BetweenBlocks = std::function<bool(qint64 bytes, int blockLength)>;

struct Download {
    enum class Kind {
        NoAnswer,    // the file command was not answered: port and speed stepped
        NotStarted,  // refused or failed: the next tick tries again
        Complete,    // the terminal sent the end of the file
        Partial,     // the transfer broke off (rejected block, silence, damaged block)
        Cancelled,   // stopped between blocks
    };
    Kind kind = Kind::NotStarted;
    Result command = 0;       // the answer to Online_ESC_U
    Result lastBlock = 0;     // the last answer of Online_ESC_Y
    QByteArray bytes;         // exactly the bytes received
};
// Online_ESC_U for "data.txt", then the blocks, each acknowledged; a failed block is
// rejected with Online_NAK and ends the transfer.
Download downloadDataFile(const LinkValues &link, const BetweenBlocks &between);

struct Upload {
    enum class Kind { NoAnswer, NotStarted, Sent, Failed, Cancelled };
    Kind kind = Kind::NotStarted;
    Result command = 0;
    qint64 sent = 0;          // bytes acknowledged by the terminal
};
// Online_ESC_L for "Claves.txt", then `bytes` in blocks of at most 120, each acknowledged,
// then Online_ESC_Z. A block or end the terminal does not acknowledge fails the upload.
Upload uploadKeysFile(const LinkValues &link, const QByteArray &bytes, const BetweenBlocks &between);

} // namespace terminal
