// The main window's prints, the report design mode, the report centre's start and the about
// window, on the offscreen platform and the embedded engine. Every print goes through the
// real template of the folder "Reportes", the preview exports it to PDF and the PDF's text
// is read back with pdftotext.
#include "desktop/ui/about_window.h"
#include "desktop/ui/administration_tab.h"
#include "desktop/ui/comparison_tab.h"
#include "desktop/ui/main_window.h"
#include "desktop/ui/password_dialog.h"
#include "desktop/ui/report_actions.h"
#include "desktop/ui/result_tab.h"

#include "desktop/inventory/report_printing.h"

#include "ui_administration_tab.h"
#include "ui_comparison_tab.h"
#include "ui_main_window.h"
#include "ui_password_dialog.h"
#include "ui_result_tab.h"

#include "company_fixture.h"
#include "desktop_test_support.h"
#include "firebird_env.h"
#include "life_fixture.h"
#include "main_window_harness.h"

#include "reports/designer_dialog.h"
#include "reports/exports.h"
#include "reports/preview_window.h"
#include "scripted_messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace desktopui;
using namespace desktoptest;
using namespace testenv;
using inventory::Scope;
namespace tpl = inventory::report_templates;
namespace rtexts = inventory::report_texts;

namespace {

// The real templates are looked up in the "Reportes" folder under this directory; tests that need
// a missing or broken template point the reports at a scratch folder instead.
const QString kTemplatesFolder = QStringLiteral(VI_DESKTOP_PROGRAM_DIR);

// Runs pdftotext with -layout so each printed line keeps its columns together, and "-" sends the
// text to standard output. It waits up to 30 seconds and returns whatever was written, so a
// missing tool or failed run yields an empty string.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Renders only page 1 at 80 dpi into one PNG named report_<name>.png in the screenshot folder. The
// exit status is not read, so a failed render only leaves no picture.
void firstPagePng(const QString &pdf, const QString &name)
{
    QDir().mkpath(QStringLiteral(VI_SCREENSHOT_DIR));
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                       QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                       QStringLiteral("1"), pdf, QStringLiteral(VI_SCREENSHOT_DIR "/report_") + name});
}

// Builds on MainWindowTest, whose erp, desk, modals and scripted members the tests below use for
// data, the window, modal dialogs and message boxes.
class ReportWindowsTest : public MainWindowTest {
protected:
    // Every print opened from this window finds the real templates, because the program folder is
    // set before any test action.
    TfmPrincipal &open()
    {
        TfmPrincipal &w = desk.open(erp.fixture.companyParams, scope.warehouseId, QStringLiteral("SYSDBA"));
        EXPECT_TRUE(desk.started);
        w.reports().setProgramFolder(kTemplatesFolder);
        return w;
    }

    // Runs `print`; the preview it opens exports its pages to a PDF, whose text is returned
    // (empty when no preview was shown).
    QString printToText(const std::function<void()> &print, const QString &name)
    {
        // name decides both the PDF file here and the PNG written from its first page.
        const QString pdf = QDir(testenv::scratchFolder()).filePath(name + QStringLiteral(".pdf"));
        bool shown = false;
        // The preview is modal, so its handler must be registered before print runs; it exports
        // while the preview is shown, then rejects it so that print can return.
        modals.whenShown<reports::PreviewWindow>([&](reports::PreviewWindow *p) {
            shown = true;
            EXPECT_TRUE(p->exportAs(reports::ExportFormat::Pdf, pdf));
            p->reject();
        });
        print();
        // Clearing the handlers keeps a later dialog from being caught by this one.
        modals.clear();
        if (!shown)
            return {};
        firstPagePng(pdf, name);
        return pdfText(pdf);
    }

    // A quote in the name: it must print as it is.
    Scope scope = erp.addScope(QStringLiteral("Bodega D'Arcy"));
};

// ---- the prints -------------------------------------------------------------------------

TEST_F(ReportWindowsTest, EveryPrintPreparesItsTemplateWithTheRowsItIsGiven)
{
    // Two counted articles, one never counted, an unknown key and one event give each print
    // something to list; the expected 19.00 equals 12 + 7, the two first counts.
    const int tornillo = erp.addArticle(QStringLiteral("Tornillo hexagonal 1/4"));
    const int tuerca = erp.addArticle(QStringLiteral("Tuerca de seguridad"));
    erp.addArticle(QStringLiteral("Arandela plana sin contar"));
    erp.addCountRow(scope, tornillo, QStringLiteral("TOR-14"), QStringLiteral("12"), QStringLiteral("13"));
    erp.addCountRow(scope, tuerca, QStringLiteral("TUE-01"), QStringLiteral("7"));
    erp.addUnknownKey(scope, QStringLiteral("CLAVE-FANTASMA"));
    erp.addEvent(scope, QStringLiteral("Inicializa"), QStringLiteral("N"));
    TfmPrincipal &w = open();
    // The administration and unknown-key prints are expected to carry these rows, so both grids
    // are filled first.
    w.RefreshCountGrid();
    w.RefreshUnknownKeys();

    // expected strings must all appear in the PDF text and absent ones must not.
    struct Case {
        const char *name;
        std::function<void()> print;
        QStringList expected;
        QStringList absent;
    };
    const std::vector<Case> cases = {
        {"Administracion",
         [&] { QTest::mouseClick(w.administration().form().BitBtn7, Qt::LeftButton); },
         {"Administración del Inventario", "Tornillo hexagonal 1/4", "TUE-01", "12.00", "13.00",
          "Total general: 2 registros", "19.00"},
         {}},
        {"Inexistentes",
         [&] { QTest::mouseClick(w.form().BitBtn11, Qt::LeftButton); },
         {"Artículos Inexistentes", "CLAVE-FANTASMA", "Total general: 1 claves"},
         {}},
        {"EventosInv",
         [&] { w.form().actEventosInventario->trigger(); },
         {"Eventos de la Toma de Inventario", "Inicializa", "Total general: 1 eventos"},
         {}},
        {"NoContados",
         [&] { w.form().actArticulosNoContados->trigger(); },
         {"Artículos No Contados", "Arandela plana sin contar"},
         {"Tornillo hexagonal", "Tuerca de seguridad"}},
        {"ListaArticulos",
         [&] { w.form().actListaArticulos->trigger(); },
         {"Lista de Artículos Considerados en el Inventario", "Tornillo hexagonal 1/4", "Arandela plana sin contar"},
         {"por Línea"}},
        {"Comparativos",
         [&] { QTest::mouseClick(w.comparison().form().BitBtn10, Qt::LeftButton); },
         {"Conteos Contra Teórico", "Total general: 0 artículos", "Sobrantes (unidades / importe):"},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so a message left by one print is not charged to the next.
        scripted.messages().shown.clear();
        const QString text = printToText(c.print, QString::fromLatin1(c.name));
        // Any message box here means the print failed instead of opening its preview.
        EXPECT_TRUE(scripted.texts().isEmpty()) << scripted.texts().join(u'|').toStdString();
        // An empty text means no preview appeared, and the loop stops at the first such case.
        ASSERT_FALSE(text.isEmpty());
        // Title block: company, warehouse (the quote as it is), page x of y.
        EXPECT_TRUE(text.contains(u"Empresa: EMPRESA")) << text.toStdString();
        EXPECT_TRUE(text.contains(u"Almacén: Bodega D'Arcy")) << text.toStdString();
        // Each case's data is small enough that every print is expected to fit on one page.
        EXPECT_TRUE(text.contains(u"Página 1 de 1")) << text.toStdString();
        for (const QString &e : c.expected)
            EXPECT_TRUE(text.contains(e)) << e.toStdString() << "\n" << text.toStdString();
        for (const QString &a : c.absent)
            EXPECT_FALSE(text.contains(a)) << a.toStdString();
    }
}

TEST_F(ReportWindowsTest, TheResultPrintFollowsTheDoorModeAndTheListTheByLineFlag)
{
    const int tornillo = erp.addArticle(QStringLiteral("Tornillo hexagonal 1/4"));
    erp.addCountRow(scope, tornillo, QStringLiteral("TOR-14"), QStringLiteral("12"));
    TfmPrincipal &w = open();
    ResultTab &result = w.results();
    // Brings the result tab up so its rows are loaded before its print button is pressed.
    w.ShowResultTab();

    // Before any inventory, and closed door: "Resultado".
    QString text =
        printToText([&] { QTest::mouseClick(result.form().BitBtn6, Qt::LeftButton); }, QStringLiteral("Resultado"));
    EXPECT_TRUE(scripted.texts().isEmpty()) << scripted.texts().join(u'|').toStdString();
    EXPECT_TRUE(text.contains(u"Resultado del Inventario Físico")) << text.toStdString();
    EXPECT_FALSE(text.contains(u"Puerta Abierta"));
    EXPECT_TRUE(text.contains(u"TOR-14"));

    // An "Inicializa" event flagged "S" puts the inventory in open-door mode, so the same button
    // now prints the ResultadoPA template, which has an "Entradas" column.
    erp.addEvent(scope, QStringLiteral("Inicializa"), QStringLiteral("S"));
    text =
        printToText([&] { QTest::mouseClick(result.form().BitBtn6, Qt::LeftButton); }, QStringLiteral("ResultadoPA"));
    EXPECT_TRUE(text.contains(u"Resultado del Inventario Físico a Puerta Abierta")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Entradas"));

    // The by-line list reads the scope's lines.
    const int herrajes = erp.addLine(QStringLiteral("Herrajes"));
    // Tornillo is moved into the Herrajes line, and the scope gets that line and the POR_LINEA
    // flag. The article list then switches to ListaArticulosLin, and the article added with no
    // line is left out.
    exec(erp.company(), QStringLiteral("UPDATE ARTICULOS SET LINEA_ARTICULO_ID = :L WHERE ARTICULO_ID = :A"),
         {{QStringLiteral("L"), herrajes}, {QStringLiteral("A"), tornillo}});
    erp.addArticle(QStringLiteral("Pintura fuera de línea"));
    erp.addScopeLine(scope, herrajes);
    erp.setParameter(scope, QStringLiteral("POR_LINEA"), QStringLiteral("S"));
    text = printToText([&] { w.form().actListaArticulos->trigger(); }, QStringLiteral("ListaArticulosLin"));
    EXPECT_TRUE(text.contains(u"Inventario por Línea")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Línea: Herrajes"));
    EXPECT_TRUE(text.contains(u"Tornillo hexagonal 1/4"));
    EXPECT_FALSE(text.contains(u"Pintura fuera de línea"));

    // The choice itself.
    EXPECT_EQ(inventory::resultTemplateFor(QStringLiteral("S")), u"ResultadoPA");
    EXPECT_EQ(inventory::resultTemplateFor(QStringLiteral("N")), u"Resultado");
    EXPECT_EQ(inventory::resultTemplateFor(QString()), u"Resultado");
    EXPECT_EQ(inventory::articleListTemplateFor(QStringLiteral("S")), u"ListaArticulosLin");
    EXPECT_EQ(inventory::articleListTemplateFor(QStringLiteral("N")), u"ListaArticulos");
    EXPECT_EQ(inventory::articleListTemplateFor(QString()), u"ListaArticulos");
}

TEST_F(ReportWindowsTest, TheComparisonPrintRerunsTheLastComparisonWithItsTotals)
{
    const int tornillo = erp.addArticle(QStringLiteral("Tornillo hexagonal 1/4"));
    erp.addCountRow(scope, tornillo, QStringLiteral("TOR-14"), QStringLiteral("12"));
    TfmPrincipal &w = open();
    inventory::ComparisonInputs inputs;
    inputs.articles = QStringLiteral("D");
    // The comparison print reruns the comparison stored here rather than reading the comparison
    // tab.
    w.setLastComparison(inputs);
    // The query is run directly as well, to check its row count and totals apart from the printed
    // layout.
    const inventory::ReportRequest r = inventory::ReportQueries(erp.company(), scope).comparison(inputs);
    ASSERT_EQ(r.rows.size(), 1u);
    QString sobrantes;
    for (const auto &[name, value] : r.variables)
        if (name == u"TOTAL_SOBRANTES")
            sobrantes = value.toString();
    // With one count of 12 the query's surplus total comes out as 12.00, and the PDF shows it
    // before the slash of "Sobrantes (unidades / importe):".
    EXPECT_EQ(sobrantes, u"12.00");
    const QString text =
        printToText([&] { QTest::mouseClick(w.comparison().form().BitBtn10, Qt::LeftButton); }, QStringLiteral("ComparativosFilas"));
    EXPECT_TRUE(text.contains(u"Tornillo hexagonal 1/4")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Total general: 1 artículos")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"12.00 /")) << text.toStdString();
}

TEST_F(ReportWindowsTest, AScopeWithoutParametersListsWithoutLinesAndNotCountedFollowsTheLinesBox)
{
    // A scope on a new warehouse with 1 as its branch; its parameter rows are then deleted, so no
    // flag such as POR_LINEA exists for it.
    const Scope bare{erp.addScope(QStringLiteral("Sin preferencias")).warehouseId, 1};
    exec(erp.company(), QStringLiteral("DELETE FROM QDARVELO_PARAMETROS WHERE ALMACEN_ID = :A"),
         {{QStringLiteral("A"), bare.warehouseId}});
    inventory::ReportQueries queries(erp.company(), bare);
    // With no parameters the plain article-list template is chosen, no article exists yet so there
    // are no rows, and the only variable is the warehouse name.
    const inventory::ReportRequest list = queries.articlesConsidered();
    EXPECT_EQ(list.templateName, tpl::articleList);
    EXPECT_TRUE(list.rows.empty());
    ASSERT_EQ(list.variables.size(), 1u);
    EXPECT_EQ(list.variables[0].first, u"NOMBRE_ALM");
    EXPECT_EQ(list.variables[0].second.toString(), u"Sin preferencias");

    // Not counted: by line, a row in another branch of the warehouse counts; out of the lines,
    // an article is not listed.
    const int line = erp.addLine(QStringLiteral("Ferretería"));
    const int a = erp.addArticle(QStringLiteral("Contado en otra sucursal"));
    const int b = erp.addArticle(QStringLiteral("Sin contar de la línea"));
    erp.addArticle(QStringLiteral("Fuera de las líneas"));
    for (int id : {a, b})
        exec(erp.company(), QStringLiteral("UPDATE ARTICULOS SET LINEA_ARTICULO_ID = :L WHERE ARTICULO_ID = :A"),
             {{QStringLiteral("L"), line}, {QStringLiteral("A"), id}});
    // The line is attached to the test's own scope, not to the bare one.
    erp.addScopeLine(scope, line);
    const Scope otherBranch{scope.warehouseId, 3};
    // Article a is counted only in branch 3 of the same warehouse, never in the test's scope.
    erp.addCountRow(otherBranch, a, QStringLiteral("OTRA"), QStringLiteral("1"));
    auto names = [](const inventory::ReportRequest &r) {
        QStringList out;
        for (const db::Row &row : r.rows)
            out << row["NOMBRE"].toString().trimmed();
        return out;
    };
    const inventory::ReportQueries here(erp.company(), scope);
    // By line, a drops out because it was counted in another branch of the warehouse, and the
    // third article drops out because it has no line; only b is left.
    EXPECT_EQ(names(here.notCounted(true)), QStringList{QStringLiteral("Sin contar de la línea")});
    // Without lines both a and the unlined article are listed, so the other branch's count is not
    // considered here.
    const QStringList all = names(here.notCounted(false));
    EXPECT_TRUE(all.contains(u"Contado en otra sucursal"));
    EXPECT_TRUE(all.contains(u"Fuera de las líneas"));
    // The first variable of the not-counted request carries the warehouse id.
    EXPECT_EQ(here.notCounted(false).variables.front().second.toInt(), scope.warehouseId);
}

TEST_F(ReportWindowsTest, AMissingTemplateAndAFailedPreparationAreReportedWithTheFile)
{
    TfmPrincipal &w = open();
    // An empty "Reportes" folder makes the template lookup fail; the message joins its text and
    // the full template path with a "\r".
    const QString folder = testenv::scratchFolder();
    QDir(folder).mkpath(QStringLiteral("Reportes"));
    w.reports().setProgramFolder(folder);
    w.form().actEventosInventario->trigger();
    const QString missing = QDir(folder).filePath(QStringLiteral("Reportes/EventosInv.fr3"));
    EXPECT_EQ(scripted.texts(), QStringList{QStringLiteral("No se encuentra el formato del reporte:\r") + missing});

    // A template naming a field the rows do not have.
    QFile broken(QDir(folder).filePath(QStringLiteral("Reportes/NoContados.fr3")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="5.0"><Datasets><item DataSet="frxDBDataset1" DataSetName="frxDBDataset1"/></Datasets>
<TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297">
<TfrxMasterData Name="MasterData1" Height="18" Top="20" Width="700" DataSet="frxDBDataset1" DataSetName="frxDBDataset1">
<TfrxMemoView Name="MemoMal" Left="0" Top="0" Width="100" Height="18" Text="[frxDBDataset1.&#34;NO_EXISTE&#34;]"/>
</TfrxMasterData></TfrxReportPage></TfrxReport>)");
    broken.close();
    // Gives the not-counted query a row, so the master band has data to fill.
    erp.addArticle(QStringLiteral("Uno sin contar"));
    scripted.messages().shown.clear();
    w.form().actArticulosNoContados->trigger();
    ASSERT_EQ(scripted.texts().size(), 1);
    EXPECT_TRUE(scripted.texts()[0].contains(u"NoContados.fr3")) << scripted.texts()[0].toStdString();
    EXPECT_TRUE(scripted.texts()[0].contains(u"MemoMal")) << scripted.texts()[0].toStdString();
}

TEST_F(ReportWindowsTest, TemplateQueriesCannotWrite)
{
    TfmPrincipal &w = open();
    const QString folder = testenv::scratchFolder();
    QDir(folder).mkpath(QStringLiteral("Reportes"));
    w.reports().setProgramFolder(folder);
    QFile writer(QDir(folder).filePath(QStringLiteral("Reportes/EventosInv.fr3")));
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    // The template declares a query that deletes every parameter row and feeds its band from it.
    writer.write(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="5.0"><Datasets><item DataSet="frxDBDataset1" DataSetName="frxDBDataset1"/></Datasets>
<TfrxDataPage Name="Data"><TfrxFIBQuery Name="qBorra" UserName="qBorra" SQL.Text="DELETE FROM QDARVELO_PARAMETROS"/></TfrxDataPage>
<TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297">
<TfrxMasterData Name="MasterData1" Height="18" Top="20" Width="700" DataSet="qBorra" DataSetName="qBorra">
<TfrxMemoView Name="MemoX" Left="0" Top="0" Width="100" Height="18" Text="x"/>
</TfrxMasterData></TfrxReportPage></TfrxReport>)");
    writer.close();
    w.form().actEventosInventario->trigger();
    ASSERT_EQ(scripted.texts().size(), 1);
    EXPECT_TRUE(scripted.texts()[0].contains(u"EventosInv.fr3")) << scripted.texts()[0].toStdString();
    // After the print reports an error naming the file, the scope still has its one parameter row,
    // so the DELETE did not run.
    EXPECT_EQ(erp.rows(QStringLiteral("QDARVELO_PARAMETROS"), scope), 1);
}

// ---- the report design mode -------------------------------------------------------------

TEST_F(ReportWindowsTest, TheDesignModeAsksTheSupervisorOnlyToSwitchOnAndOpensTheDesigner)
{
    // Switching the mode on requires a password and the mode parameter is set, yet the item starts
    // unchecked, so opening the window never turns the mode on by itself.
    erp.setParameter(scope, QStringLiteral("PASSHABILITADO"), QStringLiteral("S"));
    erp.setParameter(scope, QStringLiteral("PASS"), QStringLiteral("jefe"));
    erp.setParameter(scope, QStringLiteral("MODOREPORTEADOR"), QStringLiteral("S"));
    TfmPrincipal &w = open();
    QAction *item = w.form().actModoReporteador;
    // The four print buttons whose captions follow the mode: administration, unknown keys,
    // comparison and result.
    auto captions = [&] {
        return QStringList{w.administration().form().BitBtn7->text(), w.form().BitBtn11->text(),
                           w.comparison().form().BitBtn10->text(), w.results().form().BitBtn6->text()};
    };
    const QStringList printing(4, QStringLiteral("Imprimir Visor"));
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(captions(), printing);

    // Registers a handler that types the given text into the password dialog and confirms it once
    // that dialog is shown.
    auto typePassword = [&](const QString &typed) {
        modals.whenShown<TfrmPassword>([typed](TfrmPassword *d) {
            QTest::keyClicks(d->form().Edit1, typed);
            QTest::mouseClick(d->form().Button1, Qt::LeftButton);
        });
    };
    // A wrong password: the mode stays off.
    typePassword(QStringLiteral("otra"));
    item->trigger();
    modals.clear();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(w.reports().designMode());
    EXPECT_EQ(scripted.texts(), QStringList{QStringLiteral("La contraseña es inválida.")});
    EXPECT_EQ(captions(), printing);

    scripted.messages().shown.clear();
    typePassword(QStringLiteral("jefe"));
    item->trigger();
    modals.clear();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(w.reports().designMode());
    EXPECT_EQ(scripted.texts(), QStringList{rtexts::designModeOn});
    // With the mode on, all four buttons change their caption.
    EXPECT_EQ(captions(), QStringList(4, QStringLiteral("Modificar Rep.")));

    // A print opens the designer on the template, not the preview.
    bool designer = false, preview = false;
    QString file;
    // In design mode a print is expected to open the designer on the template, with the template's
    // description as the working text, and never the preview.
    modals.whenShown<reports::DesignerDialog>([&](reports::DesignerDialog *d) {
        designer = true;
        file = d->working().description();
        d->reject();
    });
    modals.whenShown<reports::PreviewWindow>([&](reports::PreviewWindow *p) {
        preview = true;
        p->reject();
    });
    w.form().actEventosInventario->trigger();
    modals.clear();
    EXPECT_TRUE(designer) << scripted.texts().join(u'|').toStdString();
    EXPECT_FALSE(preview);
    EXPECT_TRUE(file.startsWith(u"Eventos de la toma de inventario")) << file.toStdString();

    // Off: no password, captions back.
    scripted.messages().shown.clear();
    bool asked = false;
    // If a password dialog appeared it would be rejected and recorded, so asked staying false
    // shows that switching off never asks.
    modals.whenShown<TfrmPassword>([&](TfrmPassword *d) {
        asked = true;
        d->reject();
    });
    item->trigger();
    modals.clear();
    EXPECT_FALSE(asked);
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(w.reports().designMode());
    EXPECT_TRUE(scripted.texts().isEmpty());
    EXPECT_EQ(captions(), printing);
}

// ---- the report centre ------------------------------------------------------------------

TEST_F(ReportWindowsTest, TheReportCentreStartsWithTheSessionUserAndThePasswordOnItsInput)
{
    // The password contains both quote kinds, to show it reaches the program unchanged.
    erp.fixture.companyParams.password = QStringLiteral("clave 'secreta\"");
    TfmPrincipal &w = open();
    // A stored user is not the one that goes.
    desk.settings.WriteSetting(inventory::keys::ProgramWrite, QStringLiteral("OTRO"), inventory::names::ReportUser);
    QAction *item = w.form().actReporteador;
    // The action is hidden from the menu but still runs when triggered.
    EXPECT_FALSE(item->isVisible());

    const QString folder = testenv::scratchFolder();
    w.reports().setProgramFolder(folder);
    // No program exists in the folder yet, so the launch stops with a message.
    item->trigger();
    EXPECT_EQ(scripted.texts(),
              QStringList{QStringLiteral("No se encuentra el archivo Reporteador.exe. No es posible continuar.")});

    // A stand-in program that writes down what it was given.
    const QString out = QDir(folder).filePath(QStringLiteral("recibido.txt"));
    QFile program(inventory::reportCentreProgram(folder));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    // The script records the argument count and the first three arguments separated by "|", then
    // its standard input. It writes to a temporary file and renames it, so the file appears only
    // when complete.
    program.write(QStringLiteral("#!/bin/sh\n{ printf '%s|' \"$#\" \"$1\" \"$2\" \"$3\"; echo; cat; } > '%1.tmp'\n"
                                 "mv '%1.tmp' '%1'\n")
                      .arg(out)
                      .toUtf8());
    program.close();
    // Owner execute permission lets the launch run the script.
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    scripted.messages().shown.clear();
    item->trigger();
    EXPECT_TRUE(scripted.texts().isEmpty()) << scripted.texts().join(u'|').toStdString();
    // The program runs without blocking the window, so the test waits up to 20 seconds for its
    // output.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(out); }, 20000));
    QFile got(out);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(got.readAll());
    // Three arguments arrive: the session user, an empty one and the database, and the password
    // comes on standard input followed by a newline, never on the command line.
    EXPECT_EQ(text, QStringLiteral("3|SYSDBA||") + erp.fixture.companyParams.database + QStringLiteral("|\n") +
                        QStringLiteral("clave 'secreta\"\n"));

    // Building the launch description needs no window; the user, an empty string and the database
    // become the arguments, and the password plus a newline becomes the input.
    const std::optional<inventory::ReportCentreStart> start = inventory::reportCentreStart(
        folder, QStringLiteral("ANA"), QStringLiteral("pw"), QStringLiteral("srv:/d/e.fdb"));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->arguments, (QStringList{QStringLiteral("ANA"), QString(), QStringLiteral("srv:/d/e.fdb")}));
    EXPECT_EQ(start->standardInput, QByteArray("pw\n"));
}

// ---- the about window -------------------------------------------------------------------

TEST_F(ReportWindowsTest, TheAboutWindowIsBorderlessAndClosesOnAClick)
{
    TfmPrincipal &w = open();
    bool shown = false;
    modals.whenShown<TfmInformacion>([&](TfmInformacion *d) {
        shown = true;
        // The about window is expected at a fixed 370x243 size with no frame.
        EXPECT_EQ(d->size(), QSize(370, 243));
        EXPECT_TRUE(d->windowFlags() & Qt::FramelessWindowHint);
        QDir().mkpath(QStringLiteral(VI_SCREENSHOT_DIR));
        d->grab().save(QStringLiteral(VI_SCREENSHOT_DIR "/about_window.png"));
        // A click on the picture is what closes the window, letting trigger return.
        QTest::mouseClick(d->picture(), Qt::LeftButton);
    });
    w.form().actAcercaDe->trigger();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(w.aboutWindow().isVisible());
}

} // namespace
