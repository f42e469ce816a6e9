// The tool's installation settings beside the program.
#include "kw_ini.h"
#include "tool_settings.h"

#include "firebird_env.h"
#include "platform/registry_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace conexion;

TEST(ToolSettings, DefaultsAndWhatTheFileSets)
{
    const QString folder = testenv::scratchFolder();
    ToolSettings none = readToolSettings(folder);
    EXPECT_EQ(none.keyText, QStringLiteral("TOLVERAN2793"));
    EXPECT_EQ(none.registryFile, platform::RegistryStore::defaultLocation());

    QFile conf(folder + QStringLiteral("/Conexion.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[Conexion]\nClaveCifrado=OTRACLAVE123\nArchivoRegistro=datos/registro.json\n");
    conf.close();
    const ToolSettings set = readToolSettings(folder);
    EXPECT_EQ(set.keyText, QStringLiteral("OTRACLAVE123"));
    EXPECT_EQ(set.registryFile, folder + QStringLiteral("/datos/registro.json"));

    // A KwIni written with the installation's key is read with it, and only with it.
    ModuleValues v;
    v.moduleName = QStringLiteral("Etiquetas");
    v.scriptsTable = QStringLiteral("QDETIQ_METADATOS");
    v.registryKey = QStringLiteral("Etiquetas");
    writeKwIni(folder + QStringLiteral("/KwIni"), v, set.keyText);
    EXPECT_EQ(readKwIni(folder + QStringLiteral("/KwIni"), set.keyText).values.moduleName, QStringLiteral("Etiquetas"));
    EXPECT_NE(readKwIni(folder + QStringLiteral("/KwIni"), none.keyText).values.moduleName, QStringLiteral("Etiquetas"));
}
