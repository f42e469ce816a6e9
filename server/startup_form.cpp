#include "startup_form.h"

#include "platform/file_write.h"
#include "conexion_ini.h"

#include "db/error.h"
#include "text/cp1252.h"
#include "text/dates.h"

#include <QFileInfo>

#include <climits>

namespace server {
namespace {

// Lines as a text file reader gives them: ended by CR LF, LF or CR; a final line break
// gives no further line.
QStringList textLines(const QByteArray &bytes)
{
    QStringList lines;
    QByteArray current;
    bool pending = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines << text::fromCp1252(current);
            current.clear();
            pending = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            continue;
        }
        current += c;
        pending = true;
    }
    if (pending)
        lines << text::fromCp1252(current);
    return lines;
}

// StrToInt's texts: optional blanks before, an optional sign and decimal digits, within
// 32 bits.
bool toInteger(const QString &s, int &value)
{
    QString t = s;
    while (!t.isEmpty() && t.front() == u' ')
        t.remove(0, 1);
    const int start = t.startsWith(u'-') || t.startsWith(u'+') ? 1 : 0;
    if (t.size() <= start || t.size() - start > 10)
        return false;
    for (int i = start; i < t.size(); ++i)
        if (t[i] < u'0' || t[i] > u'9')
            return false;
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (!ok || n < INT_MIN || n > INT_MAX)
        return false;
    value = int(n);
    return true;
}

} // namespace

TfmPrincipal::TfmPrincipal(StartupOptions options)
    : m_options(std::move(options)), m_context(m_options.folder)
{
    FormCreate();
}

TfmPrincipal::~TfmPrincipal()
{
    if (FServer)
        FServer->stop();
}

void TfmPrincipal::FormCreate()
{
    m_webModule = std::make_unique<TWebModule1>(m_context, m_options.web);
    TWebModule1 *web = m_webModule.get();
    FServer = std::make_unique<HttpListener>(
        [web](const WebRequest &request) { return web->handle(request); }, m_options.listener);
    m_started = StartServer();
}

void TfmPrincipal::saveLog() const
{
    QByteArray bytes;
    for (const QString &line : Memo1)
        bytes += text::toCp1252(line) + "\r\n";
    platform::writeFileWhole(m_logPath, bytes, platform::kSharedFileMode, nullptr);
}

bool TfmPrincipal::ImportarArchivo()
{
    bool result = false;
    const QStringList lines = textLines(Data.read(64 * 1024));   // a port needs a few bytes
    for (const QString &line : lines) {
        NumPuerto = line;
        int port = 0;
        if (!toInteger(NumPuerto, port)) {
            Memo1 << QStringLiteral("Error al iniciar el servidor.")
                  << QStringLiteral("El numero de puerto es incorrecto. ")
                  << QStringLiteral("Valor actual: ") + NumPuerto
                  << QStringLiteral("Verifique su información en el archivo puerto.txt ")
                  << QStringLiteral("Ejemplo de puerto: 8080 ");
            return false;
        }
        Puerto = port;
        result = true;
    }
    return result;
}

bool TfmPrincipal::StartServer()
{
    QString error;
    const QString folder = RutaEjetutable(error);
    Puerto = 0;
    const QDateTime now = m_options.now ? m_options.now() : QDateTime::currentDateTime();
    const QString stamp = QStringLiteral("Fecha_") + text::dateStamp(now.date()) +
                          QStringLiteral("_Hora_") + text::timeStamp(now.time());
    m_logPath = folder + QStringLiteral("/Log_") + stamp + QStringLiteral(".txt");

    Memo1.clear();
    Memo1 << QStringLiteral("Fecha y hora de proceso: ") + stamp;

    const QString portPath = folder + QStringLiteral("/puerto.txt");
    if (!QFileInfo::exists(portPath)) {
        Memo1 << QStringLiteral("Error al iniciar el servidor.")
              << QStringLiteral("El archivo puerto.txt no existe en el directorio: ") + folder;
        saveLog();
        return false;
    }

    Memo1 << QStringLiteral("Procesando puerto");
    Data.setFileName(portPath);
    // Only a regular file: a pipe would wait for a writer, a device might never end.
    if (!QFileInfo(portPath).isFile() || !Data.open(QIODevice::ReadOnly)) {
        Data.close();
        Memo1 << QStringLiteral("Verifique que el archivo exista o este disponible.");
        saveLog();
        return false;
    }
    const bool read = ImportarArchivo();
    Data.close();
    if (!read) {
        Memo1 << QStringLiteral("Error al leer puerto.");
        saveLog();
        return false;
    }
    Memo1 << QStringLiteral("Puerto a utilizar: ") + NumPuerto;
    if (Puerto < 1 || Puerto > 65535) {
        Memo1 << QStringLiteral("Error al iniciar el servidor.")
              << QStringLiteral("El puerto ") + QString::number(Puerto) +
                     QStringLiteral(" no es válido: debe estar entre 1 y 65535.");
        saveLog();
        return false;
    }
    saveLog();

    if (!FServer->isActive()) {
        QString listenError;
        if (!FServer->start(Puerto, &listenError)) {
            Memo1 << QStringLiteral("Error al iniciar el servidor.") << listenError;
            saveLog();
            return false;
        }
        Memo1 << QStringLiteral("El servidor se conectó correctamente.");
    }
    QString connectError;
    Conexion(connectError);
    Memo1 << (connectError.isEmpty() ? QStringLiteral("Conectado BD") : connectError);
    saveLog();
    return true;
}

bool TfmPrincipal::Conexion(QString &Error)
{
    Error.clear();
    QString folderError;
    const QString iniPath = conexionIniPath(RutaEjetutable(folderError));
    const std::optional<ConexionIniData> ini = readConexionIni(iniPath);
    if (!ini) {
        Error = conexionIniMissingMessage(iniPath);
        return false;
    }
    db::ConnectParams params;
    params.database = ini->connectionString(ini->EMPRESA);
    params.user = ini->USUARIO;
    params.password = ini->PASSWD;
    try {
        m_context.startupConnection.set(db::Attachment::attach(params));
        return true;
    } catch (const db::Error &e) {
        Error = e.text();
    } catch (const std::exception &e) {
        Error = QString::fromUtf8(e.what());
    }
    return false;
}

QString TfmPrincipal::RutaEjetutable(QString &Error) const
{
    Error.clear();
    QString folder = m_options.folder;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

} // namespace server
