#pragma once
// `TDataPDF`: the label-image object of one REST call. It owns the call's connection to the
// company (the data module's `Conexion`, step for step), so that a label template's queries
// read the company of the call, and renders one label format for one article as the JPEG of
// its first page, in memory: nothing is written to disk and nothing is shared with another
// call, so several labels render at once.
#include "data_module.h"

#include <QByteArray>
#include <QString>

namespace server {

struct ServerContext;

class TDataPDF {
public:
    explicit TDataPDF(const ServerContext &context);

    // The company database with the caller's user and password (TfrmDataModule::Conexion).
    bool Conexion(const QString &BaseDatos, const QString &Usuario, const QString &Pass,
                  QString &Error);

    // Renders format `IdForma` (its template file `FORMA` in the folder of the preference
    // "RutaFormasApp") for article `IdArticulo`, the article given to the template as the
    // report variable ARTICULO_ID. Returns the first page as JPEG bytes, empty when the
    // report has no page. On failure an empty result and in `Error`
    // "Ocurrió un error al generar la imagen. Error: " + the reason.
    QByteArray GeneraPDF(int IdArticulo, int IdForma, QString &Error);

    TfrmDataModule dm;   // the form's connection (IBDatabase1) and transaction (trTrans)
};

} // namespace server
