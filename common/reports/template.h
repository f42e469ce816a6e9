#pragma once
// A report template: the tree of a .fr3 file (root element "TfrxReport") with helpers for the
// parts the engine and the designer use.
#include "reports/node.h"

#include <QByteArray>
#include <QDateTime>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace reports {

// Class names of the format.
namespace cls {
inline const QString Report = QStringLiteral("TfrxReport");
inline const QString ReportPage = QStringLiteral("TfrxReportPage");
inline const QString DataPage = QStringLiteral("TfrxDataPage");
inline const QString DialogPage = QStringLiteral("TfrxDialogPage");
inline const QString ReportTitle = QStringLiteral("TfrxReportTitle");
inline const QString ReportSummary = QStringLiteral("TfrxReportSummary");
inline const QString PageHeader = QStringLiteral("TfrxPageHeader");
inline const QString PageFooter = QStringLiteral("TfrxPageFooter");
inline const QString Header = QStringLiteral("TfrxHeader");
inline const QString Footer = QStringLiteral("TfrxFooter");
inline const QString MasterData = QStringLiteral("TfrxMasterData");
inline const QString GroupHeader = QStringLiteral("TfrxGroupHeader");
inline const QString GroupFooter = QStringLiteral("TfrxGroupFooter");
inline const QString Memo = QStringLiteral("TfrxMemoView");
inline const QString SysMemo = QStringLiteral("TfrxSysMemoView");
inline const QString Picture = QStringLiteral("TfrxPictureView");
inline const QString Line = QStringLiteral("TfrxLineView");
inline const QString Shape = QStringLiteral("TfrxShapeView");
inline const QString CheckBox = QStringLiteral("TfrxCheckBoxView");
inline const QString BarCode = QStringLiteral("TfrxBarCodeView");
inline const QString BarCode2D = QStringLiteral("TfrxBarcode2DView");
} // namespace cls

bool isBand(const QString &type);
bool isReportObject(const QString &type);
// Query components of the template (their class name ends in "Query": TfrxFIBQuery,
// TfrxADOQuery, ...).
bool isQuery(const QString &type);

// Paper of a new report.
enum class PaperFormat { A4, Letter };

class Template {
public:
    // An empty report: one page of the given paper, portrait, 10 mm margins.
    explicit Template(PaperFormat paper = PaperFormat::Letter);

    // Reads .fr3 XML; throws reports::Error with the line and the reason.
    static Template fromXml(const QByteArray &xml);
    QByteArray toXml() const;

    Node &root() { return m_root; }
    const Node &root() const { return m_root; }

    // "TfrxReportPage" children, in order.
    std::vector<Node *> reportPages();
    std::vector<const Node *> reportPages() const;

    QString description() const;       // lines joined with "\n"
    QStringList descriptionLines() const;
    void setDescription(const QString &text);

    // Report variables (category entries, whose names start with a blank, are left out).
    QStringList variableNames() const;
    QString variableExpression(const QString &name) const;   // as stored, empty if missing
    void setVariableExpression(const QString &name, const QString &expression);

    // Every query component of the template, in document order.
    std::vector<const Node *> queries() const;

    bool operator==(const Template &o) const { return m_root == o.m_root; }

    // A new page of the given paper (portrait, 10 mm margins), named "Page<n>".
    static Node newPage(PaperFormat paper, int number);

    // Date and time as the format stores them (ReportOptions.CreateDate / LastChange): the
    // Delphi date serial, days since 30/12/1899 with the time as a fraction.
    static QString storedDateTime(const QDateTime &when);

private:
    Node m_root;
    // The file as read and the tree it gave: saved unchanged, the same bytes are written.
    QByteArray m_source;
    std::shared_ptr<const Node> m_sourceRoot;
    QByteArray m_lineEnd = QByteArrayLiteral("\r\n");
};

// Band width of a page in units (1/96 inch): paper width minus the margins.
double pageContentWidth(const Node &page);

} // namespace reports
