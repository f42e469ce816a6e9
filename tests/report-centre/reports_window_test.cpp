// The report centre's window on the offscreen platform, over the private Firebird server.
#include "about_box.h"
#include "db/db.h"
#include "firebird_env.h"
#include "platform/service_host.h"
#include "platform/virtual_ui.h"
#include "program_start.h"
#include "report_test_support.h"
#include "reports_window.h"
#include "scripted_messages.h"

#include <QApplication>
#include <QDialog>
#include <csignal>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace reportcentre;

namespace {

const QString kEnd = QStringLiteral("\rNo es posible continuar. La aplicación se cerrará.");

struct Scripted {
    std::shared_ptr<ui::ScriptedMessages> messages = std::make_shared<ui::ScriptedMessages>();
    std::shared_ptr<ui::Messages> old = ui::Messages::install(messages);
    ~Scripted() { ui::Messages::install(old); }
    QStringList texts() const
    {
        return messages->texts();
    }
};

Environment environment(const QString &programFolder, bool clientLibrary = true)
{
    Environment e;
    e.programFolder = programFolder;
    e.clientLibraryPresent = [clientLibrary] { return clientLibrary; };
    return e;
}

void copyTemplate(const QString &name, const QString &to)
{
    ASSERT_TRUE(QFile::copy(reports_test::templatePath(name), to)) << to.toStdString();
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

// Closes the modal window that the next action opens.
void closeNextModal()
{
    QTimer::singleShot(50, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
}

QStringList listed(const TfmReportes &w)
{
    QStringList out;
    for (int i = 0; i < w.list()->count(); ++i)
        out << w.list()->item(i)->text();
    return out;
}

class ReportCentre : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_program = testenv::scratchFolder();
        m_folder = testenv::scratchFolder() + QStringLiteral("/reportes");
        QDir().mkpath(m_folder);
        copyTemplate(QStringLiteral("listado.fr3"), m_folder + QStringLiteral("/listado.fr3"));
        copyTemplate(QStringLiteral("objetos.fr3"), m_folder + QStringLiteral("/Objetos.fr3"));
        copyTemplate(QStringLiteral("etiqueta.fr3"), m_folder + QStringLiteral("/etiqueta.FR3"));
        copyTemplate(QStringLiteral("grupos.fr3"), m_folder + QStringLiteral("/.oculto.fr3"));
        QFile other(m_folder + QStringLiteral("/notas.txt"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        QDir().mkpath(m_folder + QStringLiteral("/carpeta.fr3"));
    }

    bool serverReady()
    {
        if (!testenv::PrivateServer::available())
            return false;
        if (m_database.isEmpty()) {
            m_database = testenv::scratchFolder() + QStringLiteral("/empresa.fdb");
            db::Attachment a = db::Attachment::create(testenv::PrivateServer::sysdba(m_database));
            db::Transaction t = a.startTransaction();
            t.executeRaw(QStringLiteral("create table ARTICULOS (ARTICULO_ID integer, CLAVE varchar(20), NOMBRE varchar(60), PRECIO numeric(15,2))"));
            t.commit();
            a.detach();
        }
        return true;
    }

    StartParameters parameters()
    {
        StartParameters p;
        p.firebirdUser = QStringLiteral("SYSDBA");
        p.firebirdPassword = testenv::PrivateServer::sysdbaPassword();
        p.firebirdDatabase = testenv::PrivateServer::connectionString(m_database);
        p.reportsFolder = m_folder;
        return p;
    }

    QString m_program;
    QString m_folder;
    QString m_database;
};

} // namespace

TEST_F(ReportCentre, WithoutParametersTheFolderBesideTheProgramIsMadeAndTheEmptyDatabaseEndsTheStart)
{
    Scripted s;
    TfmReportes w({}, environment(m_program));
    EXPECT_FALSE(w.FormShow());
    EXPECT_TRUE(QFileInfo(m_program + QStringLiteral("/Reportes")).isDir());
    EXPECT_EQ(w.reportsFolder(), QDir(m_program).absolutePath() + QStringLiteral("/Reportes/"));
    EXPECT_EQ(w.findChild<QGroupBox *>(QStringLiteral("GroupBox1"))->title(),
              QStringLiteral("Localización de Reportes: ") + w.reportsFolder());
    EXPECT_EQ(s.texts(), QStringList{QStringLiteral("Ha sucedido un error general al iniciar la aplicación.") + kEnd});
    EXPECT_EQ(s.messages->shown[0].kind, ui::MessageKind::Error);
}

TEST_F(ReportCentre, FatalStartMessages)
{
    {
        Scripted s;
        StartParameters p;
        p.reportsFolder = m_folder + QStringLiteral("/no-existe");
        TfmReportes w(p, environment(m_program));
        EXPECT_FALSE(w.FormShow());
        EXPECT_EQ(s.texts(), QStringList{QStringLiteral("La ruta de reportes no es válida.") + kEnd});
    }
    {
        Scripted s;
        StartParameters p;
        p.reportsFolder = m_folder;
        TfmReportes w(p, environment(m_program, false));
        EXPECT_FALSE(w.FormShow());
        EXPECT_EQ(s.texts(), QStringList{QStringLiteral("No se encontro la librería fbclient.dll. Copiela en el directorio de la aplicación.") + kEnd});
    }
}

TEST_F(ReportCentre, RefusedLoginGivesTheGeneralMessage)
{
    if (!serverReady())
        GTEST_SKIP() << "no private Firebird server in this run";
    Scripted s;
    StartParameters p = parameters();
    p.firebirdPassword = QStringLiteral("no-es-la-clave");
    TfmReportes w(p, environment(m_program));
    EXPECT_FALSE(w.FormShow());
    EXPECT_EQ(s.texts(), QStringList{QStringLiteral("Ha sucedido un error general al iniciar la aplicación.") + kEnd});
}

TEST_F(ReportCentre, UnreachableSqlServerEndsTheStart)
{
    if (!serverReady())
        GTEST_SKIP() << "no private Firebird server in this run";
    Scripted s;
    StartParameters p = parameters();
    p.sqlServerUser = QStringLiteral("sa");
    p.sqlServerServer = QStringLiteral("127.0.0.1,1");
    p.sqlServerCatalog = QStringLiteral("Ventas");
    TfmReportes w(p, environment(m_program));
    EXPECT_FALSE(w.FormShow());
    EXPECT_EQ(s.texts(), QStringList{QStringLiteral("No se pudo conectar con la base de datos (SQL Server).") + kEnd});
}

TEST_F(ReportCentre, ListsSelectsPreviewsAndDeletes)
{
    if (!serverReady())
        GTEST_SKIP() << "no private Firebird server in this run";
    Scripted s;
    TfmReportes w(parameters(), environment(m_program));
    ASSERT_TRUE(w.FormShow()) << s.texts().join(u'|').toStdString();
    w.show();
    EXPECT_TRUE(w.firebird().isAttached());
    EXPECT_EQ(w.statusPanel(0)->text(), testenv::PrivateServer::connectionString(m_database));
    EXPECT_TRUE(w.statusPanel(1)->text().isEmpty());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Centro de Reportes y Formas      V5.00.00"));
    // Sorted by name without regard to case; no hidden files, folders or other extensions.
    EXPECT_EQ(listed(w), (QStringList{QStringLiteral("etiqueta.FR3"), QStringLiteral("listado.fr3"), QStringLiteral("Objetos.fr3")}));
    // Firebird alone: the actions start enabled.
    EXPECT_TRUE(w.modifyButton()->isEnabled());
    EXPECT_TRUE(w.popupMenu()->actions()[1]->isEnabled());

    w.list()->setCurrentRow(1);
    EXPECT_EQ(w.selectedName(), QStringLiteral("listado.fr3"));
    EXPECT_EQ(w.memo()->toPlainText(), QStringLiteral("Listado de artículos\nUna línea por artículo, con su existencia"));
    // Moving the selection: deselection of the old item, selection of the new.
    w.list()->setCurrentRow(2);
    EXPECT_EQ(w.selectedName(), QStringLiteral("Objetos.fr3"));
    EXPECT_EQ(w.memo()->toPlainText(), QStringLiteral("Un objeto de cada clase"));
    EXPECT_TRUE(w.modifyButton()->isEnabled());
    w.list()->clearSelection();
    EXPECT_FALSE(w.modifyButton()->isEnabled());
    EXPECT_FALSE(w.popupMenu()->actions()[2]->isEnabled());
    EXPECT_EQ(w.memo()->toPlainText(), QStringLiteral("Un objeto de cada clase"));
    EXPECT_EQ(w.selectedName(), QStringLiteral("Objetos.fr3"));

    // Preview: the label's query runs on the company database; the list's template wants a
    // data set the report centre does not give, and says so naming the file.
    w.list()->setCurrentRow(0);
    closeNextModal();
    w.VistaPrevia1Click();
    EXPECT_TRUE(s.texts().isEmpty()) << s.texts().join(u'|').toStdString();
    EXPECT_EQ(w.report().pageCount(), 1);
    w.list()->setCurrentRow(1);
    w.VistaPrevia1Click();
    ASSERT_EQ(s.messages->shown.size(), 1u);
    EXPECT_TRUE(s.texts()[0].contains(m_folder + QStringLiteral("/listado.fr3"))) << s.texts()[0].toStdString();
    EXPECT_TRUE(s.texts()[0].contains(QStringLiteral("frxDBDataset1"))) << s.texts()[0].toStdString();
    s.messages->shown.clear();

    // Delete: "No" keeps the file, "Yes" removes it from the folder and the list.
    s.messages->answerNext(ui::MessageAnswer::No);
    w.BorrarReportes1Click();
    EXPECT_EQ(s.texts(), QStringList{QStringLiteral("Esta seguro que desea eliminar el reporte seleccionado?")});
    EXPECT_TRUE(QFileInfo::exists(m_folder + QStringLiteral("/listado.fr3")));
    s.messages->answerNext(ui::MessageAnswer::Yes);
    w.BorrarReportes1Click();
    EXPECT_FALSE(QFileInfo::exists(m_folder + QStringLiteral("/listado.fr3")));
    EXPECT_EQ(listed(w), (QStringList{QStringLiteral("etiqueta.FR3"), QStringLiteral("Objetos.fr3")}));
    EXPECT_TRUE(QFileInfo(m_folder).isDir());
}

TEST_F(ReportCentre, DeleteRemovesOnlyARegularFileOfTheFolder)
{
    if (!serverReady())
        GTEST_SKIP() << "no private Firebird server in this run";
    const QString outside = testenv::scratchFolder() + QStringLiteral("/fuera.fr3");
    copyTemplate(QStringLiteral("grupos.fr3"), outside);
    ASSERT_TRUE(QFile::link(outside, m_folder + QStringLiteral("/enlace.fr3")));
    Scripted s;
    s.messages->defaultAnswer = ui::MessageAnswer::Yes;
    TfmReportes w(parameters(), environment(m_program));
    ASSERT_TRUE(w.FormShow());
    const int link = int(listed(w).indexOf(QStringLiteral("enlace.fr3")));
    ASSERT_GE(link, 0);
    w.list()->setCurrentRow(link);
    w.BorrarReportes1Click();
    EXPECT_TRUE(QFileInfo(m_folder + QStringLiteral("/enlace.fr3")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside));
    // A selected name that climbs out of the folder is refused too.
    w.ListView1SelectItem(new QListWidgetItem(QStringLiteral("../fuera.fr3"), w.list()), false);
    w.BorrarReportes1Click();
    EXPECT_TRUE(QFileInfo::exists(outside));
}

TEST_F(ReportCentre, LeavingAsksFirst)
{
    if (!serverReady())
        GTEST_SKIP() << "no private Firebird server in this run";
    Scripted s;
    TfmReportes w(parameters(), environment(m_program));
    ASSERT_TRUE(w.FormShow());
    w.show();
    s.messages->answerNext(ui::MessageAnswer::No);
    w.Salir1Click();
    EXPECT_TRUE(w.isVisible());
    s.messages->answerNext(ui::MessageAnswer::Yes);
    w.Salir1Click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(s.texts(), (QStringList{QStringLiteral("¿Desea salir del reporteador?"), QStringLiteral("¿Desea salir del reporteador?")}));
}

TEST(AboutBox, BorderlessPictureClosedByAClick)
{
    TfmAcerca about;
    EXPECT_EQ(about.size(), QSize(371, 243));
    EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
    QTimer::singleShot(50, &about, [&] { QTest::mouseClick(about.picture(), Qt::LeftButton); });
    about.showOver(nullptr);
    EXPECT_EQ(about.result(), int(QDialog::Accepted));
    EXPECT_FALSE(about.isVisible());
}

TEST(Virtualisation, CallsInTheOrderOfTheStart)
{
    namespace vui = platform::virtualui;
    vui::testing::reset();
    startVirtualisation();
    stopVirtualisation();
    EXPECT_EQ(vui::testing::calls(), (QStringList{QStringLiteral("Init"), QStringLiteral("VirtualizadoActivo"), QStringLiteral("Shutdown")}));
    vui::testing::reset();
    vui::testing::activate(QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("/d/"));
    startVirtualisation();
    stopVirtualisation();
    EXPECT_EQ(vui::testing::calls(), (QStringList{QStringLiteral("Init"), QStringLiteral("VirtualizadoActivo"),
                                                 QStringLiteral("DescargaAutomaticaSaveDialog"),
                                                 QStringLiteral("PermitirEjecutarOtrasApps"), QStringLiteral("Shutdown")}));
    vui::testing::reset();
}

TEST_F(ReportCentre, SelectedTemplateIsShownSelectedInTheList)
{
    if (!serverReady())
        GTEST_SKIP() << "no private Firebird server in this run";
    Scripted s;
    TfmReportes w(parameters(), environment(m_program));
    ASSERT_TRUE(w.FormShow()) << s.texts().join(u'|').toStdString();
    w.resize(800, 500);
    w.show();
    w.list()->setCurrentRow(2);
    ASSERT_EQ(w.selectedName(), QStringLiteral("Objetos.fr3"));
    const QImage shot = w.list()->viewport()->grab().toImage();
    const QColor highlight = w.list()->palette().color(QPalette::Active, QPalette::Highlight);
    auto highlighted = [&](int row) {
        const QRect r = w.list()->visualItemRect(w.list()->item(row));
        int n = 0;
        for (int y = r.top() + 1; y < r.bottom() - 1; ++y)
            for (int x = r.left() + 1; x < r.right() - 1; ++x)
                if (shot.pixelColor(x * shot.width() / w.list()->viewport()->width(), y * shot.height() / w.list()->viewport()->height()) == highlight)
                    ++n;
        return n;
    };
    EXPECT_GT(highlighted(2), 50);
    EXPECT_EQ(highlighted(0), 0);
}

TEST(StopSignals, TermAndIntEndTheEventLoopsCleanly)
{
    platform::ServiceHost::quitOnStopSignals();
    // SIGTERM while the main loop runs.
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // SIGINT while a modal window runs its own loop: both loops end.
    bool dialogReturned = false;
    QTimer::singleShot(0, [&] {
        QDialog dialog;
        QTimer::singleShot(0, [] { ::raise(SIGINT); });
        dialog.exec();
        dialogReturned = true;
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(dialogReturned);
}
