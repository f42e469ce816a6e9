#pragma once
// The main window's prints: a template from the folder "Reportes" beside the program, fed
// with the print's rows as the main data set "frxDBDataset1" and its variables, prepared and
// shown in the preview (print, exports) or, in report design mode, in the designer. The
// template's own queries run on the company database in read-only transactions.
#include "desktop/inventory/report_printing.h"

#include "db/attachment.h"

#include <QObject>
#include <QString>

class QWidget;

namespace reports {
class Report;
}

namespace desktopui {

class ReportActions : public QObject {
    Q_OBJECT
public:
    explicit ReportActions(QWidget *window);

    // Where "Reportes" lies: the program's folder unless a test says otherwise.
    void setProgramFolder(const QString &folder) { m_programFolder = folder; }
    QString programFolder() const { return m_programFolder; }
    void setCompany(db::Attachment company) { m_company = std::move(company); }

    bool designMode() const { return m_designMode; }
    void setDesignMode(bool on) { m_designMode = on; }

    // Loads, fills and prepares the request's template, then shows it. A missing template
    // or a failed preparation is reported (with the file) and nothing is shown; in design mode
    // a missing template opens the designer on a new report that will be saved under its name.
    // False when nothing was shown.
    bool print(const inventory::ReportRequest &request);
    // The same, filled but not shown: for callers that export on their own. Throws
    // reports::Error.
    void fill(reports::Report &report, const inventory::ReportRequest &request) const;

private:
    QWidget *m_window;
    QString m_programFolder;
    db::Attachment m_company;
    bool m_designMode = false;
};

} // namespace desktopui
