#include "reports/file_write.h"

#include "platform/file_write.h"
#include "reports/error.h"

namespace reports {

void writeWhole(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (!platform::writeFileWhole(path, bytes, platform::kSharedFileMode, &error))
        throw Error(error);
}

void writeWholeVia(const QString &path, const std::function<void(const QString &)> &write)
{
    QString error;
    const bool written = platform::writeFileWholeVia(
        path,
        [&write](const QString &temp, QString *) {
            write(temp);
            return true;
        },
        platform::kSharedFileMode, &error);
    if (!written)
        throw Error(error);
}

} // namespace reports
