#pragma once
// The preview of a prepared report: page navigation, zoom, find, print through the print
// dialog and the exports.
#include "reports/exports.h"
#include "reports/prepared.h"

#include <QDialog>
#include <memory>

class QPrinter;

namespace Ui {
class PreviewWindow;
}

namespace reports {

class PageView;

class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    explicit PreviewWindow(PreparedPtr report, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    int pageCount() const;
    int currentPage() const { return m_page; }     // 0-based
    void setCurrentPage(int page);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void fitWidth();
    void fitPage();
    // Finds `text` (without regard to case) after the last match; moves to its page and marks
    // it. False when it occurs nowhere.
    bool findNext(const QString &text);
    // Prints every page (or the printer's page range) on `printer`.
    void printOn(QPrinter &printer) const;
    // Exports to `path` (JPEG: the base name); a failure is shown as a message.
    bool exportAs(ExportFormat format, const QString &path);
    const PreparedReport &report() const { return *m_report; }
    QWidget *pageView() const;

private:
    void print();
    void exportWithDialog(ExportFormat format);
    void updatePage();

    std::unique_ptr<Ui::PreviewWindow> m_ui;
    PreparedPtr m_report;
    PageView *m_view = nullptr;
    int m_page = 0;
    double m_zoom = 1;
    int m_foundPage = -1;
    int m_foundItem = -1;
    QString m_lastFind;
};

// Shows the prepared pages of `report` modally.
class Report;
void showPreview(const Report &report, QWidget *parent = nullptr);

} // namespace reports
