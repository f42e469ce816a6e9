// The device export handlers of the main window with their questions and messages, on a real
// company database.
#include "exports_company.h"

#include "desktop/ui/device_export_actions.h"
#include "desktop/ui/incompatible_keys_dialog.h"
#include "messages/messages.h"
#include "scripted_messages.h"

#include "ui_incompatible_keys_dialog.h"

#include "desktop/inventory/company_database.h"
#include "desktop/inventory/login.h"
#include "desktop/inventory/settings_store.h"
#include "desktop/inventory/warehouse_context.h"

#include "db/script.h"
#include "firebird_env.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

using namespace desktopui;
using ui::MessageAnswer;

namespace {

void ensureApplication()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "device_export_actions_tests";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct Actions : ::testing::Test {
    QString path;
    db::Attachment company;
    inventory::CompanyDatabase database;
    QString folder = testenv::scratchFolder();
    inventory::SettingsStore settings{folder, folder};
    inventory::LoginResults login;
    std::unique_ptr<inventory::WarehouseContext> context;
    std::unique_ptr<DeviceExportActions> actions;
    std::shared_ptr<ui::ScriptedMessages> messages = std::make_shared<ui::ScriptedMessages>();
    std::shared_ptr<ui::Messages> previous;
    int uploads = 0;

    void SetUp() override
    {
        ensureApplication();
        company = testexports::freshCompany(&path);
        database.connect(testenv::embedded(path));
        login.user = QStringLiteral("SYSDBA");
        context = std::make_unique<inventory::WarehouseContext>(database, settings, login);
        context->WorkingWarehouseId = 10;
        context->WorkingBranchId = 1;
        actions = std::make_unique<DeviceExportActions>(*context, nullptr);
        actions->setProgramFolder(folder);
        actions->setNumberFormat(text::NumberFormat::invariant());
        actions->openKeysUpload = [this] { ++uploads; };
        actions->clock = [] { return QDateTime(QDate(2026, 5, 4), QTime(11, 12, 13)); };
        previous = ui::Messages::install(messages);
    }
    void TearDown() override { ui::Messages::install(previous); }
    QStringList texts() const
    {
        return messages->texts();
    }
    int countRows()
    {
        return company.startTransaction().queryOne("SELECT COUNT(*) FROM QDARVELO_INVENTARIO")[0].toInt();
    }
};

} // namespace

TEST_F(Actions, UnitechKeysFileThenTheUpload)
{
    actions->generateUnitechKeys();
    EXPECT_EQ(texts(), QStringList{"No existen Claves declaradas en el Catalogo Ventrago. El archivo no se generó."});
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath("Claves.txt")));
    EXPECT_EQ(uploads, 0);

    testexports::addArticles(company, 3);
    messages->shown.clear();
    actions->generateUnitechKeys();
    EXPECT_EQ(readFile(QDir(folder).filePath("Claves.txt")), QByteArray("K0001\r\nK0002\r\nK0003\r\n"));
    EXPECT_EQ(texts(), QStringList{"Se ha generado el archivo Claves.txt exitosamente. Conecte la Pistola Unitech "
                                   "para cargar el archivo..."});
    EXPECT_EQ(uploads, 1);

    // By line ("Líneas a enviar" ticked): the scope's lines in the message.
    db::runScript(company, "INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, ALMACEN_ID, SUCURSAL_ID) "
                           "VALUES (1, 1, 10, 1); COMMIT;");
    actions->linesToSend = [] { return true; };
    messages->shown.clear();
    actions->generateUnitechKeys();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Se ha generado el archivo Claves.txt exitosamente.\rLínea(s): "
                                                  "Tornillería\r\rConecte la Pistola Unitech para cargar el archivo...")});
}

TEST_F(Actions, SeedingAsksTwiceAndReopensTheGrid)
{
    testexports::addArticles(company, 4);
    int reopened = 0;
    QObject::connect(actions.get(), &desktopui::DeviceExportActions::seeded, [&] { ++reopened; });
    messages->answerNext(MessageAnswer::No);    // all articles
    messages->answerNext(MessageAnswer::No);    // do not go on
    actions->seedCountRows();
    EXPECT_EQ(countRows(), 0);
    EXPECT_EQ(reopened, 0);
    EXPECT_EQ(texts(), QStringList({"¿Desea agregar SOLO los artículos con existencia en Ventrago?",
                                    "Todos los artículos se registrarán con existencia en cero,\r¿Desea continuar?"}));

    messages->shown.clear();
    messages->answerNext(MessageAnswer::No);
    messages->answerNext(MessageAnswer::Yes);
    actions->seedCountRows();
    EXPECT_EQ(countRows(), 4);
    EXPECT_EQ(reopened, 1);
    EXPECT_EQ(texts().last(), "Se agregaron los nuevos artículos. ");

    // Without a working warehouse nothing is asked.
    context->WorkingWarehouseId = 0;
    messages->shown.clear();
    actions->seedCountRows();
    EXPECT_EQ(texts(), QStringList{"Debe configurar un almacén para el proceso de toma de inventario, en cambiar almacén."});
}

TEST_F(Actions, SeedingErrorRollsBack)
{
    testexports::addArticles(company, 2);
    // The second article's row is refused: the first one goes back as well.
    db::runScript(company, "ALTER TABLE QDARVELO_INVENTARIO ADD CHECK (CLAVE <> 'K0002'); COMMIT;");
    messages->answerNext(MessageAnswer::No);
    messages->answerNext(MessageAnswer::Yes);
    actions->seedCountRows();
    EXPECT_EQ(countRows(), 0);
    ASSERT_FALSE(messages->shown.empty());
    EXPECT_EQ(messages->shown.back().text, "Hubo un error al insertar un registro. Se cancela la operación. ");
    EXPECT_EQ(messages->shown.back().kind, ui::MessageKind::Error);
}

TEST_F(Actions, InventoryExportOfTheGridsRows)
{
    auto columns = std::make_shared<db::Columns>();
    columns->names = {"CLAVE", "CONTEO1", "CONTEO2", "CONTEO3", "LOCALIZACION", "RESPONSABLE", "FECHA_CAPTURA",
                      "HORA_CAPTURA", "FECHA_CAPTURA2", "HORA_CAPTURA2", "FECHA_CAPTURA3", "HORA_CAPTURA3"};
    actions->gridRows = [&] {
        return std::vector<db::Row>{db::Row(columns, {"K1", db::Decimal(50, 2), db::Decimal(300, 2), db::Value(), "A",
                                                      "R", QDate(2026, 1, 2), QTime(3, 4, 5), db::Value(), db::Value(),
                                                      db::Value(), db::Value()})};
    };
    QStringList asked;
    actions->chooseSaveFile = [&](const QString &dir, const QString &filter, const QString &name) {
        asked << dir << filter << name;
        return QDir(folder).filePath("salida.txt");
    };
    messages->answerNext(MessageAnswer::No);
    actions->exportInventory();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(texts(), QStringList{"Se exportará solamente la información que se muestra en el visor.  Desea continuar?"});

    messages->shown.clear();
    actions->exportInventory();
    EXPECT_EQ(asked, QStringList({folder, "Archivo de Texto (*.txt)", "archivo.txt"}));
    EXPECT_EQ(readFile(QDir(folder).filePath("salida.txt")), QByteArray("K1,3,2,A,R,02/01/2026 03:04:05\r\n"));
    EXPECT_EQ(texts().last(), "La información se ha exportado correctamente.");
}

TEST_F(Actions, CatalogueXmlNeedsThePocketPcFolder)
{
    testexports::addArticles(company, 2);
    actions->generateCatalogueXml();
    EXPECT_EQ(texts(), QStringList{"Debe indicar una ruta en preferencias del módulo."});

    const QString pocket = testenv::scratchFolder();
    ASSERT_TRUE(settings.WriteSetting(inventory::keys::ProgramWrite, pocket + "/", inventory::names::PocketPcFolder));
    db::runScript(company, "INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, ALMACEN_ID, SUCURSAL_ID) "
                           "VALUES (1, 1, 10, 1); INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, ALMACEN_ID, "
                           "SUCURSAL_ID) VALUES (2, 2, 10, 1); COMMIT;");
    actions->linesToSend = [] { return true; };
    messages->shown.clear();
    actions->generateCatalogueXml();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("El archivo se generó correctamente.\rLínea(s) : \rPinturas\rTornillería\r")});
    EXPECT_TRUE(readFile(pocket + "/ARTICULOS_PROD.XML").contains("CLAVE_ARTICULO=\"K0002\""));

    actions->linesToSend = [] { return false; };
    messages->shown.clear();
    actions->exportDifferences({{"K0001", db::Decimal(5, 0)}});
    EXPECT_EQ(texts(), QStringList{"El archivo se generó correctamente.\rRuta de ubicación:\r" + pocket +
                                   "/ARTICULOS_PROD.XML"});
    EXPECT_FALSE(readFile(pocket + "/ARTICULOS_PROD.XML").contains("K0002"));
}

TEST_F(Actions, AndroidFilesInTheProgramsFolder)
{
    testexports::addArticles(company, 2);
    messages->answerNext(MessageAnswer::Yes);
    actions->exportAndroidArticles();
    EXPECT_EQ(texts().last(), "Los artículos se han exportado correctamente.");
    EXPECT_TRUE(readFile(QDir(folder).filePath("ImportarArticulos.txt")).startsWith("VALUES('1','Art\xed" "culo 0001'"));
    actions->exportAndroidWarehouses();
    EXPECT_EQ(texts().last(), "Los almacenes se han exportado correctamente.");
    EXPECT_TRUE(readFile(QDir(folder).filePath("ImportarAlmacenes.txt")).startsWith("<Almacenes><Almacen><Nombre>General"));
}

TEST_F(Actions, CompatibilityCheck)
{
    testexports::addArticles(company, 2);
    db::runScript(company, "UPDATE ARTICULOS SET NOMBRE = 'Pieza ' || ARTICULO_ID; COMMIT;");
    actions->checkXmlCompatibility();
    EXPECT_EQ(texts(), QStringList{"El catálogo es compatible con el formato XML."});
    db::runScript(company, "UPDATE ARTICULOS SET NOMBRE = 'Pi''a' WHERE ARTICULO_ID = 2; COMMIT;");
    const QString question = "Existen claves con caractéres no compatibles. Desea ver la claves de los artículos "
                             "incompatibles.";
    messages->shown.clear();
    messages->answerNext(MessageAnswer::No);
    actions->checkXmlCompatibility();
    EXPECT_EQ(texts(), QStringList{question});

    // Yes: the list, modal, until "Aceptar".
    messages->answerNext(MessageAnswer::Yes);
    QStringList listed;
    QString caption;
    QTimer::singleShot(0, [&] {
        auto *d = qobject_cast<TfmVerifica *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        caption = d->windowTitle();
        QTableWidget &grid = *d->form().DBGrid1;
        for (int r = 0; r < grid.rowCount(); ++r)
            listed << grid.item(r, 0)->text() + "|" + grid.item(r, 1)->text();
        d->form().btnAceptar->click();
    });
    actions->checkXmlCompatibility();
    EXPECT_EQ(caption, QStringLiteral("Artículos incompatibles"));
    EXPECT_EQ(listed, QStringList{"K0002|Pi'a"});
}
