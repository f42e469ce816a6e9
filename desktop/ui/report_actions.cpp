#include "desktop/ui/report_actions.h"

#include "messages/messages.h"
#include "platform/program_folder.h"
#include "reports/db_query.h"
#include "reports/designer_dialog.h"
#include "reports/error.h"
#include "reports/preview_window.h"
#include "reports/report.h"

#include <QFileInfo>
#include <QWidget>

namespace desktopui {

ReportActions::ReportActions(QWidget *window)
    : QObject(window), m_window(window), m_programFolder(platform::programFolder())
{}

void ReportActions::fill(reports::Report &report, const inventory::ReportRequest &request) const
{
    report.load(inventory::reportTemplatePath(m_programFolder, request.templateName));
    report.setDataSet(reports::kMainDataSet, reports::dataSetFromRows(request.rows, request.columns));
    // Values go in as they are: a quote in a warehouse's name is printed, never parsed.
    for (const auto &[name, value] : request.variables)
        report.setVariable(name, value);
    if (m_company.isAttached())
        report.setQueryRunner(reports::QueryConnection::Firebird,
                              std::make_shared<reports::FirebirdQueryRunner>(m_company));
}

bool ReportActions::print(const inventory::ReportRequest &request)
{
    ui::Messages &messages = ui::Messages::current();
    const QString path = inventory::reportTemplatePath(m_programFolder, request.templateName);
    reports::Report report;
    if (!QFileInfo::exists(path)) {
        if (!m_designMode) {
            messages.error(QStringLiteral("No se encuentra el formato del reporte:\r") + path);
            return false;
        }
        report.clear(reports::PaperFormat::A4);
        report.setFileName(path);
        report.setDataSet(reports::kMainDataSet, reports::dataSetFromRows(request.rows, request.columns));
        reports::showDesigner(report, m_window, inventory::reportsFolder(m_programFolder));
        return true;
    }
    try {
        fill(report, request);
        report.prepare();
    } catch (const reports::Error &e) {
        messages.error(e.text());
        return false;
    }
    if (m_designMode)
        reports::showDesigner(report, m_window, inventory::reportsFolder(m_programFolder));
    else
        reports::showPreview(report, m_window);
    return true;
}

} // namespace desktopui
