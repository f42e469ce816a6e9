#pragma once
// The handlers of the main window's device exports ("Herramientas"): the capture-text export
// of the administration grid, the seeding of the count table, the Android, Pocket PC and
// Unitech catalogue files, the XML compatibility check, and the XML of the comparison grid's
// rows ("Exportar artículos con diferencias"). They ask the questions, call the rules of
// inventory/device_exports.h and show the messages.
#include "desktop/inventory/device_exports.h"
#include "desktop/inventory/warehouse_context.h"

#include "desktop/terminal/terminal_transfer.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace desktopui {

inline const QString kExportDone = QStringLiteral("La información se ha exportado correctamente.");
inline const QString kNoPocketPcFolder = QStringLiteral("Debe indicar una ruta en preferencias del módulo.");

class DeviceExportActions : public QObject {
    Q_OBJECT
public:
    DeviceExportActions(inventory::WarehouseContext &context, QWidget *dialogParent, QObject *parent = nullptr);

    // The rows the administration grid shows, in its order.
    std::function<std::vector<db::Row>()> gridRows;
    // The main window's check box "Líneas a enviar".
    std::function<bool()> linesToSend;
    // The save dialog: the chosen path, or empty text when cancelled. By default a
    // QFileDialog in `folder` with `filter` (Qt's form) proposing `name`.
    std::function<QString(const QString &folder, const QString &filter, const QString &name)> chooseSaveFile;
    // The upload dialog of Claves.txt, shown modally; by default TfmCargaClaves on the
    // program's terminal link.
    std::function<void()> openKeysUpload;
    // The clock of the seeded rows and of the stock date.
    std::function<QDateTime()> clock;

    void setProgramFolder(const QString &folder) { m_programFolder = folder; }
    QString programFolder() const;
    void setNumberFormat(const text::NumberFormat &format) { m_numbers = format; }
    // The terminal link of the program (handle, connected flag, port and speed of the
    // working context).
    terminal::LinkValues terminalLink();

    // The Pocket PC file ARTICULOS_PROD.XML of a folder of the preferences.
    static QString pocketPcPath(const QString &folder);

public slots:
    void exportInventory();            // "Exportar el inventario físico hacia un archivo"
    void seedCountRows();              // "Generar artículos considerados en el inventario"
    void exportAndroidArticles();      // "Exportar artículos del almacén seleccionado"
    void exportAndroidWarehouses();    // "Exportar catálogo de almacenes"
    void checkXmlCompatibility();      // "Verificar compatibilidad de claves ventrago con archivo XML"
    void generateCatalogueXml();       // "Generar archivo XML con catalogo de artículos"
    void generateUnitechKeys();        // "Generar archivo TXT con catalogo de artículos"

public:
    // "Exportar artículos con diferencias": the comparison grid's rows, in its order.
    void exportDifferences(const std::vector<inventory::ComparisonExportRow> &rows);

signals:
    // After a seeding: the owner reopens the administration grid and the warehouse context.
    void seeded();

private:
    inventory::Scope scope() const;
    db::Transaction readTransaction();
    bool requireWarehouse();
    // ARTICULOS_PROD.XML in the Pocket PC folder, or empty text after the message that the
    // folder is not set.
    QString pocketPcTarget();
    bool byLineFromParameters(bool emptyMeansByLine);
    bool linesTicked() const { return linesToSend && linesToSend(); }
    bool write(const QString &path, const QByteArray &bytes);
    QString lineNamesText(const QString &separatorAfterHeader);

    inventory::WarehouseContext &m_context;
    QWidget *m_dialogParent;
    QString m_programFolder;
    text::NumberFormat m_numbers = text::NumberFormat::system();
};

} // namespace desktopui
