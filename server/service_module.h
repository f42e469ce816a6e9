#pragma once
// `TAPI_Norva_VTS`: the service module. Service `API_Norva_VTS`, display name
// "API Norva VTS", run by the platform's service host; while it runs, `temporizador` adds a
// heartbeat line every 5 minutes to "Servicio_Ejecucion.txt" beside the program.
#include "platform/service_host.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace server {

class TAPI_Norva_VTS {
public:
    static QString serviceName() { return QStringLiteral("API_Norva_VTS"); }
    static QString serviceDisplayName() { return QStringLiteral("API Norva VTS"); }

    explicit TAPI_Norva_VTS(QString folder, std::function<QDateTime()> now = {});

    platform::ServiceHost &host() { return m_host; }

    // Enables the timer, serves until the service is told to stop, disables the timer.
    // Returns the exit code.
    int ServiceExecute();

    // The heartbeat: one line "<dd/mm/yyyy hh:nn:ss> Ejecutado servicio" added to the file,
    // which keeps its last 8640 lines (30 days).
    void temporizadorTimer();
    QString heartbeatPath() const;

    QTimer temporizador;

private:
    QString m_folder;
    std::function<QDateTime()> m_now;
    platform::ServiceHost m_host;
};

} // namespace server
