#include "desktop/inventory/settings_store.h"

#include "desktop/inventory/file_write.h"
#include "platform/program_folder.h"
#include "messages/messages.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace inventory {
namespace {

const QString kRoot = QStringLiteral("DatosAplicacion");
const QString kConnections = QStringLiteral("Conexiones");
const QString kConnection = QStringLiteral("Conexion");
const QString kParameters = QStringLiteral("Parametros");
const QString kParameter = QStringLiteral("Parametro");
const QString kName = QStringLiteral("Nombre");
const QString kPath = QStringLiteral("Ruta");
const QString kValue = QStringLiteral("Valor");

bool equalsNoCase(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isSecretName(const QString &mappedName)
{
    return equalsNoCase(mappedName.trimmed(), names::ReportPassword);
}

// Text of the first child element `name`; empty when it is missing or has no text.
QString childText(const QDomElement &parent, const QString &name)
{
    return parent.firstChildElement(name).text();
}

void setChildText(QDomDocument &doc, QDomElement &parent, const QString &name, const QString &value)
{
    QDomElement e = parent.firstChildElement(name);
    if (e.isNull()) {
        e = doc.createElement(name);
        parent.appendChild(e);
    }
    while (e.hasChildNodes())
        e.removeChild(e.firstChild());
    if (!value.isEmpty())
        e.appendChild(doc.createTextNode(value));
}

QList<QDomElement> childElements(const QDomElement &parent, const QString &name)
{
    QList<QDomElement> out;
    for (QDomElement e = parent.firstChildElement(name); !e.isNull(); e = e.nextSiblingElement(name))
        out.append(e);
    return out;
}

// Characters that XML 1.0 cannot carry; a value holding one would make the file unreadable.
bool xmlSafe(const QString &s)
{
    for (QChar c : s) {
        ushort u = c.unicode();
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)
            return false;
        if (u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return true;
}

bool isElementName(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.\\-]*$"));
    return re.match(s).hasMatch();
}

struct Loaded {
    QDomDocument doc;
    QString error;
    bool ok = false;
};

Loaded load(const QString &path)
{
    Loaded l;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        l.error = QStringLiteral("No se puede abrir el archivo %1: %2").arg(path, f.errorString());
        return l;
    }
    QString msg;
    int line = 0;
    int column = 0;
    if (!l.doc.setContent(&f, &msg, &line, &column)) {
        l.error = QStringLiteral("El archivo %1 no es un XML válido (línea %2, columna %3): %4")
                      .arg(path)
                      .arg(line)
                      .arg(column)
                      .arg(msg);
        return l;
    }
    if (l.doc.documentElement().tagName() != kRoot) {
        l.error = QStringLiteral("El archivo %1 no tiene el elemento %2.").arg(path, kRoot);
        return l;
    }
    l.ok = true;
    return l;
}

// The declaration is written as the program always writes it, whatever form a loaded file had.
bool save(QDomDocument &doc, const QString &path, QString *error)
{
    QDomNode first = doc.firstChild();
    if (first.isProcessingInstruction() && first.nodeName() == u"xml")
        doc.removeChild(first);
    const QByteArray bytes =
        QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + doc.toByteArray(2);
    return writeFileWhole(path, bytes, error);
}

} // namespace

SettingsStore::SettingsStore(QString folder, QString keyFolder)
    : m_folder(std::move(folder)), m_secrets(std::move(keyFolder))
{
}

QString SettingsStore::filePath() const
{
    return QDir(m_folder).absoluteFilePath(FileName);
}

QString SettingsStore::MapSettingName(const QString &valueName)
{
    const QString t = valueName.trimmed();
    if (equalsNoCase(t, names::AccessKind))
        return QStringLiteral("Tipo");
    if (equalsNoCase(t, names::DataFolder))
        return QStringLiteral("CarpetaDatos");
    if (equalsNoCase(t, names::ServerName))
        return QStringLiteral("Servidor");
    return valueName;
}

QString SettingsStore::connectionNameOf(const QString &keyPath)
{
    QString name = keyPath;
    name.remove(keys::ConnectionsRead, Qt::CaseInsensitive);
    return name;
}

bool SettingsStore::fail(const QString &reason) const
{
    ui::Messages::current().info(QStringLiteral("Error: ") + reason);
    return false;
}

QString SettingsStore::ReadSetting(const QString &keyPath, const QString &valueName) const
{
    const QString connection = connectionNameOf(keyPath);
    const QString mapped = MapSettingName(valueName);
    const QString fallback =
        (mapped == u"Tipo" || mapped == u"Protocolo") ? QStringLiteral("0") : QString();
    if (!QFileInfo::exists(filePath()))
        return fallback;
    Loaded l = load(filePath());
    if (!l.ok)
        return fallback;

    QString found;
    const QDomElement root = l.doc.documentElement();
    for (QDomElement child = root.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName() == kConnections) {
            for (const QDomElement &c : childElements(child, kConnection))
                if (equalsNoCase(childText(c, kName), connection))
                    found = childText(c, mapped);
        } else if (child.tagName() == kParameters) {
            for (const QDomElement &p : childElements(child, kParameter))
                if (equalsNoCase(childText(p, kPath), keyPath) &&
                    equalsNoCase(childText(p, kName), mapped))
                    found = childText(p, kValue);
        }
    }
    if (isSecretName(mapped) && SecretProtector::isProtected(found))
        return m_secrets.unprotect(found).value_or(QString());
    return found;
}

bool SettingsStore::WriteSetting(const QString &keyPath, int value, const QString &valueName)
{
    return WriteSetting(keyPath, QString::number(value), valueName);
}

bool SettingsStore::WriteSetting(const QString &keyPath, const QString &value,
                                 const QString &valueName)
{
    if (!QFileInfo::exists(filePath()) && !CreateSettingsFile())
        return false;

    const bool isConnection = keyPath.contains(kConnections);
    const QString connection = connectionNameOf(keyPath);
    const QString mapped = MapSettingName(valueName);
    QString path = keyPath;
    if (!path.endsWith(u'\\'))
        path += u'\\';

    if (!xmlSafe(value) || !xmlSafe(connection) || !xmlSafe(path))
        return fail(QStringLiteral("el valor de %1 contiene caracteres de control que no se "
                                   "pueden guardar.").arg(valueName.trimmed()));
    if (isConnection && !isElementName(mapped))
        return fail(QStringLiteral("\"%1\" no es un nombre de valor válido para una conexión.")
                        .arg(valueName));
    if (isConnection && connection.trimmed().isEmpty())
        return fail(QStringLiteral("la conexión no tiene nombre."));

    QString stored = value;
    if (isSecretName(mapped)) {
        auto protectedValue = m_secrets.protect(value);
        if (!protectedValue)
            return fail(QStringLiteral("no se pudo proteger la contraseña con la clave del "
                                       "usuario."));
        stored = *protectedValue;
    }

    Loaded l = load(filePath());
    if (!l.ok)
        return fail(l.error);
    QDomDocument &doc = l.doc;
    QDomElement root = doc.documentElement();

    bool updated = false;
    for (QDomElement child = root.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (isConnection && child.tagName() == kConnections) {
            for (QDomElement c : childElements(child, kConnection))
                if (childText(c, kName) == connection) {
                    setChildText(doc, c, mapped, stored);
                    updated = true;
                }
        } else if (!isConnection && child.tagName() == kParameters) {
            for (QDomElement p : childElements(child, kParameter))
                if (equalsNoCase(childText(p, kPath), path) &&
                    equalsNoCase(childText(p, kName), mapped)) {
                    setChildText(doc, p, kValue, stored);
                    updated = true;
                }
        }
    }

    if (!updated) {
        const QString group = isConnection ? kConnections : kParameters;
        QDomElement parent = root.firstChildElement(group);
        if (parent.isNull()) {
            parent = doc.createElement(group);
            root.appendChild(parent);
        }
        QDomElement entry = doc.createElement(isConnection ? kConnection : kParameter);
        parent.appendChild(entry);
        if (isConnection) {
            setChildText(doc, entry, kName, connection);
            setChildText(doc, entry, mapped, stored);
        } else {
            setChildText(doc, entry, kPath, path);
            setChildText(doc, entry, kName, mapped);
            setChildText(doc, entry, kValue, stored);
        }
    }

    QString error;
    if (!save(doc, filePath(), &error))
        return fail(error);
    return true;
}

bool SettingsStore::DeleteSettingKey(const QString &keyPath)
{
    if (!QFileInfo::exists(filePath()))
        return true;
    const QString connection = connectionNameOf(keyPath);
    Loaded l = load(filePath());
    if (!l.ok)
        return fail(l.error);
    QDomElement root = l.doc.documentElement();
    for (QDomElement group : childElements(root, kConnections))
        for (QDomElement c : childElements(group, kConnection))
            if (equalsNoCase(childText(c, kName), connection))
                group.removeChild(c);
    QString error;
    if (!save(l.doc, filePath(), &error))
        return fail(error);
    return true;
}

bool SettingsStore::CreateSettingsFile()
{
    QDomDocument doc;
    doc.appendChild(doc.createElement(kRoot));
    QDir().mkpath(m_folder);
    QString error;
    if (!save(doc, filePath(), &error))
        return fail(error);
    return true;
}

QStringList SettingsStore::LoadConnectionList() const
{
    QStringList list;
    if (QFileInfo::exists(filePath())) {
        Loaded l = load(filePath());
        if (l.ok)
            for (const QDomElement &group : childElements(l.doc.documentElement(), kConnections))
                for (const QDomElement &c : childElements(group, kConnection))
                    list.append(childText(c, kName));
    }
    if (list.isEmpty())
        ui::Messages::current().info(QStringLiteral("No existen Conexiones!"));
    return list;
}

std::optional<int> settingAsInt(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    int v = t.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

QString desktopSettingsFolder()
{
    const QString program = platform::programFolder();
    const QString folder = platform::settingsFolder(QStringLiteral("Arvelo"));
    if (QDir(folder) != QDir(program)) {
        for (const QString &name : {SettingsStore::FileName, QStringLiteral("ConfigQD.ini")}) {
            const QString own = folder + u'/' + name;
            const QString beside = program + u'/' + name;
            if (!QFileInfo::exists(own) && QFileInfo::exists(beside))
                QFile::copy(beside, own);
        }
    }
    return folder;
}

} // namespace inventory
