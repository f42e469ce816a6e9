#pragma once
// Conversions between the engine's message buffers and the layer's values: how a field of a
// message is described, the wire type a value is sent as, and writing and reading one field.
// Text is Windows-1252 in columns of character set NONE or ISO8859_1 and UTF-8 in Unicode ones.
#include "db/value.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace db::internal {

// One field of a message: its type and where it lies in the buffer.
struct Field {
    unsigned type = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charset = 0;
    int subType = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

std::vector<Field> describe(Firebird::IStatus *status, Firebird::IMessageMetadata *meta);

// Two descriptions that need the same message layout.
bool sameWireType(const Field &a, const Field &b);

// The wire type of `value` for a parameter the engine described as `described`, from the one
// it has now (`current`; a null keeps it). Text is encoded into `textBytes`, refused with the
// engine's truncation error when it does not fit the column or a message.
Field wireField(const Field &current, const Field &described, const Value &value, QByteArray *textBytes);

using BlobWriter = std::function<ISC_QUAD(const QByteArray &bytes)>;
using BlobReader = std::function<QByteArray(const ISC_QUAD &id)>;

// Writes `value` (with its encoded text) into the field of the message buffer `buf`.
void putField(unsigned char *buf, const Field &f, const Value &value, const QByteArray &textBytes,
              const BlobWriter &writeBlob);

// Reads the field from the message buffer `buf`; CHAR text loses its trailing blanks when
// `trimChar`.
Value getField(const unsigned char *buf, const Field &f, bool trimChar, const BlobReader &readBlob);

} // namespace db::internal
