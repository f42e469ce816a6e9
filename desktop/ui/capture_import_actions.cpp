#include "desktop/ui/capture_import_actions.h"

#include "desktop/ui/administration_tab.h"
#include "desktop/ui/error_report.h"

#include "db/error.h"
#include "platform/program_folder.h"
#include "text/flags.h"

#include <QDir>
#include <QFileDialog>
#include <QMetaMethod>
#include <QFileInfo>
#include <QWidget>

namespace desktopui {
namespace {

ui::Messages &messages()
{
    return ui::Messages::current();
}

// data.txt of the folder. The terminal link writes "Data.txt"; where letter case matters
// the file is found whatever its case.
QString dataTxtPath(const QString &folder)
{
    const QString wanted = QStringLiteral("data.txt");
    QDir dir(folder);
    if (!dir.exists(wanted)) {
        const QStringList names = dir.entryList(QDir::Files);
        for (const QString &name : names)
            if (name.compare(wanted, Qt::CaseInsensitive) == 0)
                return dir.filePath(name);
    }
    return dir.filePath(wanted);
}

} // namespace

QString qtFileFilter(const QString &pipeFilter)
{
    const QStringList parts = pipeFilter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        filters << parts[i] + QStringLiteral(" (") + patterns + u')';
    }
    return filters.join(QStringLiteral(";;"));
}

bool checkWorkingWarehouse(const inventory::WarehouseContext &context, ui::Messages &messages)
{
    if (context.WorkingWarehouseId != 0)
        return true;
    messages.info(kNoWorkingWarehouse);
    return false;
}

bool checkInventoryStarted(inventory::WarehouseContext &context, ui::Messages &messages,
                           const std::function<void()> &startInventory)
{
    auto started = [&] {
        const QString mode = context.ReadInventoryMode();
        return text::isNo(mode) || text::isYes(mode);
    };
    if (started())
        return true;
    if (messages.show({ui::MessageKind::Confirmation, ui::MessageButtons::YesNo, kStartInventoryQuestion, {}}) !=
        ui::MessageAnswer::Yes)
        return false;
    if (!startInventory)
        return false;
    startInventory();
    return started();
}

bool confirmLastCountRule(ui::Messages &messages)
{
    return messages.show({ui::MessageKind::Confirmation, ui::MessageButtons::YesNo, kLastCountQuestion, {}}) ==
           ui::MessageAnswer::Yes;
}

CaptureImportActions::CaptureImportActions(inventory::WarehouseContext &context, AdministrationTab *grid,
                                           QWidget *dialogParent, QObject *parent)
    : QObject(parent), m_context(context), m_grid(grid), m_dialogParent(dialogParent)
{
    setObjectName(QStringLiteral("captureImportActions"));
}

QString CaptureImportActions::programFolder() const
{
    return m_programFolder.isEmpty() ? platform::programFolder() : m_programFolder;
}

QString CaptureImportActions::showFileDialog(const QString &folder, const QString &filter)
{
    QFileDialog dialog(m_dialogParent, QStringLiteral("Abrir"), folder, filter);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QString CaptureImportActions::chooseCaptureFile()
{
    const QString filter = qtFileFilter(kCaptureFileFilter);
    if (chooseFile)
        return chooseFile(programFolder(), filter);
    return showFileDialog(programFolder(), filter);
}

inventory::CaptureImporter CaptureImportActions::importer(ui::Messages &m)
{
    if (!m_context.company().isConnected())
        throw db::Error(QStringLiteral("No hay conexión con la base de datos de la empresa."));
    return inventory::CaptureImporter(m_context.company().attachment(),
                                      inventory::Scope{m_context.WorkingWarehouseId, m_context.WorkingBranchId},
                                      m_policy, m);
}

bool CaptureImportActions::checkStarted(ui::Messages &messages)
{
    std::function<void()> start;
    if (isSignalConnected(QMetaMethod::fromSignal(&CaptureImportActions::startInventoryRequested)))
        start = [this] { emit startInventoryRequested(); };
    return checkInventoryStarted(m_context, messages, start);
}

void CaptureImportActions::afterImport(const inventory::ImportResult &result, bool filterByLastLine)
{
    emit importFinished();
    if (!result.committed || !m_grid)
        return;
    if (filterByLastLine)
        m_grid->setLocationResponsibleFilters(result.lastLocation, result.lastResponsible);
    m_grid->RefreshCountGrid();
}

void CaptureImportActions::importInventoryFromFile()
{
    ui::Messages &m = messages();
    try {
        if (!checkWorkingWarehouse(m_context, m) || !checkStarted(m))
            return;
        const QString path = chooseCaptureFile();
        if (path.isEmpty())
            return;
        afterImport(importer(m).importCaptureText(path), true);
    } catch (const std::exception &e) {
        reportError(e);
    }
}

void CaptureImportActions::importTracked(TrackedKind kind)
{
    ui::Messages &m = messages();
    try {
        if (!checkWorkingWarehouse(m_context, m) || !checkStarted(m) ||
            !confirmLastCountRule(m))
            return;
        const QString path = chooseCaptureFile();
        if (path.isEmpty())
            return;
        inventory::CaptureImporter imports = importer(m);
        afterImport(kind == TrackedKind::Lots ? imports.importLotsFile(path) : imports.importSerialsFile(path),
                    false);
    } catch (const std::exception &e) {
        reportError(e);
    }
}

void CaptureImportActions::importSerialsFromFile()
{
    importTracked(TrackedKind::Serials);
}

void CaptureImportActions::importLotsFromFile()
{
    importTracked(TrackedKind::Lots);
}

void CaptureImportActions::addArticlesFromDataTxt()
{
    importTerminalDownload(dataTxtPath(programFolder()));
}

void CaptureImportActions::importTerminalDownload(const QString &path)
{
    ui::Messages &m = messages();
    try {
        if (!checkWorkingWarehouse(m_context, m))
            return;
        afterImport(importer(m).importCaptureText(path), true);
    } catch (const std::exception &e) {
        reportError(e);
    }
}

void CaptureImportActions::importDataProdXml()
{
    ui::Messages &m = messages();
    try {
        // Without a working warehouse the captures would go to a scope nobody sees.
        if (!checkWorkingWarehouse(m_context, m))
            return;
        const QString folder =
            m_context.settings().ReadSetting(inventory::keys::ProgramRead, inventory::names::PocketPcFolder);
        afterImport(importer(m).importDataProdXml(folder), true);
    } catch (const std::exception &e) {
        reportError(e);
    }
}

void CaptureImportActions::downloadUnitech()
{
    emit terminalDownloadRequested();
}

} // namespace desktopui
