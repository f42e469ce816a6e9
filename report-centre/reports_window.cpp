#include "reports_window.h"

#include "about_box.h"
#include "db/connect_params.h"
#include "db/error.h"
#include "platform/program_folder.h"
#include "reports/db_query.h"
#include "reports/designer_dialog.h"
#include "reports/error.h"
#include "reports/preview_window.h"
#include "reports/sql_query_runner.h"
#include "sql_server.h"
#include "messages/messages.h"
#include "ui_reports_window.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>

namespace reportcentre {

namespace {

const QString kEnd = QStringLiteral("\rNo es posible continuar. La aplicación se cerrará.");

} // namespace

Environment defaultEnvironment()
{
    Environment e;
    e.programFolder = platform::programFolder();
    e.clientLibraryPresent = [] {
        QLibrary lib(QStringLiteral("fbclient"), 2);
        if (lib.load())
            return true;
        QLibrary plain(QStringLiteral("fbclient"));
        return plain.load();
    };
    return e;
}

TfmReportes::TfmReportes(StartParameters parameters, Environment environment, QWidget *parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::TfmReportes>()), m_params(std::move(parameters)),
      m_env(std::move(environment))
{
    m_ui->setupUi(this);
    m_ui->menubar->addAction(m_ui->Salir1);
    m_ui->menubar->addAction(m_ui->Acercade1);
    m_popup = new QMenu(this);
    m_popup->addAction(m_ui->ActualizarLista1);
    m_popup->addAction(m_ui->VistaPrevia1);
    m_popup->addAction(m_ui->BorrarReportes1);
    for (int i = 0; i < 2; ++i) {
        m_panels[i] = new QLabel(this);
        m_ui->statusbar->addWidget(m_panels[i], 1);
    }
    m_about = new TfmAcerca(this);

    connect(m_ui->ListView1, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_popup->popup(m_ui->ListView1->viewport()->mapToGlobal(at)); });
    connect(m_ui->ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &deselected) {
                // As the list view reports it: the deselection of the old item, then the
                // selection of the new one.
                for (const QModelIndex &i : deselected.indexes())
                    ListView1SelectItem(m_ui->ListView1->item(i.row()), false);
                for (const QModelIndex &i : selected.indexes())
                    ListView1SelectItem(m_ui->ListView1->item(i.row()), true);
            });
    connect(m_ui->Button1, &QPushButton::clicked, this, &TfmReportes::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &TfmReportes::Button2Click);
    connect(m_ui->ActualizarLista1, &QAction::triggered, this, &TfmReportes::ActualizarLista1Click);
    connect(m_ui->VistaPrevia1, &QAction::triggered, this, &TfmReportes::VistaPrevia1Click);
    connect(m_ui->BorrarReportes1, &QAction::triggered, this, &TfmReportes::BorrarReportes1Click);
    connect(m_ui->Salir1, &QAction::triggered, this, &TfmReportes::Salir1Click);
    connect(m_ui->Acercade1, &QAction::triggered, this, &TfmReportes::Acercade1Click);

    if (QScreen *s = screen()) {
        const QRect g = s->availableGeometry();
        move(g.center() - QPoint(width() / 2, height() / 2));
    }
}

TfmReportes::~TfmReportes()
{
    FormDestroy();
}

QListWidget *TfmReportes::list() const { return m_ui->ListView1; }
QPlainTextEdit *TfmReportes::memo() const { return m_ui->Memo1; }
QPushButton *TfmReportes::modifyButton() const { return m_ui->Button1; }
QLabel *TfmReportes::statusPanel(int index) const { return m_panels[index]; }

bool TfmReportes::FormShow()
{
    ui::Messages &messages = ui::Messages::current();
    try {
        // 1. Reports folder.
        m_folder = reportsFolderFor(m_params.reportsFolder, m_env.programFolder);
        if (!m_params.reportsFolder.isEmpty()) {
            if (!QFileInfo(m_folder).isDir()) {
                messages.error(QStringLiteral("La ruta de reportes no es válida.") + kEnd);
                return false;
            }
        } else {
            QDir().mkpath(m_folder);   // a failure shows up as an empty list
        }
        // 2.
        m_ui->GroupBox1->setTitle(QStringLiteral("Localización de Reportes: ") + m_folder);
        // 3. The Firebird client library.
        if (m_env.clientLibraryPresent && !m_env.clientLibraryPresent()) {
            messages.error(QStringLiteral("No se encontro la librería fbclient.dll. Copiela en el directorio de la aplicación.") + kEnd);
            return false;
        }
        // 4. Firebird: a local path is reached through the local server.
        db::ConnectParams p;
        p.database = m_params.firebirdDatabase;
        if (!p.database.isEmpty() && !db::namesServer(p.database))
            p.database = db::connectionString(QStringLiteral("localhost"), p.database);
        p.user = m_params.firebirdUser;
        p.password = m_params.firebirdPassword;
        m_firebird = db::Attachment::attach(p);
        if (!m_firebird.isAttached()) {
            messages.error(QStringLiteral("No se pudo conectar con la base de datos. (Firebird)") + kEnd);
            return false;
        }
        m_transaction = m_firebird.startTransaction();
        // 5.
        m_panels[0]->setText(m_params.firebirdDatabase);
        connectQueries();
        // 6.
        if (m_params.sqlServerUser.isEmpty()) {
            RefreshReportList();
            return true;
        }
        // 7. SQL Server.
        QString error;
        if (!openSqlServer(m_params.sqlServerUser, m_params.sqlServerPassword, m_params.sqlServerServer,
                           m_params.sqlServerCatalog, &error)) {
            messages.error(QStringLiteral("No se pudo conectar con la base de datos (SQL Server).") + kEnd);
            return false;
        }
        m_sqlServer = true;
        connectQueries();
        m_panels[1]->setText(m_params.sqlServerServer + u'/' + m_params.sqlServerCatalog);
        RefreshReportList();
        m_ui->Button1->setEnabled(false);
        m_ui->ActualizarLista1->setEnabled(true);
        m_ui->VistaPrevia1->setEnabled(false);
        m_ui->BorrarReportes1->setEnabled(false);
        return true;
    } catch (const std::exception &) {
        // 8. A refused login, an unreachable server, a bad path...
        messages.error(QStringLiteral("Ha sucedido un error general al iniciar la aplicación.") + kEnd);
        return false;
    }
}

void TfmReportes::connectQueries()
{
    if (m_firebird.isAttached())
        m_report.setQueryRunner(reports::QueryConnection::Firebird,
                                std::make_shared<reports::FirebirdQueryRunner>(m_firebird));
    if (m_sqlServer)
        m_report.setQueryRunner(reports::QueryConnection::SqlServer,
                                std::make_shared<reports::SqlQueryRunner>(kSqlServerConnection));
}

void TfmReportes::RefreshReportList()
{
    QListWidget *list = m_ui->ListView1;
    const QSignalBlocker block(list->selectionModel());
    list->clear();
    list->setGridSize(QSize());
    list->setMinimumWidth(228);
    QDir dir(m_folder);
    QStringList names = dir.entryList({QStringLiteral("*.fr3")}, QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    for (const QString &name : names)
        list->addItem(name);
}

void TfmReportes::loadSelected(bool quiet)
{
    const QString path = m_folder + m_selectedName;
    try {
        if (quiet)
            m_report.loadIfExists(path);
        else
            m_report.load(path);
    } catch (const reports::Error &e) {
        ui::Messages::current().error(e.text());
    }
}

void TfmReportes::ListView1SelectItem(QListWidgetItem *item, bool selected)
{
    if (!item)
        return;
    m_selectedName = item->text();
    if (selected) {
        m_ui->Button1->setEnabled(true);
        m_ui->VistaPrevia1->setEnabled(true);
        m_ui->BorrarReportes1->setEnabled(true);
        loadSelected(false);
        m_ui->Memo1->setPlainText(m_report.descriptionLines().join(u'\n'));
    } else {
        m_ui->Button1->setEnabled(false);
        m_ui->VistaPrevia1->setEnabled(false);
        m_ui->BorrarReportes1->setEnabled(false);
    }
}

void TfmReportes::Button1Click()
{
    if (m_report.fileName().isEmpty() && !m_selectedName.isEmpty())
        m_report.setFileName(m_folder + m_selectedName);
    reports::showDesigner(m_report, this, m_folder);
}

void TfmReportes::Button2Click()
{
    m_report.clear(reports::PaperFormat::A4);
    reports::showDesigner(m_report, this, m_folder);
    RefreshReportList();
}

void TfmReportes::ActualizarLista1Click()
{
    RefreshReportList();
}

void TfmReportes::VistaPrevia1Click()
{
    const QString path = m_folder + m_selectedName;
    try {
        if (m_selectedName.isEmpty())
            m_report.clear();
        else
            m_report.loadIfExists(path);
        m_report.prepare();
    } catch (const reports::Error &e) {
        ui::Messages::current().error(e.text());
        return;
    }
    reports::showPreview(m_report, this);
}

void TfmReportes::BorrarReportes1Click()
{
    if (m_selectedName.isEmpty())
        return;
    if (!ui::Messages::current().confirmYesNo(QStringLiteral("Esta seguro que desea eliminar el reporte seleccionado?")))
        return;
    // Only a regular file directly inside the reports folder: never the folder, a subfolder
    // or a link, whatever the selected name says.
    const QFileInfo folder(m_folder);
    const QFileInfo target(m_folder + m_selectedName);
    const bool plainName = !m_selectedName.contains(u'/') && m_selectedName != QStringLiteral(".")
                           && m_selectedName != QStringLiteral("..");
    if (plainName && target.isFile() && !target.isSymLink()
        && target.absoluteDir().canonicalPath() == QDir(folder.absoluteFilePath()).canonicalPath())
        QFile::remove(target.absoluteFilePath());
    RefreshReportList();
}

void TfmReportes::Salir1Click()
{
    if (ui::Messages::current().confirmYesNo(QStringLiteral("¿Desea salir del reporteador?"))) {
        close();
    }
}

void TfmReportes::Acercade1Click()
{
    m_about->showOver(this);
}

void TfmReportes::FormDestroy()
{
    try {
        m_transaction.rollbackIfActive();
        m_report.setQueryRunner(reports::QueryConnection::Firebird, nullptr);
        m_report.setQueryRunner(reports::QueryConnection::SqlServer, nullptr);
        if (m_firebird.isAttached())
            m_firebird.detach();
    } catch (const db::Error &) {
        // The connection is going away with the program.
    }
    if (m_sqlServer)
        closeSqlServer();
}

} // namespace reportcentre
