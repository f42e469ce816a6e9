#include "reports/preview_window.h"

#include "reports/error.h"
#include "reports/paint.h"
#include "reports/report.h"
#include "messages/messages.h"
#include "ui_preview_window.h"

#include <QFileDialog>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <cmath>

namespace reports {

class PageView : public QWidget {
public:
    explicit PageView(QWidget *parent) : QWidget(parent) { setAutoFillBackground(false); }
    const PreparedPage *page = nullptr;
    double zoom = 1;
    int highlight = -1;

    void relayout()
    {
        if (!page)
            return;
        resize(int(std::ceil(page->size.width() * zoom)) + 1, int(std::ceil(page->size.height() * zoom)) + 1);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (!page)
            return;
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        p.scale(zoom, zoom);
        PaintOptions o;
        o.highlightItem = highlight;
        paintPage(p, *page, o);
        p.resetTransform();
        p.setPen(Qt::gray);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

PreviewWindow::PreviewWindow(PreparedPtr report, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::PreviewWindow>()), m_report(std::move(report))
{
    if (!m_report || m_report->pages.empty()) {
        auto empty = std::make_shared<PreparedReport>();
        empty->pages.push_back(PreparedPage{QSizeF(816, 1056), {}});
        m_report = empty;
    }
    m_ui->setupUi(this);
    setWindowTitle(m_report->name.isEmpty() ? QStringLiteral("Vista previa")
                                            : QStringLiteral("Vista previa - ") + m_report->name);
    if (!m_report->notices.isEmpty()) {
        m_ui->labelNotices->setText(QStringLiteral("Partes del reporte que no se muestran:\n")
                                    + m_report->notices.join(u'\n'));
        m_ui->labelNotices->setVisible(true);
    }
    m_view = new PageView(m_ui->scrollArea);
    m_ui->scrollArea->setWidget(m_view);
    m_ui->scrollArea->setBackgroundRole(QPalette::Dark);

    for (const char *z : {"Ancho de página", "Página completa", "25%", "50%", "75%", "100%", "150%", "200%", "400%"})
        m_ui->comboZoom->addItem(QString::fromUtf8(z));
    m_ui->comboZoom->setCurrentIndex(5);
    connect(m_ui->comboZoom, &QComboBox::activated, this, [this](int index) {
        if (index == 0) fitWidth();
        else if (index == 1) fitPage();
        else setZoom(m_ui->comboZoom->itemText(index).chopped(1).toDouble() / 100.0);
    });
    connect(m_ui->buttonZoomIn, &QToolButton::clicked, this, [this] { setZoom(m_zoom * 1.25); });
    connect(m_ui->buttonZoomOut, &QToolButton::clicked, this, [this] { setZoom(m_zoom / 1.25); });
    connect(m_ui->buttonFirst, &QToolButton::clicked, this, [this] { setCurrentPage(0); });
    connect(m_ui->buttonPrevious, &QToolButton::clicked, this, [this] { setCurrentPage(m_page - 1); });
    connect(m_ui->buttonNext, &QToolButton::clicked, this, [this] { setCurrentPage(m_page + 1); });
    connect(m_ui->buttonLast, &QToolButton::clicked, this, [this] { setCurrentPage(pageCount() - 1); });
    m_ui->spinPage->setMaximum(pageCount());
    connect(m_ui->spinPage, &QSpinBox::valueChanged, this, [this](int v) { setCurrentPage(v - 1); });
    m_ui->labelPages->setText(QStringLiteral("de %1").arg(pageCount()));
    connect(m_ui->buttonFind, &QToolButton::clicked, this, [this] {
        if (!findNext(m_ui->editFind->text()))
            m_ui->labelStatus->setText(QStringLiteral("No se encontró \"%1\".").arg(m_ui->editFind->text()));
    });
    connect(m_ui->editFind, &QLineEdit::returnPressed, m_ui->buttonFind, &QToolButton::click);
    connect(m_ui->buttonPrint, &QToolButton::clicked, this, &PreviewWindow::print);
    connect(m_ui->buttonClose, &QPushButton::clicked, this, &QDialog::accept);
    auto *menu = new QMenu(this);
    for (ExportFormat f : allExportFormats())
        menu->addAction(formatTitle(f), this, [this, f] { exportWithDialog(f); });
    m_ui->buttonExport->setMenu(menu);
    updatePage();
}

PreviewWindow::~PreviewWindow() = default;

QWidget *PreviewWindow::pageView() const { return m_view; }

int PreviewWindow::pageCount() const { return int(m_report->pages.size()); }

void PreviewWindow::setCurrentPage(int page)
{
    page = std::clamp(page, 0, pageCount() - 1);
    if (page == m_page && m_view->page)
        return;
    m_page = page;
    updatePage();
}

void PreviewWindow::setZoom(double zoom)
{
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    updatePage();
}

void PreviewWindow::fitWidth()
{
    const double w = m_ui->scrollArea->viewport()->width() - 4;
    setZoom(w / m_report->pages[size_t(m_page)].size.width());
}

void PreviewWindow::fitPage()
{
    const QSize s = m_ui->scrollArea->viewport()->size();
    const QSizeF p = m_report->pages[size_t(m_page)].size;
    setZoom(std::min((s.width() - 4) / p.width(), (s.height() - 4) / p.height()));
}

void PreviewWindow::updatePage()
{
    m_view->page = &m_report->pages[size_t(m_page)];
    m_view->zoom = m_zoom;
    m_view->highlight = m_foundPage == m_page ? m_foundItem : -1;
    m_view->relayout();
    const QSignalBlocker block(m_ui->spinPage);
    m_ui->spinPage->setValue(m_page + 1);
    m_ui->buttonFirst->setEnabled(m_page > 0);
    m_ui->buttonPrevious->setEnabled(m_page > 0);
    m_ui->buttonNext->setEnabled(m_page + 1 < pageCount());
    m_ui->buttonLast->setEnabled(m_page + 1 < pageCount());
    m_ui->labelStatus->setText(QStringLiteral("Página %1 de %2    Zoom %3%")
                                   .arg(m_page + 1).arg(pageCount()).arg(std::lround(m_zoom * 100)));
}

bool PreviewWindow::findNext(const QString &text)
{
    if (text.isEmpty())
        return false;
    int startPage = 0, startItem = 0;
    if (text.compare(m_lastFind, Qt::CaseInsensitive) == 0 && m_foundPage >= 0) {
        startPage = m_foundPage;
        startItem = m_foundItem + 1;
    }
    m_lastFind = text;
    const int pages = pageCount();
    for (int k = 0; k <= pages; ++k) {
        const int p = (startPage + k) % pages;
        const auto &items = m_report->pages[size_t(p)].items;
        for (int i = (k == 0 ? startItem : 0); i < int(items.size()); ++i)
            if (const auto *t = std::get_if<TextItem>(&items[size_t(i)]))
                if (t->text.contains(text, Qt::CaseInsensitive)) {
                    m_foundPage = p;
                    m_foundItem = i;
                    m_page = p;
                    updatePage();
                    m_ui->scrollArea->ensureVisible(int(t->rect.center().x() * m_zoom), int(t->rect.center().y() * m_zoom));
                    return true;
                }
    }
    m_foundPage = m_foundItem = -1;
    updatePage();
    return false;
}

void PreviewWindow::printOn(QPrinter &printer) const
{
    printer.setFullPage(true);
    int from = 1, to = pageCount();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(pageCount(), printer.toPage() > 0 ? printer.toPage() : pageCount());
    }
    const auto sizeOf = [](const PreparedPage &p) {
        return QPageSize(QSizeF(p.size.width() * 25.4 / 96.0, p.size.height() * 25.4 / 96.0), QPageSize::Millimeter,
                         QString(), QPageSize::FuzzyMatch);
    };
    printer.setPageSize(sizeOf(m_report->pages[size_t(from - 1)]));
    QPainter painter;
    if (!painter.begin(&printer))
        throw Error(QStringLiteral("No se pudo iniciar la impresión."));
    for (int i = from; i <= to; ++i) {
        if (i > from) {
            printer.setPageSize(sizeOf(m_report->pages[size_t(i - 1)]));
            printer.newPage();
        }
        painter.save();
        const double scale = printer.resolution() / 96.0;
        painter.scale(scale, scale);
        paintPage(painter, m_report->pages[size_t(i - 1)]);
        painter.restore();
    }
    painter.end();
}

void PreviewWindow::print()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, pageCount());
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        printOn(printer);
    } catch (const Error &e) {
        ui::Messages::current().error(e.text());
    }
}

bool PreviewWindow::exportAs(ExportFormat format, const QString &path)
{
    try {
        exportTo(format, *m_report, path);
        m_ui->labelStatus->setText(QStringLiteral("Exportado a %1").arg(path));
        return true;
    } catch (const Error &e) {
        ui::Messages::current().error(e.text());
        return false;
    }
}

void PreviewWindow::exportWithDialog(ExportFormat format)
{
    const QString ext = formatExtension(format);
    const QString name = (m_report->name.isEmpty() ? QStringLiteral("reporte") : m_report->name) + u'.' + ext;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar: ") + formatTitle(format), name,
                                                      QStringLiteral("%1 (*.%2)").arg(formatTitle(format), ext));
    if (!path.isEmpty())
        exportAs(format, path);
}

void showPreview(const Report &report, QWidget *parent)
{
    PreviewWindow w(report.prepared(), parent);
    w.exec();
}

} // namespace reports
