#pragma once
// The operations of the handheld terminal library, over a real serial line: each handle of
// Online_Create has one line, opened by Online_SetupEx and used by the commands. The frames
// on the line and the result codes are described in desktop/terminal/README.md.
//
// "COMn" (port number n) is the serial device of the value COMn in section [Puertos] of
// OnlineDll.ini in the program's folder, /dev/ttyS{n-1} when it has none.
#include "desktop/terminal/online_dll.h"

#include <QString>
#include <cstdint>

namespace terminal {

using Result = std::int16_t;

// Result codes of the file commands and of Online_ESC_Y.
namespace result {
inline constexpr Result Failed = 0;         // no line, nothing sent, no answer to a block
inline constexpr Result Accepted = 1;       // file taken (ESC_L), block arrived (ESC_Y), sent
inline constexpr Result Refused = 2;        // the terminal refused the file command
inline constexpr Result EndOfFile = 3;      // ESC_Y: the terminal has sent the whole file
inline constexpr Result Sending = 4;        // ESC_U: the terminal starts sending the file
inline constexpr Result Garbled = 5;        // ESC_Y: a block arrived damaged
inline constexpr Result Aborted = 6;        // ESC_Y: the terminal ended the transfer
inline constexpr Result NoAnswer = 130;     // no answer to a file command: try another line
} // namespace result

// Port number (1 to 15) and speed code (55 9600, 56 19200, 57 38400 baud), then the stop bits
// (49 '1', 50 '2') and the parity (78 'N', 69 'E', 79 'O'). Non-zero when the line is open.
Result Online_SetupEx(LinkHandle handle, std::int16_t port, std::int16_t speedCode, std::int16_t stopBits,
                      std::int16_t parity);
// Asks the terminal whether it is there. Non-zero when it answered.
Result Online_Connect(LinkHandle handle);
// Closes the line.
void Online_Disconnect(LinkHandle handle);
// Asks terminal `address` (65, 'A') to send its file `name`. `tries`: how many times the
// command goes out while unanswered (the stand-in sends it at most 3 times).
Result Online_ESC_U(LinkHandle handle, std::int16_t address, const char *name, std::int16_t tries);
// Offers terminal `address` the file `name`, whose blocks follow.
Result Online_ESC_L(LinkHandle handle, std::int16_t address, const char *name, std::int16_t tries);
// Receiving (after ESC_U): waits for the next block into `buffer` (room for 120 bytes) and
// sets `length`. Sending (after ESC_L): sends the `length` bytes of `buffer` as one block.
Result Online_ESC_Y(LinkHandle handle, std::int16_t address, char *buffer, std::uint8_t &length);
// Sending: the file is complete.
Result Online_ESC_Z(LinkHandle handle, std::int16_t address);
// Receiving: acknowledges the last block (the terminal sends the next one). Sending: waits
// for the terminal's acknowledgement of the last block or end; Accepted when it came.
Result Online_ACK(LinkHandle handle, std::int16_t address);
// Receiving: rejects the last block; the transfer ends.
Result Online_NAK(LinkHandle handle, std::int16_t address);

// The serial device of port `port`, from OnlineDll.ini in `folder` (the program's folder when
// empty).
QString portDevice(int port, const QString &folder = QString());

namespace testing {
// Overrides the device of a port (empty text: back to OnlineDll.ini).
void setPortDevice(int port, const QString &device);
// How long the stand-in waits for an answer; 1500 ms unless set.
void setAnswerTimeout(int milliseconds);
} // namespace testing

// Releases the line of a handle (Online_Destroy calls it).
void releaseLink(LinkHandle handle);

} // namespace terminal
