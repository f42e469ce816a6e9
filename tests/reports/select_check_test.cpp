// The check that a template's SQL Server query only reads, and the SQL Server runner that
// applies it before it needs a connection.
#include "reports/error.h"
#include "reports/select_check.h"
#include "reports/sql_query_runner.h"

#include <gtest/gtest.h>

namespace {

TEST(SelectCheck, OnlyOneStatementThatReads)
{
    const struct {
        const char *sql;
        bool accepted;
    } cases[] = {
        {"SELECT CLAVE, NOMBRE FROM ARTICULOS WHERE ID = :ID", true},
        {"  select * from ventas;  ", true},
        {"-- las ventas\nSELECT * FROM V /* comentario */ ORDER BY 1", true},
        {"WITH T AS (SELECT 1 AS N) SELECT N FROM T", true},
        {"SELECT 'DELETE FROM T; DROP TABLE X' AS TEXTO, [UPDATE] FROM \"INSERT\"", true},
        {"SELECT A.[Fecha de alta] FROM [Clientes]]x] A", true},
        {"SELECT CASE WHEN A > 1 THEN 'S' ELSE 'N' END, IIF(B = 1, 2, 3) FROM T UNION SELECT 1, 2 FROM U", true},
        {"SELECT CHARSET, OFFSETS, UPDATED_AT FROM T", true},
        {"SELECT * FROM T /* un /* anidado */ comentario */", true},
        {"", false},
        {"   -- sólo un comentario", false},
        {"DELETE FROM VENTAS", false},
        {"UPDATE T SET A = 1", false},
        {"SELECT 1; DELETE FROM VENTAS", false},
        {"SELECT 1;;", false},
        {"SELECT 1 DELETE FROM VENTAS", false},
        {"SELECT * INTO COPIA FROM VENTAS", false},
        {"WITH T AS (SELECT 1 AS N) DELETE FROM V", false},
        {"EXEC sp_configure", false},
        {"sp_who", false},
        {"SELECT 1 EXECUTE xp_cmdshell 'dir'", false},
        {"SELECT * FROM OPENROWSET('SQLNCLI', 'x', 'SELECT 1')", false},
        {"SELECT 1 WAITFOR DELAY '00:01'", false},
        {"SELECT 1\nGO\nDROP TABLE T", false},
        {"SET NOCOUNT ON SELECT 1", false},
        {"DECLARE @X INT SELECT @X", false},
        {"SELECT 'sin cerrar FROM T", false},
        {"SELECT [sin cerrar FROM T", false},
        {"SELECT 1 /* sin cerrar", false},
        {"(SELECT 1)", false},
        {"TRUNCATE TABLE VENTAS", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(reports::isSingleSelect(QString::fromUtf8(c.sql)), c.accepted) << c.sql;
}

TEST(SelectCheck, TheSqlServerRunnerRefusesBeforeItLooksForItsConnection)
{
    reports::SqlQueryRunner runner(QStringLiteral("SIN_CONEXION"));
    auto reason = [&](const char *sql) {
        try {
            runner.run(QString::fromUtf8(sql), {});
        } catch (const reports::Error &e) {
            return e.text();
        }
        return QStringLiteral("<ran>");
    };
    EXPECT_EQ(reason("DELETE FROM VENTAS"),
              QStringLiteral("La consulta de SQL Server debe ser una sola instrucción SELECT que solo lea datos."));
    EXPECT_EQ(reason("SELECT * FROM VENTAS"), QStringLiteral("no hay conexión con SQL Server"));
}

} // namespace
