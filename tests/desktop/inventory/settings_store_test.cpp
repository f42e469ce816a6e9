#include "desktop/inventory/last_login.h"
#include "desktop/inventory/secret_protection.h"
#include "desktop/inventory/settings_store.h"

#include "desktop_test_support.h"
#include "firebird_env.h"
#include "scripted_messages.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace inventory;
using desktoptest::fileBytes;
using desktoptest::ScriptedMessagesScope;
using desktoptest::writeFile;

namespace {

const QString kConn = keys::ConnectionsWrite;   // "\Software\Ventrago\Conexiones\"
const QString kConnRead = keys::ConnectionsRead;

class SettingsStoreTest : public ::testing::Test {
protected:
    QString folder = testenv::scratchFolder();
    QString keyFolder = testenv::scratchFolder();
    SettingsStore store{folder, keyFolder};
    ScriptedMessagesScope scripted;

    QDomDocument document() const
    {
        QDomDocument doc;
        doc.setContent(fileBytes(store.filePath()));
        return doc;
    }
    QStringList connectionElements(int index) const
    {
        QStringList names;
        QDomElement c = document().documentElement().firstChildElement(u"Conexiones"_qs)
                            .elementsByTagName(u"Conexion"_qs).at(index).toElement();
        for (QDomElement e = c.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            names << e.tagName() + u'=' + e.text();
        return names;
    }
};

TEST_F(SettingsStoreTest, MissingFileGivesDefaultsAndStaysMissing)
{
    struct Case {
        QString key;
        QString name;
        QString expected;
    };
    const Case cases[] = {
        {kConnRead + u"Demo"_qs, u"Tipo de acceso"_qs, u"0"_qs},
        {kConnRead + u"Demo"_qs, u"Protocolo"_qs, u"0"_qs},
        {kConnRead + u"Demo"_qs, u"Directorio de datos"_qs, QString()},
        {kConnRead + u"Demo"_qs, u"Nombre del servidor"_qs, QString()},
        {keys::ProgramRead, u"ALMACEN_ID"_qs, QString()},
        {keys::ProgramRead, u"PASSWD"_qs, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(store.ReadSetting(c.key, c.name), c.expected);
    }
    EXPECT_FALSE(QFile::exists(store.filePath()));
    EXPECT_TRUE(scripted.messages().shown.empty());
}

TEST_F(SettingsStoreTest, ConnectionValuesBuildOneEntryInWriteOrder)
{
    ASSERT_TRUE(store.WriteSetting(kConn + u"Oficina"_qs, u"/datos/ventrago/"_qs, u"Directorio de datos"_qs));
    EXPECT_EQ(connectionElements(0), (QStringList{u"Nombre=Oficina"_qs, u"CarpetaDatos=/datos/ventrago/"_qs}));
    ASSERT_TRUE(store.WriteSetting(kConn + u"Oficina"_qs, u"servidor1"_qs, u"  NOMBRE DEL SERVIDOR "_qs));
    ASSERT_TRUE(store.WriteSetting(kConn + u"Oficina"_qs, 0, u"Tipo de acceso"_qs));
    ASSERT_TRUE(store.WriteSetting(kConn + u"Oficina"_qs, u"servidor2"_qs, u"Nombre del servidor"_qs));
    EXPECT_EQ(connectionElements(0),
              (QStringList{u"Nombre=Oficina"_qs, u"CarpetaDatos=/datos/ventrago/"_qs,
                           u"Servidor=servidor2"_qs, u"Tipo=0"_qs}));

    EXPECT_EQ(store.ReadSetting(kConnRead + u"Oficina"_qs, u"Directorio de datos"_qs), u"/datos/ventrago/");
    EXPECT_EQ(store.ReadSetting(kConnRead + u"oficina"_qs, u"Nombre del servidor"_qs), u"servidor2");
    EXPECT_EQ(store.ReadSetting(kConnRead + u"Oficina"_qs, u"Tipo de acceso"_qs), u"0");
    // An existing file without the value or the connection gives empty text.
    EXPECT_EQ(store.ReadSetting(kConnRead + u"Oficina"_qs, u"Protocolo"_qs), QString());
    EXPECT_EQ(store.ReadSetting(kConnRead + u"Otra"_qs, u"Tipo de acceso"_qs), QString());
    EXPECT_EQ(store.LoadConnectionList(), QStringList{u"Oficina"_qs});
}

TEST_F(SettingsStoreTest, NamesDifferingInCaseAreTwoEntriesAndTheLaterWinsOnRead)
{
    ASSERT_TRUE(store.WriteSetting(kConn + u"Demo"_qs, u"/uno/"_qs, u"Directorio de datos"_qs));
    ASSERT_TRUE(store.WriteSetting(kConn + u"DEMO"_qs, u"/dos/"_qs, u"Directorio de datos"_qs));
    EXPECT_EQ(store.LoadConnectionList(), (QStringList{u"Demo"_qs, u"DEMO"_qs}));
    EXPECT_EQ(store.ReadSetting(kConnRead + u"Demo"_qs, u"Directorio de datos"_qs), u"/dos/");
    EXPECT_EQ(store.ReadSetting(kConnRead + u"demo"_qs, u"Directorio de datos"_qs), u"/dos/");

    // A write updates only the entry of that exact name.
    ASSERT_TRUE(store.WriteSetting(kConn + u"Demo"_qs, u"/tres/"_qs, u"Directorio de datos"_qs));
    EXPECT_EQ(connectionElements(0).last(), u"CarpetaDatos=/tres/");
    EXPECT_EQ(connectionElements(1).last(), u"CarpetaDatos=/dos/");

    // Deleting removes every entry of the name, any case.
    ASSERT_TRUE(store.DeleteSettingKey(kConn + u"demo"_qs));
    EXPECT_TRUE(store.LoadConnectionList().isEmpty());
    EXPECT_EQ(scripted.texts(), QStringList{u"No existen Conexiones!"_qs});
}

TEST_F(SettingsStoreTest, ValueNamesMapOntoConnectionElements)
{
    struct Case {
        QString name;
        QString element;
    };
    const Case cases[] = {
        {u"Tipo de acceso"_qs, u"Tipo"_qs},
        {u"Tipo de Acceso"_qs, u"Tipo"_qs},
        {u"Directorio de Datos"_qs, u"CarpetaDatos"_qs},
        {u" Nombre del servidor  "_qs, u"Servidor"_qs},
        {u"NOMBRE DEL SERVIDOR"_qs, u"Servidor"_qs},
        {u"Protocolo"_qs, u"Protocolo"_qs},
        {u" ALMACEN_ID "_qs, u" ALMACEN_ID "_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SettingsStore::MapSettingName(c.name), c.element) << c.name.toStdString();
}

TEST_F(SettingsStoreTest, ParametersAreKeptAsText)
{
    ASSERT_TRUE(store.WriteSetting(keys::ProgramWrite, 12, u"ALMACEN_ID"_qs));
    ASSERT_TRUE(store.WriteSetting(keys::ProgramWrite, u"/home/inventario/pocket"_qs, u"RUTA"_qs));
    ASSERT_TRUE(store.WriteSetting(keys::ProgramWrite, u"0042"_qs, u"USUARIO"_qs));

    const QDomElement p = document().documentElement().firstChildElement(u"Parametros"_qs)
                              .firstChildElement(u"Parametro"_qs);
    EXPECT_EQ(p.firstChildElement(u"Ruta"_qs).text(), u"\\Software\\Brindlex\\ARVELO\\");
    EXPECT_EQ(p.firstChildElement(u"Nombre"_qs).text(), u"ALMACEN_ID");
    EXPECT_EQ(p.firstChildElement(u"Valor"_qs).text(), u"12");

    EXPECT_EQ(store.ReadSetting(keys::ProgramRead, u"almacen_id"_qs), u"12");
    EXPECT_EQ(settingAsInt(store.ReadSetting(keys::ProgramRead, u"ALMACEN_ID"_qs)), 12);
    EXPECT_EQ(store.ReadSetting(keys::ProgramRead, u"RUTA"_qs), u"/home/inventario/pocket");
    EXPECT_EQ(store.ReadSetting(keys::ProgramRead, u"USUARIO"_qs), u"0042");
    // Readers pass the path with its final separator; without it nothing matches.
    EXPECT_EQ(store.ReadSetting(keys::ProgramWrite, u"ALMACEN_ID"_qs), QString());

    ASSERT_TRUE(store.WriteSetting(keys::ProgramWrite, 7, u"ALMACEN_ID"_qs));
    EXPECT_EQ(store.ReadSetting(keys::ProgramRead, u"ALMACEN_ID"_qs), u"7");
    EXPECT_TRUE(fileBytes(store.filePath()).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    EXPECT_EQ(document().elementsByTagName(u"Parametro"_qs).count(), 3);
}

TEST_F(SettingsStoreTest, SettingsAsWholeNumbers)
{
    struct Case {
        QString text;
        std::optional<int> value;
    };
    const Case cases[] = {{u"12"_qs, 12},           {u"-3"_qs, -3},          {u"007"_qs, 7},
                          {QString(), std::nullopt}, {u"12a"_qs, std::nullopt}, {u"1.5"_qs, std::nullopt},
                          {u"0x10"_qs, std::nullopt}, {u"99999999999"_qs, std::nullopt}};
    for (const Case &c : cases)
        EXPECT_EQ(settingAsInt(c.text), c.value) << c.text.toStdString();
}

TEST_F(SettingsStoreTest, ThePasswordIsStoredProtected)
{
    ASSERT_TRUE(store.WriteSetting(keys::ProgramWrite, u"007"_qs, u"PASSWD"_qs));
    const QByteArray bytes = fileBytes(store.filePath());
    EXPECT_FALSE(bytes.contains(">007<")) << bytes.constData();
    EXPECT_EQ(store.ReadSetting(keys::ProgramRead, u"PASSWD"_qs), u"007");

    // Another user's key does not open it.
    SettingsStore otherUser(folder, testenv::scratchFolder());
    EXPECT_EQ(otherUser.ReadSetting(keys::ProgramRead, u"PASSWD"_qs), QString());

    // A password in the clear, as older files hold it, is read unchanged.
    writeFile(store.filePath(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DatosAplicacion><Parametros><Parametro>"
              "<Ruta>\\Software\\Brindlex\\ARVELO\\</Ruta><Nombre>PASSWD</Nombre><Valor>masterkey</Valor>"
              "</Parametro></Parametros></DatosAplicacion>\n");
    EXPECT_EQ(store.ReadSetting(keys::ProgramRead, u"PASSWD"_qs), u"masterkey");
}

TEST_F(SettingsStoreTest, TheLastEntryFoundWins)
{
    writeFile(store.filePath(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DatosAplicacion>"
              "<Parametros><Parametro><Ruta>\\SOFTWARE\\Brindlex\\ARVELO\\</Ruta><Nombre>PORT</Nombre>"
              "<Valor>COM1</Valor></Parametro></Parametros>"
              "<Conexiones><Conexion><Nombre>A</Nombre><Tipo>1</Tipo></Conexion></Conexiones>"
              "<Parametros><Parametro><Ruta>\\software\\brindlex\\arvelo\\</Ruta><Nombre>port</Nombre>"
              "<Valor>COM3</Valor></Parametro></Parametros>"
              "<Conexiones><Conexion><Tipo>0</Tipo><Nombre>a</Nombre></Conexion>"
              "<Conexion><Nombre>B</Nombre></Conexion></Conexiones>"
              "</DatosAplicacion>\n");
    EXPECT_EQ(store.ReadSetting(keys::ProgramRead, u"PORT"_qs), u"COM3");
    EXPECT_EQ(store.ReadSetting(kConnRead + u"A"_qs, u"Tipo de acceso"_qs), u"0");
    EXPECT_EQ(store.LoadConnectionList(), (QStringList{u"A"_qs, u"a"_qs, u"B"_qs}));

    // Writes go to every matching entry, or to the first group.
    ASSERT_TRUE(store.WriteSetting(keys::ProgramWrite, u"COM5"_qs, u"PORT"_qs));
    ASSERT_TRUE(store.WriteSetting(keys::ProgramWrite, u"9600"_qs, u"SPEED"_qs));
    const QDomNodeList groups = document().documentElement().elementsByTagName(u"Parametros"_qs);
    ASSERT_EQ(groups.count(), 2);
    EXPECT_EQ(groups.at(0).toElement().elementsByTagName(u"Parametro"_qs).count(), 2);
    EXPECT_EQ(store.ReadSetting(keys::ProgramRead, u"PORT"_qs), u"COM5");
    EXPECT_EQ(store.ReadSetting(keys::ProgramRead, u"SPEED"_qs), u"9600");
}

TEST_F(SettingsStoreTest, AFailedWriteLeavesTheFileAsItWas)
{
    ASSERT_TRUE(store.WriteSetting(keys::ProgramWrite, 3, u"ALMACEN_ID"_qs));
    const QByteArray before = fileBytes(store.filePath());

    // A value the file cannot carry.
    EXPECT_FALSE(store.WriteSetting(keys::ProgramWrite, u"a\x01z"_qs, u"RUTA"_qs));
    EXPECT_EQ(fileBytes(store.filePath()), before);

    // The disk refusing the bytes: a file size limit below what the new file needs.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = rlim_t(before.size() + 64);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = store.WriteSetting(keys::ProgramWrite, QString(4000, u'x'), u"RUTA"_qs);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(written);
    EXPECT_EQ(fileBytes(store.filePath()), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{SettingsStore::FileName});

    // A damaged file is not overwritten.
    writeFile(store.filePath(), "<DatosAplicacion><Conexiones>");
    const QByteArray damaged = fileBytes(store.filePath());
    EXPECT_FALSE(store.WriteSetting(kConn + u"X"_qs, 1, u"Tipo de acceso"_qs));
    EXPECT_EQ(fileBytes(store.filePath()), damaged);
    EXPECT_EQ(store.ReadSetting(kConnRead + u"X"_qs, u"Tipo de acceso"_qs), u"0");

    ASSERT_EQ(scripted.messages().shown.size(), 3u);
    for (const ui::Message &m : scripted.messages().shown) {
        EXPECT_TRUE(m.text.startsWith(u"Error:")) << m.text.toStdString();
        EXPECT_EQ(m.kind, ui::MessageKind::Information);
    }
}

TEST_F(SettingsStoreTest, TheFileGoesToItsFolderWhateverTheCurrentFolder)
{
    const QString elsewhere = testenv::scratchFolder();
    const QString previous = QDir::currentPath();
    QDir::setCurrent(elsewhere);
    const bool ok = store.WriteSetting(keys::ProgramWrite, 5, u"ALMACEN_ID"_qs);
    QDir::setCurrent(previous);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(QFile::exists(folder + u"/Arvelo_Params.xml"_qs));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

TEST_F(SettingsStoreTest, ANewFileHoldsTheDeclarationAndAnEmptyRoot)
{
    ASSERT_TRUE(store.CreateSettingsFile());
    const QString text = QString::fromUtf8(fileBytes(store.filePath()));
    EXPECT_TRUE(text.startsWith(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text.toStdString();
    const QDomElement root = document().documentElement();
    EXPECT_EQ(root.tagName(), u"DatosAplicacion");
    EXPECT_FALSE(root.hasChildNodes());
}

TEST_F(SettingsStoreTest, TextOutsideAsciiSurvives)
{
    ASSERT_TRUE(store.WriteSetting(kConn + u"Almacén Ñandú"_qs, u"/datos/año/"_qs, u"Directorio de datos"_qs));
    EXPECT_EQ(store.LoadConnectionList(), QStringList{u"Almacén Ñandú"_qs});
    EXPECT_EQ(store.ReadSetting(kConnRead + u"Almacén Ñandú"_qs, u"Directorio de datos"_qs), u"/datos/año/");
}

TEST(LastLoginFileTest, DefaultsRoundTripAndLayout)
{
    const QString folder = testenv::scratchFolder();
    LastLoginFile file(folder);
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(file.read().user, u"SYSDBA");
    EXPECT_EQ(file.read().connection, 0);

    ASSERT_TRUE(file.SaveLastLogin({u"Almacenista"_qs, 2}));
    EXPECT_EQ(fileBytes(file.filePath()), QByteArray("[CONEXION]\r\nUSUARIO=Almacenista\r\nCONEXION=2\r\n"));
    EXPECT_EQ(file.read().user, u"Almacenista");
    EXPECT_EQ(file.read().connection, 2);

    writeFile(file.filePath(), "[OTRA]\r\nUSUARIO=X\r\n[conexion]\r\nconexion=-1\r\n");
    EXPECT_EQ(file.read().user, u"SYSDBA");
    EXPECT_EQ(file.read().connection, -1);
}

} // namespace
