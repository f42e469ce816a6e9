#include "device_export_actions.h"

#include "desktop/ui/capture_import_actions.h"   // checkWorkingWarehouse, qtFileFilter
#include "desktop/ui/error_report.h"
#include "desktop/ui/incompatible_keys_dialog.h"
#include "messages/messages.h"
#include "desktop/ui/terminal_dialogs.h"

#include "inventory/scope_parameters.h"

#include "db/error.h"
#include "platform/program_folder.h"
#include "text/flags.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>

namespace desktopui {

namespace {

ui::Messages &messages()
{
    return ui::Messages::current();
}

bool askYesNo(const QString &text)
{
    return messages().show({ui::MessageKind::Confirmation, ui::MessageButtons::YesNo, text, {}}) ==
           ui::MessageAnswer::Yes;
}

// A wait cursor while a long export runs.
struct WaitCursor {
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

const QString kFileGenerated = QStringLiteral("El archivo se generó correctamente.");

} // namespace

DeviceExportActions::DeviceExportActions(inventory::WarehouseContext &context, QWidget *dialogParent, QObject *parent)
    : QObject(parent), m_context(context), m_dialogParent(dialogParent)
{
    setObjectName(QStringLiteral("deviceExportActions"));
}

QString DeviceExportActions::programFolder() const
{
    return m_programFolder.isEmpty() ? platform::programFolder() : m_programFolder;
}

terminal::LinkValues DeviceExportActions::terminalLink()
{
    return {terminal::OnlineHandle::handle, &terminal::OnlineHandle::connected, &m_context.terminal.port,
            &m_context.terminal.speedCode};
}

QString DeviceExportActions::pocketPcPath(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder + inventory::kPocketPcCatalogueFile;
    return folder + u'/' + inventory::kPocketPcCatalogueFile;
}

QString DeviceExportActions::pocketPcTarget()
{
    const QString folder =
        m_context.settings().ReadSetting(inventory::keys::ProgramRead, inventory::names::PocketPcFolder);
    if (folder.trimmed().isEmpty()) {
        messages().info(kNoPocketPcFolder);
        return {};
    }
    return pocketPcPath(folder);
}

inventory::Scope DeviceExportActions::scope() const
{
    return {m_context.WorkingWarehouseId, m_context.WorkingBranchId};
}

db::Transaction DeviceExportActions::readTransaction()
{
    if (!m_context.company().isConnected())
        throw db::Error(QStringLiteral("No hay conexión con la base de datos de la empresa."));
    // One snapshot: every page and row of an export reads the same state.
    db::TransactionOptions o;
    o.isolation = db::Isolation::Snapshot;
    o.readOnly = true;
    return m_context.company().attachment().startTransaction(o);
}

bool DeviceExportActions::requireWarehouse()
{
    return checkWorkingWarehouse(m_context, messages());
}

bool DeviceExportActions::byLineFromParameters(bool emptyMeansByLine)
{
    const QString flag =
        inventory::ScopeParametersRow::read(readTransaction(), scope()).flag(QStringLiteral("POR_LINEA"));
    return emptyMeansByLine ? !text::isNo(flag) : text::isYes(flag);
}

bool DeviceExportActions::write(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (inventory::writeDeviceFile(path, bytes, &error))
        return true;
    throw db::Error(QStringLiteral("No se pudo escribir el archivo %1: %2").arg(QDir::toNativeSeparators(path), error));
}

QString DeviceExportActions::lineNamesText(const QString &header)
{
    QString out = header;
    for (const QString &name : inventory::scopeLineNames(readTransaction(), scope()))
        out += name + u'\r';
    return out;
}

void DeviceExportActions::exportInventory()
{
    try {
        if (!askYesNo(QStringLiteral("Se exportará solamente la información que se muestra en el visor.  Desea continuar?")))
            return;
        const QString filter = qtFileFilter(QStringLiteral("Archivo de Texto|*.txt"));
        const QString name = QStringLiteral("archivo.txt");
        QString path;
        if (chooseSaveFile) {
            path = chooseSaveFile(programFolder(), filter, name);
        } else {
            QFileDialog dialog(m_dialogParent, QStringLiteral("Guardar como"), QDir(programFolder()).filePath(name), filter);
            dialog.setObjectName(QStringLiteral("SaveDialog1"));
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setDefaultSuffix(QStringLiteral("txt"));
            dialog.setOption(QFileDialog::DontUseNativeDialog, true);
            if (dialog.exec() == QDialog::Accepted)
                path = dialog.selectedFiles().value(0);
        }
        if (path.isEmpty())
            return;
        WaitCursor wait;
        const bool openDoor = text::isYes(inventory::ReadInventoryMode(readTransaction(), scope()));
        const std::vector<db::Row> rows = gridRows ? gridRows() : std::vector<db::Row>{};
        write(path, inventory::deviceText(inventory::inventoryExportLines(rows, openDoor, m_numbers)));
        messages().info(kExportDone);
    } catch (const std::exception &e) {
        reportError(e);
    }
}

void DeviceExportActions::seedCountRows()
{
    if (!requireWarehouse())
        return;
    inventory::SeedOptions options;
    options.onlyWithStock = askYesNo(QStringLiteral("¿Desea agregar SOLO los artículos con existencia en Ventrago?"));
    if (!askYesNo(QStringLiteral("Todos los artículos se registrarán con existencia en cero,\r¿Desea continuar?")))
        return;
    db::Transaction tr;
    try {
        options.byLine = byLineFromParameters(false);
        options.now = clock ? clock() : QDateTime::currentDateTime();
        WaitCursor wait;
        tr = m_context.company().attachment().startTransaction();
        inventory::seedCountRows(tr, scope(), options);
        tr.commit();
    } catch (const std::exception &) {
        try {
            tr.rollbackIfActive();
        } catch (const std::exception &) {
        }
        messages().error(QStringLiteral("Hubo un error al insertar un registro. Se cancela la operación. "));
        return;
    }
    emit seeded();
    messages().info(QStringLiteral("Se agregaron los nuevos artículos. "));
}

void DeviceExportActions::exportAndroidArticles()
{
    if (!askYesNo(QStringLiteral("Se exportará solamente los artículos del almacén seleccionado. ¿Desea continuar?")))
        return;
    if (!requireWarehouse())
        return;
    try {
        WaitCursor wait;
        const bool byLine = byLineFromParameters(true);
        const QStringList lines = inventory::androidArticleLines(readTransaction(), scope(), byLine);
        write(QDir(programFolder()).filePath(inventory::kAndroidArticlesFile), inventory::deviceText(lines));
    } catch (const std::exception &) {
        // The Android exports end silently on an error.
        return;
    }
    messages().info(QStringLiteral("Los artículos se han exportado correctamente."));
}

void DeviceExportActions::exportAndroidWarehouses()
{
    try {
        WaitCursor wait;
        const QString line = inventory::androidWarehousesLine(readTransaction(), m_context.login().user,
                                                              m_context.usesBranches());
        write(QDir(programFolder()).filePath(inventory::kAndroidWarehousesFile), inventory::deviceText({line}));
    } catch (const std::exception &) {
        return;
    }
    messages().info(QStringLiteral("Los almacenes se han exportado correctamente."));
}

void DeviceExportActions::checkXmlCompatibility()
{
    try {
        const std::vector<inventory::KeyAndName> keys = inventory::incompatibleKeys(readTransaction());
        if (keys.empty()) {
            messages().info(QStringLiteral("El catálogo es compatible con el formato XML."));
            return;
        }
        if (!askYesNo(QStringLiteral("Existen claves con caractéres no compatibles. Desea ver la claves de los "
                                     "artículos incompatibles.")))
            return;
        TfmVerifica dialog(m_dialogParent);
        dialog.setKeys(keys);
        dialog.exec();
    } catch (const std::exception &e) {
        reportError(e);
    }
}

void DeviceExportActions::generateCatalogueXml()
{
    try {
        if (!requireWarehouse())
            return;
        const QString path = pocketPcTarget();
        if (path.isEmpty())
            return;
        const bool byLine = linesTicked();
        {
            WaitCursor wait;
            write(path, inventory::catalogueXml(readTransaction(), scope(), byLine,
                                                clock ? clock() : QDateTime::currentDateTime(), m_numbers));
        }
        messages().info(byLine ? lineNamesText(kFileGenerated + QStringLiteral("\rLínea(s) : \r")) : kFileGenerated);
    } catch (const std::exception &e) {
        reportError(e);
    }
}

void DeviceExportActions::exportDifferences(const std::vector<inventory::ComparisonExportRow> &rows)
{
    try {
        const QString path = pocketPcTarget();
        if (path.isEmpty())
            return;
        const bool byLine = linesTicked();
        {
            WaitCursor wait;
            write(path, inventory::comparisonXml(readTransaction(), scope(), rows, byLine, m_numbers));
        }
        const QString where = QStringLiteral("Ruta de ubicación:\r") + path;
        messages().info(byLine ? lineNamesText(kFileGenerated + QStringLiteral("\rLínea(s) : \r")) + u'\r' + where
                               : kFileGenerated + u'\r' + where);
    } catch (const std::exception &e) {
        reportError(e);
    }
}

void DeviceExportActions::generateUnitechKeys()
{
    try {
        if (!requireWarehouse())
            return;
        const bool byLine = linesTicked();
        const QStringList keys = inventory::unitechKeys(readTransaction(), scope(), byLine);
        if (keys.isEmpty()) {
            messages().info(QStringLiteral("No existen Claves declaradas en el Catalogo Ventrago. El archivo no se generó."));
            return;
        }
        write(QDir(programFolder()).filePath(inventory::kUnitechKeysFile), inventory::deviceText(keys));
        const QString done = QStringLiteral("Se ha generado el archivo Claves.txt exitosamente.");
        const QString connect = QStringLiteral("Conecte la Pistola Unitech para cargar el archivo...");
        messages().info(byLine ? lineNamesText(done + QStringLiteral("\rLínea(s): ")) + u'\r' + connect
                               : done + u' ' + connect);
    } catch (const std::exception &e) {
        reportError(e);
        return;
    }
    if (openKeysUpload) {
        openKeysUpload();
        return;
    }
    TfmCargaClaves dialog(terminalLink(), programFolder(), m_dialogParent);
    dialog.exec();
}

} // namespace desktopui
