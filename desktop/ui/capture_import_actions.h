#pragma once
// The entry points of the capture imports: the checks before an import (a working
// warehouse, an inventory started, the last-count rule of lots and serials), the file
// dialog, the importer, and the administration grid's filters and refresh afterwards.
// The menu items of the main window and the buttons of the administration tab call the slots.
#include "desktop/inventory/capture_import.h"
#include "inventory/count_registration.h"
#include "desktop/inventory/warehouse_context.h"

#include "messages/messages.h"

#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace desktopui {

class AdministrationTab;

// Texts of the checks.
inline const QString kNoWorkingWarehouse = QStringLiteral(
    "Debe configurar un almacén para el proceso de toma de inventario, en cambiar almacén.");
inline const QString kStartInventoryQuestion = QStringLiteral(
    "No se ha iniciado el inventario para el Almacén seleccionado ¿Desea iniciarlo para continuar? ");
inline const QString kLastCountQuestion = QStringLiteral(
    "Para este proceso, se considerará el último conteo de cada artículo, omitiendo aquellos que se "
    "encuentren en más de una partida. ¿Desea iniciarlo para continuar? ");
// The file dialog's filter as the system writes it, and in Qt's form.
inline const QString kCaptureFileFilter = QStringLiteral("Archivos de Texto|*.txt|Archivo CSV|*.csv");
// "Name|pattern|Name|pattern" -> "Name (pattern);;Name (pattern)".
QString qtFileFilter(const QString &pipeFilter);

// Check A: a working warehouse is set; otherwise its message and false.
bool checkWorkingWarehouse(const inventory::WarehouseContext &context, ui::Messages &messages);
// Check B: the scope's inventory is started (door mode read now). Otherwise asks whether to
// start it; Yes calls `startInventory` (the main window's start dialog) and the check passes
// only if the inventory is started afterwards. An empty `startInventory` ends the action.
bool checkInventoryStarted(inventory::WarehouseContext &context, ui::Messages &messages,
                           const std::function<void()> &startInventory);
// Check C: the question on the last count of each article; true on Yes.
bool confirmLastCountRule(ui::Messages &messages);

class CaptureImportActions : public QObject {
    Q_OBJECT
public:
    // `grid` (may be null) gets the filters and the refresh after an import; `dialogParent`
    // owns the file dialog.
    CaptureImportActions(inventory::WarehouseContext &context, AdministrationTab *grid,
                         QWidget *dialogParent, QObject *parent = nullptr);

    // The file dialog: the chosen path, or empty text when cancelled. By default a
    // QFileDialog in `folder` with `filter` (Qt's form).
    std::function<QString(const QString &folder, const QString &filter)> chooseFile;

    // How captures are read (the workstation's number format by default).
    void setRegistrationPolicy(const inventory::RegistrationPolicy &policy) { m_policy = policy; }
    // The folder of the file dialog and of data.txt; the program's folder by default.
    void setProgramFolder(const QString &folder) { m_programFolder = folder; }
    QString programFolder() const;

    // The file dialog as the program shows it (the default of chooseFile).
    QString showFileDialog(const QString &folder, const QString &filter);
    // Check B with the owner's start dialog (startInventoryRequested).
    bool checkStarted(ui::Messages &messages);

signals:
    // The owner opens its start dialog for the working warehouse (check B) and returns when
    // it is closed; unconnected, the import ends where the inventory would have to be started.
    void startInventoryRequested();
    // The owner opens the terminal download dialog modally ("Descargar e importar archivo de
    // Unitech."); unconnected, the entry does nothing.
    void terminalDownloadRequested();
    // After every import, committed or not (the unmatched keys reload).
    void importFinished();

public slots:
    // "Importar el inventario físico desde archivo" and "Importar captura android desde
    // archivo": checks A and B, file dialog, capture text import, grid filtered by the last
    // line.
    void importInventoryFromFile();
    // "Importar números de series desde archivo": checks A, B and C, file dialog.
    void importSerialsFromFile();
    // "Importar Lotes desde archivo": checks A, B and C, file dialog.
    void importLotsFromFile();
    // "Agregar artículos del archivo Data.txt": check A, data.txt of the program's folder.
    void addArticlesFromDataTxt();
    // The terminal's download (the download dialog's Data.txt): check A, capture text import.
    void importTerminalDownload(const QString &path);
    // "Agregar artículos de PocketPC (Data_prod.xml)" and "Importar archivo de PocketPC.":
    // check A, then Data_prod.xml of the Pocket PC folder.
    void importDataProdXml();
    // "Descargar e importar archivo de Unitech.".
    void downloadUnitech();

private:
    enum class TrackedKind { Lots, Serials };
    void importTracked(TrackedKind kind);
    QString chooseCaptureFile();
    inventory::CaptureImporter importer(ui::Messages &messages);
    void afterImport(const inventory::ImportResult &result, bool filterByLastLine);

    inventory::WarehouseContext &m_context;
    AdministrationTab *m_grid;
    QWidget *m_dialogParent;
    inventory::RegistrationPolicy m_policy;
    QString m_programFolder;
};

} // namespace desktopui
