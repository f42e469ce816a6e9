// Capture files into the inventory, one transaction per file, on a real company database.
#include "desktop/inventory/capture_import.h"

#include "company_fixture.h"
#include "db/db.h"
#include "firebird_env.h"
#include "text/cp1252.h"
#include "scripted_messages.h"
#include "scripted_progress.h"

#include <QFile>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using inventory::CaptureImporter;
using inventory::Scope;
using text::Decimal;

namespace {

class CaptureImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        company = testenv::inventoryCompany();
        folder = testenv::scratchFolder();
        policy.numbers = text::NumberFormat::invariant();
    }

    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder + u'/' + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    CaptureImporter importer() { return CaptureImporter(company, Scope{10, 1}, policy, messages); }
    int count(const QString &sql)
    {
        return company.startTransaction().queryOne(sql)[0].toInt();
    }
    QStringList texts() const
    {
        QStringList t;
        for (const auto &m : messages.shown)
            t << m.text;
        return t;
    }

    db::Attachment company;
    QString folder;
    inventory::RegistrationPolicy policy;
    ui::ScriptedMessages messages;
};

TEST_F(CaptureImport, AWholeFileIsRegisteredAndTheLastLineFiltersTheGrid)
{
    QByteArray bytes = "T100,2.5,1,A1,R1,16/12/2026 10:00:00\r\n"
                       "CAJA12,1,1,A2,R2,16/12/2026 10:01:00\r\n"
                       "NOEXISTE,4,2,A3,R3,16/12/2026 10:02:00\r\n" "\x1A" "T100,99,1,A1,R1,garbage\r\n";
    auto r = importer().importCaptureText(file(QStringLiteral("captura.txt"), bytes));
    EXPECT_TRUE(r.committed);
    EXPECT_EQ(r.registered, 3);
    EXPECT_EQ(r.lastLocation, QStringLiteral("A3"));
    EXPECT_EQ(r.lastResponsible, QStringLiteral("R3"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Se agregaron los nuevos artículos. Renglones registrados: 3.\r"
                                                     "1 fueron modificados por otras presentaciones."));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT CONTEO1 FROM QDARVELO_INVENTARIO WHERE ARTICULO_ID = 1003")), 12);
}

TEST_F(CaptureImport, ARefusedOrBadLineRollsTheWholeFileBack)
{
    struct Case {
        const char *bytes;
        QStringList messages;
    } cases[] = {
        {"T100,1,1,A1,R1,16/12/2026 10:00:00\nT100,1,4,A1,R1,16/12/2026 10:00:00\nT100,1,1,A1,R1,16/12/2026 10:00:00\n",
         {inventory::refusals::countAboveThree,
          QStringLiteral("Hubo un error al insertar un registro. Se cancela la operación. Linea: 1")}},
        {"T100,1,1,A1,R1,16/12/2026 10:00:00\r\n\r\nT100,1,1,A1,R1,16/12/2026 10:00:00\r\n",
         {QStringLiteral("\"\" no es un número entero válido. Error al importar el archivo. ")}},
        // a key longer than its column is a database error, never cut
        {"T100,1,1,A1,R1,16/12/2026 10:00:00\r\nKKKKKKKKKKKKKKKKKKKKKKKKK,1,1,A1,R1,16/12/2026 10:00:00\r\n", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        messages.shown.clear();
        auto r = importer().importCaptureText(file(QStringLiteral("mala.txt"), c.bytes));
        EXPECT_FALSE(r.committed);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INEXISTENTES")), 0);
        if (!c.messages.isEmpty()) {
            EXPECT_EQ(texts(), c.messages);
        } else {
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral(" Error al importar el archivo. KKKK")));
            EXPECT_EQ(messages.shown[0].kind, ui::MessageKind::Error);
        }
    }
    messages.shown.clear();
    auto r = importer().importCaptureText(folder + QStringLiteral("/no-existe.txt"));
    EXPECT_FALSE(r.committed);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Error al accesar el archivo: ") + folder +
                                   QStringLiteral("/no-existe.txt o el archivo no cumple con el formato.")});
}

TEST_F(CaptureImport, LotsAndSerialsGoToTheHighestCountOfTheKeysOnlyRow)
{
    importer().importCaptureText(file(QStringLiteral("c.txt"),
        "PIN,2,1,A1,R1,16/12/2026 10:00:00\nPIN,3,2,A1,R1,16/12/2026 10:00:00\n"
        "TAL,1,1,A1,R1,16/12/2026 10:00:00\nTAL,1,1,B2,R1,16/12/2026 10:00:00\n"));
    messages.shown.clear();
    auto lots = importer().importLotsFile(file(QStringLiteral("lotes.txt"),
        "PIN,L-1,31/01/2027,5\nPIN,L-1,31/01/2027,1.5\nTAL,L-2,31/01/2027,1\nNADA,L-3,31/01/2027,1\n"));
    EXPECT_TRUE(lots.committed);
    EXPECT_EQ(lots.registered, 2);  // TAL is counted at two locations, NADA not at all
    EXPECT_EQ(lots.refused, 2);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Se agregaron los nuevos números de serie. Series registradas: 2\r"
                                                  "Renglones no registrados por no tener la clave un único renglón de "
                                                  "conteo con unidades: 2 (TAL, NADA)")});
    auto t = company.startTransaction();
    db::Row lot = t.queryOne(QStringLiteral(
        "SELECT D.CONTEO, E.EXISTENCIA FROM QDARVELO_INVENTARIO_DISC D JOIN QDARVELO_INVENT_DISC_EXIST E "
        "ON E.ARVELO_DIS_ID = D.ARVELO_DIS_ID WHERE D.SERIE = 'L-1'"));
    EXPECT_EQ(lot["CONTEO"].toInt(), 2);
    EXPECT_EQ(lot["EXISTENCIA"].toDouble(), 6.5);
    t.rollback();
    // A serial recorded before and a lot without its expiry date are left out, and said so.
    messages.shown.clear();
    auto serials = importer().importSerialsFile(file(QStringLiteral("series.txt"), "PIN,S-1\nPIN,S-1\nPIN,S-2\n"));
    EXPECT_EQ(serials.registered, 2);
    EXPECT_EQ(serials.skipped, 1);
    auto noExpiry = importer().importLotsFile(file(QStringLiteral("lotes3.txt"), "PIN,L-5,,2\n"));
    EXPECT_EQ(noExpiry.registered, 0);
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("Se agregaron los nuevos números de serie. Series registradas: 2\r"
                                                   "Renglones omitidos por estar ya registrados o incompletos: 1"),
                                    QStringLiteral("Se agregaron los nuevos números de serie. Series registradas: 0\r"
                                                   "Renglones omitidos por estar ya registrados o incompletos: 1")}));
    messages.shown.clear();
    auto bad = importer().importLotsFile(file(QStringLiteral("lotes2.txt"), "PIN,L-9,31/01/2027,x\n"));
    EXPECT_FALSE(bad.committed);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Error al importar el archivo.")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC WHERE SERIE = 'L-9'")), 0);
}

TEST_F(CaptureImport, PocketPcKeepsWhatTheRuleAcceptsAndOffersToDeleteOnlyAFileRegisteredWhole)
{
    QByteArray xml = "<?xml version=\"1.0\"?><DATOS><ENTRADAS>";
    for (int i = 0; i < 10; ++i) {
        const char *count = (i == 3 || i == 7) ? "4" : "1";
        xml += "<E CLAVE=\"T100\" UNIDADES=\"1\" CONTEO=\"" + QByteArray(count) +
               "\" LOCALIZACION=\"P" + QByteArray::number(i % 2) + "\" RESPONSABLE=\"R\" FECHAHORA=\"16/12/2026 10:00:00\"/>";
    }
    xml += "</ENTRADAS></DATOS>";
    file(QStringLiteral("Data_prod.xml"), xml);
    auto r = importer().importDataProdXml(folder + u'/');
    EXPECT_TRUE(r.committed);
    EXPECT_EQ(r.registered, 8);
    EXPECT_EQ(r.refused, 2);
    EXPECT_EQ(count(QStringLiteral("SELECT CAST(SUM(CONTEO1) AS INTEGER) FROM QDARVELO_INVENTARIO")), 8);
    // Two captures are only in the file: it is kept, and no deletion is offered.
    ASSERT_EQ(messages.shown.size(), 3u);
    EXPECT_EQ(messages.shown[0].text, inventory::refusals::countAboveThree);
    EXPECT_EQ(messages.shown[1].text, inventory::refusals::countAboveThree);
    EXPECT_EQ(messages.shown[2].buttons, ui::MessageButtons::Ok);
    EXPECT_EQ(messages.shown[2].text, QStringLiteral("Se han agregado los nuevos artículos. Renglones registrados: 8\r"
                                                     "Renglones omitidos: 0\rRenglones rechazados: 2\r"
                                                     "El archivo Data_prod.xml se conserva porque no se registraron "
                                                     "todos sus renglones."));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/Data_prod.xml")));

    // Every capture registered: the deletion is offered, and No keeps the file.
    file(QStringLiteral("Data_prod.xml"),
         "<R><ENTRADAS><E CLAVE=\"T100\" UNIDADES=\"1\" CONTEO=\"1\" FECHAHORA=\"16/12/2026 10:00:00\"/></ENTRADAS></R>");
    messages.shown.clear();
    messages.answerNext(ui::MessageAnswer::No);
    r = importer().importDataProdXml(folder);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Se han agregado los nuevos artículos. Renglones registrados: 1\r"
                                                  "¿Desea eliminar el archivo Data_prod.xml.?")});
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/Data_prod.xml")));

    // Open door: only count 1 is taken (" 1 " trimmed), others are skipped; the file stays.
    company.startTransaction().execute(QStringLiteral("DELETE FROM QDARVELO_INVENTARIO"));
    {
        auto t = company.startTransaction();
        t.execute(QStringLiteral("INSERT INTO QDARVELO_EVENTOS (EVENTO_ID, EVENTO, FECHA_HORA, ES_PUERTA_ABIERTA, ALMACEN_ID, SUCURSAL_ID) "
                                 "VALUES (-1, 'Inicializa', '2026-12-16 08:00:00', 'S', 10, 1)"));
        t.execute(QStringLiteral("DELETE FROM QDARVELO_INVENTARIO"));
        t.commit();
    }
    file(QStringLiteral("Data_prod.xml"),
         "<R><ENTRADAS><E CLAVE=\"T100\" UNIDADES=\"2\" CONTEO=\" 1 \" FECHAHORA=\"16/12/2026 10:00:00\"/>"
         "<E CLAVE=\"T100\" UNIDADES=\"5\" CONTEO=\"2\" FECHAHORA=\"16/12/2026 10:00:00\"/></ENTRADAS></R>");
    messages.shown.clear();
    messages.answerNext(ui::MessageAnswer::Yes);  // open door warning
    r = importer().importDataProdXml(folder);
    EXPECT_EQ(r.registered, 1);
    EXPECT_EQ(r.skipped, 1);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text, QStringLiteral("Se han agregado los nuevos artículos. Renglones registrados: 1\r"
                                                     "Renglones omitidos: 1\rRenglones rechazados: 0\r"
                                                     "El archivo Data_prod.xml se conserva porque no se registraron "
                                                     "todos sus renglones."));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/Data_prod.xml")));
    EXPECT_EQ(count(QStringLiteral("SELECT CAST(SUM(CONTEO1) AS INTEGER) FROM QDARVELO_INVENTARIO")), 2);

    // A file registered whole is deleted on Yes.
    file(QStringLiteral("Data_prod.xml"),
         "<R><ENTRADAS><E CLAVE=\"T100\" UNIDADES=\"1\" CONTEO=\"1\" FECHAHORA=\"16/12/2026 10:00:00\"/></ENTRADAS></R>");
    messages.answerNext(ui::MessageAnswer::Yes);  // open door warning
    messages.answerNext(ui::MessageAnswer::Yes);  // delete the file
    r = importer().importDataProdXml(folder);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Data_prod.xml")));

    messages.shown.clear();
    r = importer().importDataProdXml(folder);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("El archivo en la ruta especificada no existe. Ruta del archivo: ") +
                                   folder + QStringLiteral("/Data_prod.xml")});
    file(QStringLiteral("Data_prod.xml"), "<R><OTRA/></R>");
    messages.shown.clear();
    r = importer().importDataProdXml(folder);
    EXPECT_FALSE(r.committed);
    ASSERT_EQ(messages.shown.size(), 2u);  // the open-door question, then the error
    EXPECT_TRUE(messages.shown[1].text.startsWith(QStringLiteral("Error al importar el archivo Data_prod.xml.\rError: ")));
}

TEST_F(CaptureImport, EveryImportTellsItsProgressAndACancelBeforeTheCommitKeepsNothingOfTheFile)
{
    // Count rows for the lots and serials files to attach to.
    importer().importCaptureText(file(QStringLiteral("base.txt"), "PIN,5,1,A1,R1,16/12/2026 10:00:00\n"));
    QByteArray text, lots, serials, xml = "<R><ENTRADAS>";
    for (int i = 1; i <= 6; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "T100,1,1,C" + n + ",R1,16/12/2026 10:00:00\n";
        lots += "PIN,LT-" + n + ",31/01/2027,1\n";
        serials += "PIN,SR-" + n + "\n";
        xml += "<E CLAVE=\"T100\" UNIDADES=\"1\" CONTEO=\"1\" LOCALIZACION=\"X" + n +
               "\" RESPONSABLE=\"R\" FECHAHORA=\"16/12/2026 10:00:00\"/>";
    }
    xml += "</ENTRADAS></R>";
    const QString xmlFolder = testenv::scratchFolder();
    {
        QFile f(xmlFolder + QStringLiteral("/Data_prod.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }
    struct Case {
        const char *name;
        std::function<inventory::ImportResult()> run;
        int total;            // the work's units: lines, or the XML file's bytes
        const char *kept;     // what the file would have added
    } cases[] = {
        {"capture text", [&] { return importer().importCaptureText(file(QStringLiteral("t.txt"), text)); }, 6,
         "SELECT COUNT(*) FROM QDARVELO_INVENTARIO WHERE LOCALIZACION STARTING WITH 'C'"},
        {"lots", [&] { return importer().importLotsFile(file(QStringLiteral("l.txt"), lots)); }, 6,
         "SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC WHERE SERIE STARTING WITH 'LT-'"},
        {"serials", [&] { return importer().importSerialsFile(file(QStringLiteral("s.txt"), serials)); }, 6,
         "SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC WHERE SERIE STARTING WITH 'SR-'"},
        {"Data_prod.xml", [&] { return importer().importDataProdXml(xmlFolder); }, int(xml.size()),
         "SELECT COUNT(*) FROM QDARVELO_INVENTARIO WHERE LOCALIZACION STARTING WITH 'X'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        const int rowsBefore = count(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO"));
        ui::ScopedScriptedProgress progress;
        // "Cancelar" once the third entry is reached (the XML: a third of its bytes).
        progress->cancelAt = c.total == 6 ? 2 : c.total / 3;
        const inventory::ImportResult r = c.run();
        EXPECT_FALSE(r.committed);
        ASSERT_EQ(progress->works.size(), 1u);
        EXPECT_EQ(progress->works[0].label, QStringLiteral("Importando el archivo..."));
        EXPECT_EQ(progress->works[0].total, c.total);
        EXPECT_TRUE(progress->works[0].cancellable);
        EXPECT_TRUE(progress->works[0].ended);
        EXPECT_FALSE(progress->works[0].steps.empty());
        EXPECT_EQ(texts(), QStringList{QStringLiteral(
                               "Se canceló la importación del archivo. No se registró ninguno de sus renglones.")});
        EXPECT_EQ(count(QString::fromLatin1(c.kept)), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO")), rowsBefore);

        // Without a cancel the same file goes in, its steps rising to the last entry.
        progress->cancelAt = -1;
        progress->works.clear();
        EXPECT_TRUE(c.run().committed);
        ASSERT_FALSE(progress->works.empty());
        const std::vector<int> &steps = progress->works[0].steps;
        EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
        EXPECT_EQ(count(QString::fromLatin1(c.kept)), 6);
    }
}

TEST(CaptureLines, FieldsAndTheEndOfFileCharacter)
{
    EXPECT_EQ(inventory::splitCaptureLine(QStringLiteral("A,1,1,L,R,16/12/2026 10:00:00,extra")),
              (QStringList{"A", "1", "1", "L", "R", "16/12/2026 10:00:00"}));
    EXPECT_EQ(inventory::splitCaptureLine(QStringLiteral(" A ,1")), (QStringList{" A ", "1", "", "", "", ""}));
    EXPECT_EQ(inventory::captureLine("A", "2.5", "1", "L", "R", "16/12/2026 10:00:00"),
              QStringLiteral("A,2.5,1,L,R,16/12/2026 10:00:00"));
    const QString path = testenv::scratchFolder() + QStringLiteral("/l.txt");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("O\x92Hara,1\r\nlast\x1A\r\nnever");
    f.close();
    QStringList lines;
    ASSERT_TRUE(inventory::readCaptureLines(path, &lines));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("O’Hara,1"), QStringLiteral("last")}));
}

} // namespace
