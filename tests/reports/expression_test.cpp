// Expressions in text objects and the display formats, as tables of cases.
#include "report_test_support.h"
#include "reports/error.h"
#include "reports/report.h"

#include <gtest/gtest.h>

using namespace reports;

namespace {

struct MemoSpec {
    QString text;
    QString kind;          // DisplayFormat.Kind, empty for none
    QString format;        // DisplayFormat.FormatStr
    std::vector<std::pair<QString, QString>> extra;   // more attributes
};

// A report whose title holds one text object; the text it shows once prepared.
QString shown(const MemoSpec &spec, const QHash<QString, QVariant> &variables = {})
{
    Report r;
    r.clear(PaperFormat::A4);
    Node &page = *r.definition().reportPages()[0];
    Node &title = page.append(Node(cls::ReportTitle));
    title.setAttr(QStringLiteral("Name"), QStringLiteral("ReportTitle1"));
    title.setNumber(QStringLiteral("Height"), 40);
    Node &memo = title.append(Node(cls::Memo));
    memo.setAttr(QStringLiteral("Name"), QStringLiteral("Memo1"));
    memo.setNumber(QStringLiteral("Width"), 700);
    memo.setNumber(QStringLiteral("Height"), 20);
    memo.setAttr(QStringLiteral("Text"), spec.text);
    if (!spec.kind.isEmpty()) {
        memo.setAttr(QStringLiteral("DisplayFormat.Kind"), spec.kind);
        memo.setAttr(QStringLiteral("DisplayFormat.FormatStr"), spec.format);
    }
    for (const auto &[k, v] : spec.extra)
        memo.setAttr(k, v);
    r.definition().setVariableExpression(QStringLiteral("NOMBRE_ALM"), QStringLiteral("'Central'"));
    r.setDataSet(kMainDataSet, reports_test::articles(3));
    for (auto it = variables.constBegin(); it != variables.constEnd(); ++it)
        r.setVariable(it.key(), it.value());
    r.prepare();
    for (const Item &item : r.prepared()->pages[0].items)
        if (const auto *t = std::get_if<TextItem>(&item))
            return t->text;
    return QStringLiteral("<sin texto>");
}

struct ExprCase {
    const char *text;
    const char *expected;
};

class Expressions : public ::testing::TestWithParam<ExprCase> {};

} // namespace

TEST_P(Expressions, ShowTheirValue)
{
    const ExprCase &c = GetParam();
    const QHash<QString, QVariant> vars = {
        {QStringLiteral("ALMACEN_ID"), 5},
        {QStringLiteral("CLIENTE"), QStringLiteral("Almacén O'Brien")},
        {QStringLiteral("FECHA"), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 3))},
        {QStringLiteral("CERO"), 0},
    };
    EXPECT_EQ(shown({QString::fromUtf8(c.text), {}, {}, {}}, vars), QString::fromUtf8(c.expected)) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Table, Expressions, ::testing::Values(
    ExprCase{"[frxDBDataset1.\"NOMBRE\"]", "Artículo número 1"},
    ExprCase{"Clave: [<frxDBDataset1.\"CLAVE\">]", "Clave: A00001"},
    ExprCase{"[frxDBDataset1.existencia]", "1000.5"},
    ExprCase{"[NOMBRE_ALM]", "Central"},
    ExprCase{"[CLIENTE]", "Almacén O'Brien"},
    ExprCase{"[ALMACEN_ID + 1] [ALMACEN_ID * 2.5] [-ALMACEN_ID]", "6 12.5 -5"},
    ExprCase{"[10 div 3] [10 mod 3] [7 / 2] [(1 + 2) * 3]", "3 1 3.5 9"},
    ExprCase{"['a' + 'b' + 'c''d']", "abc'd"},
    ExprCase{"[Page#] de [TotalPages#]", "1 de 1"},
    ExprCase{"[IIF(<ALMACEN_ID> > 3, 'sí', 'no')] [IIF(ALMACEN_ID = 4, 1, 0)]", "sí 0"},
    ExprCase{"[(ALMACEN_ID > 1) and not (ALMACEN_ID >= 9)]", "True"},
    ExprCase{"[UpperCase('abc')][LowerCase('DE')] [Trim('  x  ')] [Length('hola')]", "ABCde x 4"},
    ExprCase{"[Copy('Inventario', 1, 3)] [Pos('n', 'Inventario')]", "Inv 2"},
    ExprCase{"[FormatFloat('#,##0.00', 1234.5)] [Format('%5.1f', [2.26])]", "1,234.50   2.3"},
    ExprCase{"[FormatDateTime('dd/mm/yyyy hh:nn', <FECHA>)] [DateToStr(FECHA)]", "05/03/2024 14:07 05/03/2024"},
    ExprCase{"[IntToStr(7)] [StrToInt('12') + 1] [Round(2.5)] [Trunc(-2.7)] [Abs(-3)]", "7 13 2 -2 3"},
    ExprCase{"Sin [ cierre", "Sin [ cierre"},
    ExprCase{"[frxDBDataset1.\"CLAVE\"] [[frxDBDataset1.\"LINEA\"]]", "A00001 L1"},
    // Format tags after the expression.
    ExprCase{"[1234.5 #n%2,2n] y [1234.5 #n%2.2n]", "1.234,50 y 1,234.50"},
    ExprCase{"[1234.5 #n#,##0.0]", "1,234.5"},
    ExprCase{"[FECHA #ddd/mm/yyyy]|[<FECHA> #dhh:nn]", "05/03/2024|14:07"},
    ExprCase{"[ALMACEN_ID > 3 #bNo,Sí]", "No"},
    ExprCase{"['a #n' + 'b']", "a #nb"},
    // Functions of the script library.
    ExprCase{"[FormatMaskText('000-0000;0; ', '5551234')]|[FormatMaskText('(000) 000;1;_', '(551) 12')]", "555-1234|(551) 12_"},
    ExprCase{"[FormatMaskText('>LL-000;0;_', 'ab12')]", "AB-12_"},
    ExprCase{"[TrimLeft('  a ')]|[TrimRight(' a  ')]|[NameCase('juan pÉrez')]", "a | a|Juan Pérez"},
    ExprCase{"[CompareText('abc', 'ABC')] [CompareText('a', 'b')] [Chr(65)][Ord('a')]", "0 -1 A97"},
    ExprCase{"[Frac(2.25)] [Int(-2.75)] [Sqrt(16)] [Sqr(3)] [Power(2, 10)]", "0.25 -2 4 9 1024"},
    ExprCase{"[ValidInt('12')] [ValidInt('1x')] [ValidFloat('2.5')] [ValidDate('31/02/2024')]", "True False True False"},
    ExprCase{"[DayOf(FECHA)]/[MonthOf(FECHA)]/[YearOf(FECHA)] [DayOfWeek(FECHA)] [DaysInMonth(2024, 2)] [IsLeapYear(2023)]", "5/3/2024 3 29 False"},
    ExprCase{"[EncodeDate(2024, 12, 1)] [EncodeTime(8, 5, 0, 0)] [IncMonth(EncodeDate(2024, 1, 31))]", "01/12/2024 08:05:00 29/02/2024"},
    ExprCase{"[StrToDate('09/01/2024') + 1] [StrToTime('7:30')] [BoolToStr(1 = 1)]", "10/01/2024 07:30:00 True"},
    ExprCase{"[AnsiUpperCase('ñá')] [StringReplace('a-b-c', '-', '+', [rfReplaceAll])] [StringReplace('A-a', 'a', '*', [rfIgnoreCase])]", "ÑÁ a+b+c *-a"},
    ExprCase{"[Round(3.5)] [Round(-2.5)] [IntToStr(Length(Copy('abcdef', 2, 10)))]", "4 -2 5"}
));

TEST(Expressions, NestingIsBounded)
{
    // A file can hold any depth; past the bound it is a clear error, not a crash.
    const QString deep = QStringLiteral("[") + QString(200, u'(') + QStringLiteral("1") + QString(200, u')') + QStringLiteral("]");
    const QString minus = QStringLiteral("[") + QString(5000, u'-') + QStringLiteral("1]");
    const QString nots = QStringLiteral("[") + QStringLiteral("not ").repeated(5000) + QStringLiteral("1]");
    for (const QString &text : {deep, minus, nots}) {
        try {
            shown({text, {}, {}, {}});
            ADD_FAILURE() << "prepared";
        } catch (const Error &e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("Memo1"))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QStringLiteral("más de 64 niveles de anidamiento"))) << e.text().toStdString();
        }
    }
    const QString fine = QStringLiteral("[") + QString(60, u'(') + QStringLiteral("1") + QString(60, u')') + QStringLiteral("]");
    EXPECT_EQ(shown({fine, {}, {}, {}}), QStringLiteral("1"));
}

TEST(Expressions, TextWithoutExpressionsStaysAsWritten)
{
    EXPECT_EQ(shown({QStringLiteral("Sin [NOMBRE_ALM]"), {}, {}, {{QStringLiteral("AllowExpressions"), QStringLiteral("False")}}}),
              QStringLiteral("Sin [NOMBRE_ALM]"));
    EXPECT_EQ(shown({QStringLiteral("Con <NOMBRE_ALM>"), {}, {}, {{QStringLiteral("ExpressionDelimiters"), QStringLiteral("<,>")}}}),
              QStringLiteral("Con Central"));
}

TEST(Expressions, ErrorsNameTheObjectAndTheReason)
{
    struct Case { const char *text; const char *reason; };
    const Case cases[] = {
        {"[frxDBDataset1.\"NO_HAY\"]", "no tiene el campo \"NO_HAY\""},
        {"[otroDataset.\"X\"]", "no se ha dado el conjunto de datos \"otroDataset\""},
        {"[DESCONOCIDA]", "nombre desconocido \"DESCONOCIDA\""},
        {"[MiFuncion(1)]", "función desconocida \"MiFuncion\""},
        {"[1 / CERO]", "división entre cero"},
        {"[1 +]", "incompleta"},
        {"[frxDBDataset1.]", "se esperaba un campo"},
    };
    for (const Case &c : cases) {
        try {
            shown({QString::fromUtf8(c.text), {}, {}, {}}, {{QStringLiteral("CERO"), 0}});
            ADD_FAILURE() << "prepared " << c.text;
        } catch (const Error &e) {
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("No se pudo preparar el reporte"))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QStringLiteral("Memo1"))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.reason))) << e.text().toStdString();
        }
    }
}

namespace {

struct FormatCase {
    const char *kind;
    const char *format;
    QVariant value;
    const char *expected;
};

class DisplayFormats : public ::testing::TestWithParam<FormatCase> {};

} // namespace

TEST_P(DisplayFormats, FormatTheValue)
{
    const FormatCase &c = GetParam();
    EXPECT_EQ(shown({QStringLiteral("[V]"), QString::fromLatin1(c.kind), QString::fromUtf8(c.format), {}},
                    {{QStringLiteral("V"), c.value}}),
              QString::fromUtf8(c.expected))
        << c.kind << " " << c.format;
}

INSTANTIATE_TEST_SUITE_P(Table, DisplayFormats, ::testing::Values(
    FormatCase{"fkNumeric", "%2.2n", 1234567.891, "1,234,567.89"},
    FormatCase{"fkNumeric", "%2.2f", 1234.5, "1234.50"},
    FormatCase{"fkNumeric", "%2.0n", -1234.4, "-1,234"},
    FormatCase{"fkNumeric", "%d", 42, "42"},
    FormatCase{"fkNumeric", "%m", 12.5, "$12.50"},
    FormatCase{"fkNumeric", "%g", 0.1, "0.1"},
    FormatCase{"fkNumeric", "%2.3f", -0.0001, "0.000"},
    FormatCase{"fkNumeric", "#,##0.00", 0.5, "0.50"},
    FormatCase{"fkNumeric", "#,##0.00", 1234567, "1,234,567.00"},
    FormatCase{"fkNumeric", "#,##0.00;(#,##0.00)", -12.3, "(12.30)"},
    FormatCase{"fkNumeric", "#,##0.00;-#,##0.00;'cero'", 0.0, "cero"},
    FormatCase{"fkNumeric", "0.###", 2.5, "2.5"},
    FormatCase{"fkNumeric", "000", 7, "007"},
    FormatCase{"fkNumeric", "#,##0.00", QStringLiteral("abc"), "abc"},
    FormatCase{"fkNumeric", "#,##0.00", QVariant(), ""},
    FormatCase{"fkDateTime", "dd/mm/yyyy", QDate(2024, 1, 9), "09/01/2024"},
    FormatCase{"fkDateTime", "d 'de' mmmm 'de' yyyy", QDate(2024, 1, 9), "9 de enero de 2024"},
    FormatCase{"fkDateTime", "dddd dd/mmm/yy", QDate(2024, 1, 9), "martes 09/ene/24"},
    FormatCase{"fkDateTime", "hh:nn:ss", QDateTime(QDate(2024, 1, 9), QTime(14, 7, 3)), "14:07:03"},
    FormatCase{"fkDateTime", "h:mm am/pm", QDateTime(QDate(2024, 1, 9), QTime(14, 7, 3)), "2:07 pm"},
    FormatCase{"fkBoolean", "Sí,No", true, "Sí"},
    FormatCase{"fkBoolean", "Sí,No", QStringLiteral("N"), "No"},
    FormatCase{"", "", QDate(2024, 1, 9), "09/01/2024"},
    FormatCase{"", "", QDateTime(QDate(2024, 1, 9), QTime(8, 0)), "09/01/2024 08:00:00"},
    FormatCase{"", "", 2.0, "2"}
));

TEST(DisplayFormats, SeparatorsAndHiddenZeros)
{
    EXPECT_EQ(shown({QStringLiteral("[V]"), QStringLiteral("fkNumeric"), QStringLiteral("%2.2n"),
                     {{QStringLiteral("DisplayFormat.DecimalSeparator"), QStringLiteral(",")},
                      {QStringLiteral("DisplayFormat.ThousandSeparator"), QStringLiteral(".")}}},
                    {{QStringLiteral("V"), 1234.5}}),
              QStringLiteral("1.234,50"));
    // The same character for both: no grouping, the decimals stay readable.
    EXPECT_EQ(shown({QStringLiteral("[V]"), QStringLiteral("fkNumeric"), QStringLiteral("%2.2n"),
                     {{QStringLiteral("DisplayFormat.DecimalSeparator"), QStringLiteral(",")},
                      {QStringLiteral("DisplayFormat.ThousandSeparator"), QStringLiteral(",")}}},
                    {{QStringLiteral("V"), 1234567.5}}),
              QStringLiteral("1234567,50"));
    EXPECT_EQ(shown({QStringLiteral("Total: [V]"), QStringLiteral("fkNumeric"), QStringLiteral("%2.2n"),
                     {{QStringLiteral("HideZeros"), QStringLiteral("True")}}},
                    {{QStringLiteral("V"), 0}}),
              QStringLiteral("Total: "));
}
