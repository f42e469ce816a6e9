#pragma once
// The file dispatcher: files of the program's folder and its subfolders with the
// extensions css, js, png, htm, html, jpg, jpeg, jpe and gif (any letter case), as they
// are. Refused, so that the root page answers instead: anything under a folder named
// "templates" (any letter case), ".." or "." segments, encoded or raw "\" and encoded "/"
// separators, NUL bytes, and any path whose real location (links resolved) is not inside
// the program's folder.
#include <QByteArray>
#include <QString>
#include <optional>
#include <string_view>

namespace server {

class StaticFiles {
public:
    explicit StaticFiles(QString rootFolder);

    struct File {
        QString path;            // the real path of the file
        QByteArray contentType;
    };

    // The file a request target names, when it is one to serve.
    std::optional<File> resolve(std::string_view target) const;

    // The path a target names inside the root (not checked for existence), or nothing when
    // the target is refused. `fileName` receives its last segment.
    std::optional<QString> localPath(std::string_view target, QString *fileName = nullptr) const;

    // True when `path` (existing or not) lies in the root folder, links resolved, outside any
    // "templates" folder.
    bool inside(const QString &path) const;

    // The content type of an extension ("css", "JPG", ...); empty when it is not served.
    static QByteArray contentTypeFor(const QString &extension);

    const QString &root() const { return m_root; }

private:
    QString m_root;        // canonical
};

} // namespace server
