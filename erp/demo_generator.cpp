#include "erp/demo_generator.h"

#include "db/error.h"
#include "db/row.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "erp/erp_schema.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <random>
#include <tuple>
#include <unordered_map>

namespace erp {
namespace {

using db::Decimal;

// ---------------------------------------------------------------- fixed catalogues

struct LineDefinition {
    const char *group;
    const char *name;
    const char *abbrev;             // key prefix, ASCII
    std::array<const char *, 3> nouns;
    const char *unit;
};

// 8 groups, 29 lines; the article names are built from these nouns.
const std::array<LineDefinition, 29> kLines{{
    {"Ferretería", "Tornillería", "TOR", {"Tornillo", "Pija", "Taquete"}, "PZA"},
    {"Ferretería", "Clavos y grapas", "CLA", {"Clavo", "Grapa", "Remache"}, "KG"},
    {"Ferretería", "Cerraduras", "CER", {"Chapa", "Candado", "Cerrojo"}, "PZA"},
    {"Ferretería", "Bisagras", "BIS", {"Bisagra", "Jaladera", "Pasador"}, "PZA"},
    {"Eléctrico", "Cables", "CAB", {"Cable", "Extensión", "Cordón"}, "MT"},
    {"Eléctrico", "Apagadores y contactos", "APA", {"Apagador", "Contacto", "Placa"}, "PZA"},
    {"Eléctrico", "Iluminación", "ILU", {"Lámpara", "Reflector", "Plafón"}, "PZA"},
    {"Eléctrico", "Focos", "FOC", {"Foco", "Tubo LED", "Balastro"}, "PZA"},
    {"Plomería", "Tubería", "TUB", {"Tubo", "Manguera", "Cople"}, "MT"},
    {"Plomería", "Conexiones", "CON", {"Codo", "Tee", "Reducción"}, "PZA"},
    {"Plomería", "Llaves y válvulas", "LLA", {"Llave de paso", "Válvula", "Flotador"}, "PZA"},
    {"Plomería", "Grifería", "GRI", {"Mezcladora", "Regadera", "Llave de lavabo"}, "PZA"},
    {"Pinturas", "Vinílicas", "VIN", {"Pintura vinílica", "Sellador", "Impermeabilizante"}, "LT"},
    {"Pinturas", "Esmaltes", "ESM", {"Esmalte", "Barniz", "Laca"}, "LT"},
    {"Pinturas", "Brochas y rodillos", "BRO", {"Brocha", "Rodillo", "Charola"}, "PZA"},
    {"Pinturas", "Solventes", "SOL", {"Thinner", "Aguarrás", "Removedor"}, "LT"},
    {"Herramientas", "Herramienta manual", "HMA", {"Martillo", "Desarmador", "Pinza"}, "PZA"},
    {"Herramientas", "Herramienta eléctrica", "HEL", {"Taladro", "Esmeriladora", "Caladora"}, "PZA"},
    {"Herramientas", "Medición", "MED", {"Flexómetro", "Nivel", "Escuadra"}, "PZA"},
    {"Herramientas", "Corte", "COR", {"Segueta", "Disco de corte", "Cúter"}, "PZA"},
    {"Jardinería", "Riego", "RIE", {"Aspersor", "Pistola de riego", "Conector rápido"}, "PZA"},
    {"Jardinería", "Fertilizantes", "FER", {"Fertilizante", "Abono", "Tierra preparada"}, "KG"},
    {"Jardinería", "Macetas", "MAC", {"Maceta", "Jardinera", "Plato para maceta"}, "PZA"},
    {"Limpieza", "Detergentes", "DET", {"Detergente", "Cloro", "Desengrasante"}, "LT"},
    {"Limpieza", "Escobas y trapeadores", "ESC", {"Escoba", "Trapeador", "Recogedor"}, "PZA"},
    {"Automotriz", "Aceites", "ACE", {"Aceite de motor", "Aceite de transmisión", "Grasa"}, "LT"},
    {"Automotriz", "Aditivos", "ADI", {"Anticongelante", "Limpiador de inyectores", "Líquido de frenos"}, "LT"},
    {"Automotriz", "Accesorios", "ACC", {"Tapete", "Limpiaparabrisas", "Cubreasientos"}, "PZA"},
    {"Ferretería", "Cadenas y cables de acero", "CAD", {"Cadena", "Cable de acero", "Gancho"}, "MT"},
}};

const std::array<const char *, 16> kAttributes{
    "galvanizado", "de acero", "de latón", "reforzado", "económico", "profesional",
    "industrial", "cromado", "negro", "blanco", "mate", "brillante", "de uso rudo",
    "ecológico", "para exterior", "para interior"};
const std::array<const char *, 18> kSizes{
    "1/4\"", "3/8\"", "1/2\"", "3/4\"", "1\"", "2\"", "10 mm", "20 mm", "1 m",
    "5 m", "1 L", "4 L", "19 L", "250 g", "1 kg", "chico", "mediano", "grande"};
// Brand names with the characters the ERP's text carries: accents, ñ, an apostrophe and a
// typographic apostrophe (Windows-1252 0x92).
const std::array<const char *, 16> kBrands{
    "Ferrotek", "Acerval", "Pinturama", "Hidrolux", "Volta", "Maxiclean", "Jardín Real",
    "Autoplus", "Herramax", "Brillo", "O'Hara", "D\u2019Angelo", "Peñasco", "Tlacuache",
    "Cóndor", "Águila"};
const std::array<const char *, 8> kBranchNames{
    "Sucursal Norte", "Sucursal Sur", "Sucursal Centro", "Sucursal Oriente",
    "Sucursal Poniente", "Sucursal Aeropuerto", "Sucursal Puerto", "Sucursal Bajío"};
const std::array<const char *, 12> kCustomers{
    "Ferretería La Esperanza", "Construcciones del Valle", "Materiales Peñuelas",
    "Plomería y Gas Núñez", "Pinturas Martínez", "Eléctrica Rosales", "Jardines O'Neill",
    "Constructora Álamo", "Distribuidora Ibarra", "Mantenimiento Integral", "Taller Hernández",
    "Acabados Güemes"};

constexpr int kIdChunk = 4096;

// Ids handed out by one of the ERP's sequences, reserved in blocks.
class IdSource {
public:
    IdSource(const db::Transaction &tx, const char *sequence) : m_tx(tx), m_sequence(sequence) {}
    int next()
    {
        if (m_next >= m_end) {
            const db::Row r = m_tx.queryOne(QStringLiteral("SELECT GEN_ID(%1, %2) AS L FROM RDB$DATABASE")
                                                .arg(QString::fromLatin1(m_sequence))
                                                .arg(kIdChunk));
            m_end = r["L"].toInt64() + 1;
            m_next = m_end - kIdChunk;
        }
        return int(m_next++);
    }

private:
    db::Transaction m_tx;
    const char *m_sequence;
    std::int64_t m_next = 0;
    std::int64_t m_end = 0;
};

QString qs(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QString digits(std::int64_t v, int width)
{
    return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
}

QString ean13(std::int64_t number)
{
    QString body = QStringLiteral("750") + digits(number % 1000000000, 9);
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (body[i].unicode() - u'0') * (i % 2 ? 3 : 1);
    return body + QChar(u'0' + (10 - sum % 10) % 10);
}

struct Warehouse {
    int id = 0;
    int branchId = 0;
    int branchIndex = 0;
};

struct Article {
    int id = 0;
    int line = 0;               // index into kLines
    QString mainKey;
    char tracking = 'N';        // 'N', 'S', 'L'
    bool storable = true;
    bool active = true;
    Decimal cost;               // 6 decimals
    std::vector<int> homes;     // warehouse indices where it is kept
};

class Filler {
public:
    Filler(const DemoOptions &o, const db::Transaction &tx)
        : m_o(o), m_tx(tx), m_rng(o.seed), m_catalogIds(tx, "ID_CATALOGOS"), m_docIds(tx, "ID_DOCTOS")
    {
        m_now = o.now.isValid() ? o.now : QDateTime::currentDateTime();
        m_now = m_now.addMSecs(-m_now.time().msec());
    }

    DemoSummary run()
    {
        prepareStatements();
        makeLinesAndGroups();
        makeBranchesAndWarehouses();
        makeCustomers();
        makeArticles();
        makeStock();
        makeSales();
        makeLabelsModule();
        makeVerificationDesk();
        makeFolios();
        makeUsers();
        makePictures();
        makeModuleRows();
        return m_s;
    }

private:
    // ------------------------------------------------------------ helpers

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_rng); }
    bool chance(double p) { return real(0, 1) < p; }

    db::Statement prep(const char *sql) { return m_tx.prepare(QString::fromUtf8(sql)); }

    void exec(db::Statement &st)
    {
        st.execute();
        ++m_s.rows;
    }

    // A money amount with 6 decimals from a double.
    static Decimal money6(double v) { return Decimal::fromDouble(v, 6); }

    void prepareStatements()
    {
        m_insArticle = prep("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ESTATUS, UNIDAD_VENTA, "
                            "UNIDAD_COMPRA, CONTENIDO_UNIDAD_COMPRA, ES_ALMACENABLE, ES_JUEGO, "
                            "SEGUIMIENTO, LINEA_ARTICULO_ID, COSTO_ULTIMA_COMPRA, FECHA_HORA_CREACION) "
                            "VALUES (:ID, :NOMBRE, :ESTATUS, :UV, :UC, :CONT, :ALM, 'N', :SEG, :LINEA, "
                            ":COSTO, :CREACION)");
        m_insKey = prep("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, "
                        "ROL_CLAVE_ART_ID, CONTENIDO_EMPAQUE) VALUES (:ID, :CLAVE, :ART, :ROL, :EMPAQUE)");
        m_insLibre = prep("INSERT INTO LIBRES_ARTICULOS (ARTICULO_ID, ABC, PIEZAS_CAJA, PIEZAS_PAQUETE, MARCA) "
                          "VALUES (:ART, :ABC, :CAJA, :PAQUETE, :MARCA)");
        m_insTax = prep("INSERT INTO IMPUESTOS_ARTICULOS (IMPUESTO_ART_ID, ARTICULO_ID, IMPUESTO_ID) "
                        "VALUES (:ID, :ART, :IMP)");
        m_insPrice = prep("INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, "
                          "PRECIO, MONEDA_ID, MARGEN, FECHA_HORA_ULT_MODIF) "
                          "VALUES (:ID, :ART, :LISTA, :PRECIO, 1, :MARGEN, :FECHA)");
        m_insLevel = prep("INSERT INTO NIVELES_ARTICULOS (NIVEL_ART_ID, ARTICULO_ID, ALMACEN_ID, LOCALIZACION, "
                          "INVENTARIO_MAXIMO, PUNTO_REORDEN, INVENTARIO_MINIMO) "
                          "VALUES (:ID, :ART, :ALM, :LOC, :MAX, :REORDEN, :MIN)");
        m_insDoc = prep("INSERT INTO DOCTOS_IN (DOCTO_IN_ID, CONCEPTO_IN_ID, FOLIO, FECHA, ALMACEN_ID, "
                        "ALMACEN_DESTINO_ID, SUCURSAL_ID, NATURALEZA_CONCEPTO, DESCRIPCION, CANCELADO, "
                        "APLICADO, USUARIO_CREADOR, FECHA_HORA_CREACION, USUARIO_ULT_MODIF, "
                        "FECHA_HORA_ULT_MODIF) VALUES (:ID, :CONCEPTO, :FOLIO, :FECHA, :ALM, :DESTINO, "
                        ":SUC, :NAT, :DESCR, :CANC, 'S', 'SYSDBA', :CREACION, 'SYSDBA', :MODIF)");
        m_insDocLine = prep("INSERT INTO DOCTOS_IN_DET (DOCTO_IN_DET_ID, DOCTO_IN_ID, CLAVE_ARTICULO, "
                            "ARTICULO_ID, TIPO_MOVTO, UNIDADES, COSTO_UNITARIO, COSTO_TOTAL) "
                            "VALUES (:ID, :DOCTO, :CLAVE, :ART, :TIPO, :UNIDADES, :COSTO, :TOTAL)");
        m_insDiscrete = prep("INSERT INTO ARTICULOS_DISCRETOS (ART_DISCRETO_ID, CLAVE, ARTICULO_ID, TIPO, FECHA) "
                             "VALUES (:ID, :CLAVE, :ART, :TIPO, :FECHA)");
        m_insBreakdown = prep("INSERT INTO DESGLOSE_EN_DISCRETOS (DESGL_DISCRETO_ID, DOCTO_IN_DET_ID, "
                              "ART_DISCRETO_ID, UNIDADES) VALUES (:ID, :DET, :DISC, :UNIDADES)");
    }

    int newCatalog(const char *sql, const db::Params &params)
    {
        const int id = m_catalogIds.next();
        db::Params p = params;
        p.emplace_back(QStringLiteral("ID"), id);
        m_tx.execute(QString::fromUtf8(sql), p);
        ++m_s.rows;
        return id;
    }

    // ------------------------------------------------------------ catalogues

    void makeLinesAndGroups()
    {
        const int lineCount = std::clamp(m_o.articles / 10, 3, int(kLines.size()));
        std::unordered_map<std::string, int> groups;
        for (int i = 0; i < lineCount; ++i) {
            const LineDefinition &def = kLines[size_t(i)];
            auto it = groups.find(def.group);
            if (it == groups.end()) {
                const int g = newCatalog("INSERT INTO GRUPOS_LINEAS (GRUPO_LINEA_ID, NOMBRE) VALUES (:ID, :N)",
                                         {{QStringLiteral("N"), qs(def.group)}});
                it = groups.emplace(def.group, g).first;
                ++m_s.groups;
            }
            const int id = newCatalog(
                "INSERT INTO LINEAS_ARTICULOS (LINEA_ARTICULO_ID, NOMBRE, GRUPO_LINEA_ID) VALUES (:ID, :N, :G)",
                {{QStringLiteral("N"), qs(def.name)}, {QStringLiteral("G"), it->second}});
            m_lineIds.push_back(id);
        }
        m_s.lines = lineCount;
    }

    void addToCatalog(int catalogId, int elementId)
    {
        newCatalog("INSERT INTO SUCURSALES_CATALOGOS_DET (SUCURSAL_CATALOGO_DET_ID, SUCURSAL_CATALOGO_ID, "
                   "ELEMENTO_ID) VALUES (:ID, :C, :E)",
                   {{QStringLiteral("C"), catalogId}, {QStringLiteral("E"), elementId}});
    }

    void makeWarehouses(int branchId, int branchIndex, int catalogId, const QString &suffix)
    {
        static const std::array<const char *, 4> kinds{"Almacén", "Bodega", "Patio", "Piso de venta"};
        const int count = std::max(1, m_o.warehousesPerBranch);
        for (int i = 0; i < count; ++i) {
            QString name = qs(kinds[size_t(i % int(kinds.size()))]) + u' ' + suffix;
            if (i >= int(kinds.size()))
                name += QStringLiteral(" %1").arg(i / int(kinds.size()) + 1);
            const int id = newCatalog("INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE, NOMBRE_ABREV, OCULTO, ES_PREDET) "
                                      "VALUES (:ID, :N, :A, 'N', :P)",
                                      {{QStringLiteral("N"), name},
                                       {QStringLiteral("A"), name.left(3).toUpper() + QString::number(i + 1)},
                                       {QStringLiteral("P"), branchIndex == 0 && i == 0 ? "S" : "N"}});
            addToCatalog(catalogId, id);
            m_warehouses.push_back({id, branchId, branchIndex});
            m_s.warehouseIds.append(id);
        }
    }

    void makeBranchesAndWarehouses()
    {
        m_s.branchIds.append(kHeadOfficeBranchId);
        m_branchSeries.append(QStringLiteral("@"));
        makeWarehouses(kHeadOfficeBranchId, 0, kHeadOfficeWarehouseCatalogId, QStringLiteral("general"));
        for (int b = 0; b < m_o.branches; ++b) {
            QString name = qs(kBranchNames[size_t(b % int(kBranchNames.size()))]);
            if (b >= int(kBranchNames.size()))
                name += QStringLiteral(" %1").arg(b / int(kBranchNames.size()) + 1);
            // The third branch and every fifth after it is inactive, as closed branches are.
            const bool active = !(b == 2 || (b > 2 && b % 5 == 2));
            const int branchId = newCatalog(
                "INSERT INTO SUCURSALES (SUCURSAL_ID, NOMBRE, TIPO_ELEMENTO, ES_MATRIZ, ACTIVA, ID_INTERNO) "
                "VALUES (:ID, :N, 'S', FALSE, :A, :I)",
                {{QStringLiteral("N"), name}, {QStringLiteral("A"), active},
                 {QStringLiteral("I"), QStringLiteral("S%1").arg(b + 1)}});
            const int warehouseCatalog = newCatalog(
                "INSERT INTO SUCURSALES_CATALOGOS (SUCURSAL_CATALOGO_ID, SUCURSAL_ID, NOM_TABLA, TIPO_SEL_ELEMS) "
                "VALUES (:ID, :S, 'ALMACENES', 'S')",
                {{QStringLiteral("S"), branchId}});
            // Price lists: the first branch sees all of them, the others the two ERP lists.
            const int priceCatalog = newCatalog(
                "INSERT INTO SUCURSALES_CATALOGOS (SUCURSAL_CATALOGO_ID, SUCURSAL_ID, NOM_TABLA, TIPO_SEL_ELEMS) "
                "VALUES (:ID, :S, 'PRECIOS_EMPRESA', :T)",
                {{QStringLiteral("S"), branchId}, {QStringLiteral("T"), b == 0 ? "T" : "S"}});
            if (b != 0) {
                addToCatalog(priceCatalog, kListPriceList);
                addToCatalog(priceCatalog, kMinimumPriceList);
            }
            m_s.branchIds.append(branchId);
            m_branchSeries.append(QStringLiteral("S%1").arg(b + 1));
            makeWarehouses(branchId, b + 1, warehouseCatalog, name.mid(name.indexOf(u' ') + 1));
        }
        m_wholesaleList = newCatalog("INSERT INTO PRECIOS_EMPRESA (PRECIO_EMPRESA_ID, NOMBRE) VALUES (:ID, 'Mayoreo')", {});
    }

    void makeCustomers()
    {
        for (const char *name : kCustomers)
            m_customerIds.push_back(
                newCatalog("INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE) VALUES (:ID, :N)", {{QStringLiteral("N"), qs(name)}}));
        for (const char *name : {"Ruta Centro", "Ruta Norte", "Paquetería"})
            m_routeIds.push_back(newCatalog("INSERT INTO VIAS_EMBARQUE (VIA_EMBARQUE_ID, NOMBRE) VALUES (:ID, :N)",
                                            {{QStringLiteral("N"), qs(name)}}));
        // Discount policies: a general one on every article, a better one for one customer.
        newCatalog("INSERT INTO POLITICAS_DSCTOS (POLITICA_DSCTO_ID, NOMBRE, DESCUENTO, FECHA_INI, FECHA_FIN) "
                   "VALUES (:ID, 'Promoción de temporada', 3, :I, :F)",
                   {{QStringLiteral("I"), m_now.date().addDays(-30)}, {QStringLiteral("F"), m_now.date().addDays(30)}});
        newCatalog("INSERT INTO POLITICAS_DSCTOS (POLITICA_DSCTO_ID, NOMBRE, CLIENTE_ID, DESCUENTO) "
                   "VALUES (:ID, 'Cliente preferente', :C, 8)",
                   {{QStringLiteral("C"), m_customerIds.front()}});
    }

    // ------------------------------------------------------------ articles

    QString articleName(int line, int ordinal)
    {
        const LineDefinition &def = kLines[size_t(line)];
        constexpr int combos = 3 * int(kAttributes.size()) * int(kSizes.size()) * int(kBrands.size());
        // 7919 is prime to `combos`, so the ordinals of one line give distinct combinations.
        const int c = int(((std::int64_t(ordinal) + 977 * line) * 7919) % combos);
        int rest = c;
        const int noun = rest % 3;
        rest /= 3;
        const int attr = rest % int(kAttributes.size());
        rest /= int(kAttributes.size());
        const int size = rest % int(kSizes.size());
        rest /= int(kSizes.size());
        const int brand = rest % int(kBrands.size());
        QString name = qs(def.nouns[size_t(noun)]) + u' ' + qs(kAttributes[size_t(attr)]) + u' ' +
                       qs(kSizes[size_t(size)]) + u' ' + qs(kBrands[size_t(brand)]);
        if (ordinal + 977 * line >= combos)
            name += QStringLiteral(" (%1)").arg((ordinal + 977 * line) / combos + 1);
        return name;
    }

    void addKey(const Article &a, const QString &key, int role, db::Value packContent)
    {
        m_insKey.set(QStringLiteral("ID"), m_catalogIds.next());
        m_insKey.set(QStringLiteral("CLAVE"), key);
        m_insKey.set(QStringLiteral("ART"), a.id);
        m_insKey.set(QStringLiteral("ROL"), role);
        m_insKey.set(QStringLiteral("EMPAQUE"), packContent);
        exec(m_insKey);
        ++m_s.keys;
    }

    void addPrice(const Article &a, int list, double price, double margin)
    {
        m_insPrice.set(QStringLiteral("ID"), m_catalogIds.next());
        m_insPrice.set(QStringLiteral("ART"), a.id);
        m_insPrice.set(QStringLiteral("LISTA"), list);
        m_insPrice.set(QStringLiteral("PRECIO"), money6(price));
        m_insPrice.set(QStringLiteral("MARGEN"), money6(margin));
        m_insPrice.set(QStringLiteral("FECHA"), m_now.addDays(-m_o.days - 1));
        exec(m_insPrice);
        ++m_s.prices;
    }

    void makeArticles()
    {
        const int lineCount = int(m_lineIds.size());
        std::vector<int> perLine(size_t(lineCount), 0);
        const int warehouseCount = int(m_warehouses.size());
        m_articles.reserve(size_t(m_o.articles));
        for (int i = 0; i < m_o.articles; ++i) {
            Article a;
            a.id = m_catalogIds.next();
            a.line = i < lineCount ? i : uniform(0, lineCount - 1);
            const LineDefinition &def = kLines[size_t(a.line)];
            const QString name = articleName(a.line, perLine[size_t(a.line)]++);
            a.active = !chance(0.02);
            a.storable = !chance(0.02);
            const double t = real(0, 1);
            a.tracking = !a.storable ? 'N' : t < 0.03 ? 'S' : t < 0.08 ? 'L' : 'N';
            const double cost = std::exp(real(std::log(4.0), std::log(2500.0)));
            a.cost = money6(cost);
            a.mainKey = QString::fromLatin1(def.abbrev) + u'-' + digits(i + 1, 6);

            const QString unit = QString::fromLatin1(def.unit);
            const bool boxed = unit == QLatin1String("PZA") && a.tracking != 'S' && chance(0.35);
            const int boxContent = boxed ? std::array<int, 4>{6, 12, 24, 50}[size_t(uniform(0, 3))] : 1;
            m_insArticle.set(QStringLiteral("ID"), a.id);
            m_insArticle.set(QStringLiteral("NOMBRE"), name);
            m_insArticle.set(QStringLiteral("ESTATUS"), a.active ? "A" : "B");
            m_insArticle.set(QStringLiteral("UV"), unit);
            m_insArticle.set(QStringLiteral("UC"), boxed ? QStringLiteral("CAJA") : unit);
            m_insArticle.set(QStringLiteral("CONT"), double(boxContent));
            m_insArticle.set(QStringLiteral("ALM"), a.storable ? "S" : "N");
            m_insArticle.set(QStringLiteral("SEG"), QString(QChar::fromLatin1(a.tracking)));
            m_insArticle.set(QStringLiteral("LINEA"), m_lineIds[size_t(a.line)]);
            m_insArticle.set(QStringLiteral("COSTO"), a.cost);
            m_insArticle.set(QStringLiteral("CREACION"), m_now.addDays(-m_o.days - 2));
            exec(m_insArticle);

            addKey(a, a.mainKey, kMainKeyRole, db::Null{});
            if (chance(0.75))
                addKey(a, ean13(i + 1), kBarcodeKeyRole, 1.0);
            const bool packed = boxed && chance(0.3);
            if (boxed)
                addKey(a, QStringLiteral("CJ") + digits(i + 1, 6), kBoxKeyRole, double(boxContent));
            if (packed)
                addKey(a, QStringLiteral("PQ") + digits(i + 1, 6), kPackKeyRole, double(std::max(2, boxContent / 4)));

            const double abc = real(0, 1);
            m_insLibre.set(QStringLiteral("ART"), a.id);
            m_insLibre.set(QStringLiteral("ABC"), abc < 0.2 ? db::Value("A") : abc < 0.5 ? db::Value("B")
                                                  : abc < 0.95 ? db::Value("C") : db::Value());
            m_insLibre.set(QStringLiteral("CAJA"), boxed ? db::Value(Decimal::fromInt(boxContent)) : db::Value());
            m_insLibre.set(QStringLiteral("PAQUETE"),
                           packed ? db::Value(Decimal::fromInt(std::max(2, boxContent / 4))) : db::Value());
            m_insLibre.set(QStringLiteral("MARCA"), name.mid(name.lastIndexOf(u' ') + 1));
            exec(m_insLibre);

            m_insTax.set(QStringLiteral("ID"), m_catalogIds.next());
            m_insTax.set(QStringLiteral("ART"), a.id);
            m_insTax.set(QStringLiteral("IMP"), chance(0.85) ? 1 : 2);
            exec(m_insTax);

            const double listPrice = cost * real(1.35, 1.8);
            addPrice(a, kListPriceList, listPrice, listPrice / cost - 1);
            addPrice(a, kMinimumPriceList, cost * 1.15, 0.15);
            if (chance(0.3))
                addPrice(a, m_wholesaleList, cost * 1.25, 0.25);

            if (a.storable && warehouseCount > 0) {
                a.homes.push_back(uniform(0, warehouseCount - 1));
                if (warehouseCount > 1 && chance(0.45)) {
                    int other = uniform(0, warehouseCount - 2);
                    if (other >= a.homes.front())
                        ++other;
                    a.homes.push_back(other);
                }
                for (int w : a.homes) {
                    m_insLevel.set(QStringLiteral("ID"), m_catalogIds.next());
                    m_insLevel.set(QStringLiteral("ART"), a.id);
                    m_insLevel.set(QStringLiteral("ALM"), m_warehouses[size_t(w)].id);
                    m_insLevel.set(QStringLiteral("LOC"),
                                   chance(0.9) ? db::Value(QStringLiteral("%1-%2-%3")
                                                               .arg(QChar(u'A' + uniform(0, 7)))
                                                               .arg(digits(uniform(1, 24), 2))
                                                               .arg(uniform(1, 5)))
                                               : db::Value());
                    const int max = uniform(20, 400);
                    m_insLevel.set(QStringLiteral("MAX"), Decimal::fromInt(max));
                    m_insLevel.set(QStringLiteral("REORDEN"), Decimal::fromInt(max / 3));
                    m_insLevel.set(QStringLiteral("MIN"), Decimal::fromInt(max / 5));
                    exec(m_insLevel);
                    ++m_s.locations;
                }
            }
            m_articles.push_back(std::move(a));
            ++m_s.articles;
        }
        for (size_t i = 0; i < m_articles.size(); ++i)
            for (int w : m_articles[i].homes)
                m_kept[size_t(w)].push_back(int(i));
    }

    // ------------------------------------------------------------ stock movements

    struct Lot {
        int discreteId;
        std::int64_t units;
    };

    std::int64_t stockKey(int article, int warehouse) const
    {
        return std::int64_t(article) * std::int64_t(m_warehouses.size()) + warehouse;
    }

    struct Doc {
        int id = 0;
        bool cancelled = false;
    };

    Doc writeDoc(int conceptId, char nature, int warehouse, int destination, const QDateTime &at,
                 const QString &description, bool cancelled)
    {
        static const std::array<char, 7> prefixes{'X', 'C', 'D', 'V', 'M', 'T', 'I'};
        Doc d;
        d.id = m_docIds.next();
        d.cancelled = cancelled;
        const QDateTime modified = cancelled ? std::min(at.addSecs(uniform(3600, 4 * 3600)), m_now) : at;
        m_insDoc.set(QStringLiteral("ID"), d.id);
        m_insDoc.set(QStringLiteral("CONCEPTO"), conceptId);
        m_insDoc.set(QStringLiteral("FOLIO"),
                     QString(QChar::fromLatin1(prefixes[size_t(conceptId)])) + digits(++m_folios[size_t(conceptId)], 8));
        m_insDoc.set(QStringLiteral("FECHA"), at.date());
        m_insDoc.set(QStringLiteral("ALM"), m_warehouses[size_t(warehouse)].id);
        m_insDoc.set(QStringLiteral("DESTINO"), destination < 0 ? db::Value() : db::Value(m_warehouses[size_t(destination)].id));
        m_insDoc.set(QStringLiteral("SUC"), m_warehouses[size_t(warehouse)].branchId);
        m_insDoc.set(QStringLiteral("NAT"), QString(QChar::fromLatin1(nature)));
        m_insDoc.set(QStringLiteral("DESCR"), description);
        m_insDoc.set(QStringLiteral("CANC"), cancelled ? "S" : "N");
        m_insDoc.set(QStringLiteral("CREACION"), at);
        m_insDoc.set(QStringLiteral("MODIF"), modified);
        exec(m_insDoc);
        ++m_s.stockDocuments;
        if (cancelled)
            ++m_s.cancelledDocuments;
        return d;
    }

    int writeLine(const Doc &doc, const Article &a, char movement, std::int64_t units)
    {
        const int id = m_docIds.next();
        m_insDocLine.set(QStringLiteral("ID"), id);
        m_insDocLine.set(QStringLiteral("DOCTO"), doc.id);
        m_insDocLine.set(QStringLiteral("CLAVE"), a.mainKey);
        m_insDocLine.set(QStringLiteral("ART"), a.id);
        m_insDocLine.set(QStringLiteral("TIPO"), QString(QChar::fromLatin1(movement)));
        m_insDocLine.set(QStringLiteral("UNIDADES"), Decimal::fromInt(units));
        m_insDocLine.set(QStringLiteral("COSTO"), a.cost);
        m_insDocLine.set(QStringLiteral("TOTAL"), Decimal::fromDouble(a.cost.toDouble() * double(units), 2));
        exec(m_insDocLine);
        ++m_s.stockLines;
        return id;
    }

    void writeBreakdown(int lineId, int discreteId, std::int64_t units)
    {
        m_insBreakdown.set(QStringLiteral("ID"), m_docIds.next());
        m_insBreakdown.set(QStringLiteral("DET"), lineId);
        m_insBreakdown.set(QStringLiteral("DISC"), discreteId);
        m_insBreakdown.set(QStringLiteral("UNIDADES"), double(units));
        exec(m_insBreakdown);
    }

    int newDiscrete(const Article &a, char type)
    {
        const int id = m_docIds.next();
        QString code;
        db::Value expiry;
        if (type == 'S') {
            code = QStringLiteral("SN") + a.mainKey.mid(4) + u'-' + digits(++m_serialSeq, 6);
            ++m_s.serials;
        } else {
            code = QStringLiteral("L%1-%2").arg(m_now.toString(QStringLiteral("yyMM"))).arg(digits(++m_lotSeq, 5));
            expiry = m_now.date().addDays(uniform(60, 720));
            ++m_s.lots;
        }
        m_insDiscrete.set(QStringLiteral("ID"), id);
        m_insDiscrete.set(QStringLiteral("CLAVE"), code);
        m_insDiscrete.set(QStringLiteral("ART"), a.id);
        m_insDiscrete.set(QStringLiteral("TIPO"), QString(QChar::fromLatin1(type)));
        m_insDiscrete.set(QStringLiteral("FECHA"), expiry);
        exec(m_insDiscrete);
        return id;
    }

    // An entry of `units` of article `ai` into warehouse `w` on line `lineId`.
    void enter(int ai, int w, int lineId, std::int64_t units, bool cancelled, bool newRecords,
               std::vector<int> *movedSerials, std::vector<Lot> *movedLots)
    {
        const Article &a = m_articles[size_t(ai)];
        const std::int64_t key = stockKey(ai, w);
        if (a.tracking == 'S') {
            std::vector<int> serials;
            if (movedSerials)
                serials = *movedSerials;
            else
                for (std::int64_t k = 0; k < units; ++k)
                    serials.push_back(newDiscrete(a, 'S'));
            for (int s : serials) {
                writeBreakdown(lineId, s, 1);
                if (!cancelled)
                    m_serials[key].push_back(s);
            }
        } else if (a.tracking == 'L') {
            std::vector<Lot> lots;
            if (movedLots) {
                lots = *movedLots;
            } else {
                std::vector<Lot> &kept = m_lots[key];
                if (!newRecords && !kept.empty() && chance(0.5))
                    lots.push_back({kept[size_t(uniform(0, int(kept.size()) - 1))].discreteId, units});
                else
                    lots.push_back({newDiscrete(a, 'L'), units});
            }
            for (const Lot &lot : lots) {
                writeBreakdown(lineId, lot.discreteId, lot.units);
                if (cancelled)
                    continue;
                std::vector<Lot> &kept = m_lots[key];
                auto it = std::find_if(kept.begin(), kept.end(), [&](const Lot &l) { return l.discreteId == lot.discreteId; });
                if (it == kept.end())
                    kept.push_back(lot);
                else
                    it->units += lot.units;
            }
        }
        if (!cancelled)
            m_stock[key] += units;
    }

    // How many units of article `ai` can leave warehouse `w` now (at most `wanted`).
    std::int64_t available(int ai, int w, std::int64_t wanted)
    {
        const std::int64_t key = stockKey(ai, w);
        const Article &a = m_articles[size_t(ai)];
        std::int64_t have = m_stock[key];
        if (a.tracking == 'L') {
            // One lot per exit line.
            const std::vector<Lot> &kept = m_lots[key];
            have = 0;
            for (const Lot &l : kept)
                have = std::max(have, l.units);
        }
        return std::min(have, wanted);
    }

    // An exit of `units` (already checked by available()); fills what moved for a transfer.
    void leave(int ai, int w, int lineId, std::int64_t units, bool cancelled, std::vector<int> *movedSerials,
               std::vector<Lot> *movedLots)
    {
        const Article &a = m_articles[size_t(ai)];
        const std::int64_t key = stockKey(ai, w);
        if (a.tracking == 'S') {
            // Distinct serials: the chosen ones go to the end of the list, and leave it unless
            // the document is cancelled.
            std::vector<int> &kept = m_serials[key];
            const int n = int(std::min<std::int64_t>(units, std::int64_t(kept.size())));
            for (int k = 0; k < n; ++k) {
                const int last = int(kept.size()) - 1 - k;
                std::swap(kept[size_t(uniform(0, last))], kept[size_t(last)]);
                writeBreakdown(lineId, kept[size_t(last)], 1);
                if (movedSerials)
                    movedSerials->push_back(kept[size_t(last)]);
            }
            if (!cancelled)
                kept.resize(kept.size() - size_t(n));
        } else if (a.tracking == 'L') {
            std::vector<Lot> &kept = m_lots[key];
            auto it = std::find_if(kept.begin(), kept.end(), [&](const Lot &l) { return l.units >= units; });
            if (it != kept.end()) {
                writeBreakdown(lineId, it->discreteId, units);
                if (movedLots)
                    movedLots->push_back({it->discreteId, units});
                if (!cancelled) {
                    it->units -= units;
                    if (it->units == 0)
                        kept.erase(it);
                }
            }
        }
        if (!cancelled)
            m_stock[key] -= units;
    }

    std::int64_t entryUnits(const Article &a)
    {
        if (a.tracking == 'S')
            return uniform(1, 4);
        return uniform(5, 120);
    }

    void makeStock()
    {
        const int warehouseCount = int(m_warehouses.size());
        if (warehouseCount == 0)
            return;
        // Opening stock: purchases the day before the movements start, 40 lines a document.
        const QDateTime opening(m_now.date().addDays(-m_o.days - 1), QTime(8, 30));
        for (int w = 0; w < warehouseCount; ++w) {
            Doc doc;
            int linesInDoc = 0;
            for (int ai : m_kept[size_t(w)]) {
                const Article &a = m_articles[size_t(ai)];
                if (!a.active)
                    continue;
                if (linesInDoc == 0)
                    doc = writeDoc(kConceptPurchase, 'E', w, -1, opening.addSecs(w * 60 + m_s.stockDocuments),
                                   QStringLiteral("Inventario inicial"), false);
                const std::int64_t units = entryUnits(a) * (a.tracking == 'S' ? 1 : 2);
                const int line = writeLine(doc, a, 'E', units);
                enter(ai, w, line, units, false, true, nullptr, nullptr);
                if (++linesInDoc == 40)
                    linesInDoc = 0;
            }
        }

        const int perDay = m_o.documentsPerDay > 0 ? m_o.documentsPerDay
                                                   : std::clamp(m_o.articles / 250, 6, 400);
        for (int day = 0; day < m_o.days; ++day) {
            const QDate date = m_now.date().addDays(-m_o.days + day);
            std::vector<int> seconds;
            for (int k = 0; k < perDay; ++k)
                seconds.push_back(uniform(8 * 3600, 19 * 3600));
            std::sort(seconds.begin(), seconds.end());
            for (int k = 0; k < perDay; ++k) {
                QDateTime at(date, QTime(0, 0).addSecs(seconds[size_t(k)]));
                if (at >= m_now)
                    at = m_now.addSecs(-60 * (perDay - k));
                makeDailyDocument(at);
            }
        }

        // Stock of every lot and serial per warehouse.
        db::Statement ins = prep("INSERT INTO EXIS_DISCRETOS (EXIS_DISCRETO_ID, ART_DISCRETO_ID, ALMACEN_ID, EXISTENCIA) "
                                 "VALUES (:ID, :DISC, :ALM, :EXIS)");
        auto warehouseOf = [&](std::int64_t key) { return m_warehouses[size_t(key % std::int64_t(m_warehouses.size()))].id; };
        for (const auto &[key, serials] : m_serials)
            for (int s : serials) {
                ins.set(QStringLiteral("ID"), m_docIds.next());
                ins.set(QStringLiteral("DISC"), s);
                ins.set(QStringLiteral("ALM"), warehouseOf(key));
                ins.set(QStringLiteral("EXIS"), 1.0);
                exec(ins);
            }
        for (const auto &[key, lots] : m_lots)
            for (const Lot &l : lots) {
                ins.set(QStringLiteral("ID"), m_docIds.next());
                ins.set(QStringLiteral("DISC"), l.discreteId);
                ins.set(QStringLiteral("ALM"), warehouseOf(key));
                ins.set(QStringLiteral("EXIS"), double(l.units));
                exec(ins);
            }
    }

    void makeDailyDocument(const QDateTime &at)
    {
        const int warehouseCount = int(m_warehouses.size());
        const int w = uniform(0, warehouseCount - 1);
        const std::vector<int> &kept = m_kept[size_t(w)];
        if (kept.empty())
            return;
        const bool cancelled = chance(0.03);
        const double kind = real(0, 1);
        const int lines = uniform(1, 8);

        auto pickArticles = [&]() {
            std::vector<int> picked;
            for (int k = 0; k < lines * 2 && int(picked.size()) < lines; ++k) {
                const int ai = kept[size_t(uniform(0, int(kept.size()) - 1))];
                if (m_articles[size_t(ai)].active && std::find(picked.begin(), picked.end(), ai) == picked.end())
                    picked.push_back(ai);
            }
            return picked;
        };

        if (kind < 0.33 || (kind < 0.43)) {
            // Purchase or customer return: an entry.
            const bool purchase = kind < 0.33;
            const std::vector<int> picked = pickArticles();
            if (picked.empty())
                return;
            const Doc doc = writeDoc(purchase ? kConceptPurchase : kConceptCustomerReturn, 'E', w, -1, at,
                                     purchase ? QStringLiteral("Compra a proveedor")
                                              : QStringLiteral("Devolución de cliente"),
                                     cancelled);
            for (int ai : picked) {
                const std::int64_t units = purchase ? entryUnits(m_articles[size_t(ai)]) : uniform(1, 3);
                const int line = writeLine(doc, m_articles[size_t(ai)], 'E', units);
                enter(ai, w, line, units, cancelled, false, nullptr, nullptr);
            }
            return;
        }

        // Exits: sales, shrinkage, or a transfer to another warehouse of the same branch when
        // there is one, else to any other warehouse.
        int destination = -1;
        int conceptId = kConceptSale;
        if (kind < 0.55 && warehouseCount > 1) {
            std::vector<int> sameBranch;
            for (int o = 0; o < warehouseCount; ++o)
                if (o != w && m_warehouses[size_t(o)].branchId == m_warehouses[size_t(w)].branchId)
                    sameBranch.push_back(o);
            if (!sameBranch.empty()) {
                destination = sameBranch[size_t(uniform(0, int(sameBranch.size()) - 1))];
            } else {
                destination = uniform(0, warehouseCount - 2);
                if (destination >= w)
                    ++destination;
            }
            conceptId = kConceptTransfer;
        } else if (kind < 0.6) {
            conceptId = kConceptShrinkage;
        }
        std::vector<std::pair<int, std::int64_t>> moves;
        for (int ai : pickArticles()) {
            const std::int64_t units = available(ai, w, conceptId == kConceptSale ? uniform(1, 12) : uniform(1, 5));
            if (units > 0)
                moves.emplace_back(ai, units);
        }
        if (moves.empty())
            return;
        const QString description = conceptId == kConceptTransfer ? QStringLiteral("Traspaso entre almacenes")
                                    : conceptId == kConceptShrinkage ? QStringLiteral("Merma por daño")
                                                                   : QStringLiteral("Venta de mostrador");
        const Doc doc = writeDoc(conceptId, 'S', w, destination, at, description, cancelled);
        if (conceptId == kConceptTransfer)
            ++m_s.transfers;
        for (const auto &[ai, units] : moves) {
            const Article &a = m_articles[size_t(ai)];
            std::vector<int> serials;
            std::vector<Lot> lots;
            const int out = writeLine(doc, a, 'S', units);
            leave(ai, w, out, units, cancelled, &serials, &lots);
            if (destination >= 0) {
                const int in = writeLine(doc, a, 'E', units);
                enter(ai, destination, in, units, cancelled, false, a.tracking == 'S' ? &serials : nullptr,
                      a.tracking == 'L' ? &lots : nullptr);
            }
        }
    }

    // ------------------------------------------------------------ sales and picking

    void makeSales()
    {
        if (m_warehouses.empty() || m_articles.empty())
            return;
        const int orders = std::clamp(m_o.articles / 50, 5, 300);
        db::Statement insOrder = prep("INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, FECHA, CLIENTE_ID, "
                                      "ALMACEN_ID, SUCURSAL_ID, VIA_EMBARQUE_ID, ESTATUS, IMPORTE_NETO) "
                                      "VALUES (:ID, 'P', :FOLIO, :FECHA, :CLI, :ALM, :SUC, :VIA, :EST, :IMP)");
        db::Statement insLine = prep("INSERT INTO DOCTOS_VE_DET (DOCTO_VE_DET_ID, DOCTO_VE_ID, ARTICULO_ID, "
                                     "CLAVE_ARTICULO, UNIDADES, PRECIO_UNITARIO) VALUES (:ID, :DOC, :ART, :CLAVE, :U, :P)");
        struct Order {
            QString folio;
            int customer;
            int route;
            std::vector<std::pair<int, int>> lines;   // article index, units
            int warehouse;
        };
        std::vector<Order> pending;
        for (int k = 0; k < orders; ++k) {
            const int w = uniform(0, int(m_warehouses.size()) - 1);
            const std::vector<int> &kept = m_kept[size_t(w)];
            if (kept.empty())
                continue;
            Order o;
            o.folio = QStringLiteral("P") + digits(k + 1, 8);
            o.customer = m_customerIds[size_t(uniform(0, int(m_customerIds.size()) - 1))];
            o.route = m_routeIds[size_t(uniform(0, int(m_routeIds.size()) - 1))];
            o.warehouse = w;
            const double st = real(0, 1);
            const QString status = st < 0.85 ? QStringLiteral("N") : st < 0.95 ? QStringLiteral("C") : QStringLiteral("S");
            const int id = m_docIds.next();
            double total = 0;
            const int lines = uniform(1, 5);
            for (int l = 0; l < lines; ++l) {
                const int ai = kept[size_t(uniform(0, int(kept.size()) - 1))];
                o.lines.emplace_back(ai, uniform(1, 6));
            }
            for (const auto &[ai, units] : o.lines)
                total += m_articles[size_t(ai)].cost.toDouble() * 1.5 * units;
            insOrder.set(QStringLiteral("ID"), id);
            insOrder.set(QStringLiteral("FOLIO"), o.folio);
            insOrder.set(QStringLiteral("FECHA"), m_now.date().addDays(-uniform(0, 3)));
            insOrder.set(QStringLiteral("CLI"), o.customer);
            insOrder.set(QStringLiteral("ALM"), m_warehouses[size_t(w)].id);
            insOrder.set(QStringLiteral("SUC"), m_warehouses[size_t(w)].branchId);
            insOrder.set(QStringLiteral("VIA"), o.route);
            insOrder.set(QStringLiteral("EST"), status);
            insOrder.set(QStringLiteral("IMP"), Decimal::fromDouble(total, 2));
            exec(insOrder);
            for (const auto &[ai, units] : o.lines) {
                const Article &a = m_articles[size_t(ai)];
                insLine.set(QStringLiteral("ID"), m_docIds.next());
                insLine.set(QStringLiteral("DOC"), id);
                insLine.set(QStringLiteral("ART"), a.id);
                insLine.set(QStringLiteral("CLAVE"), a.mainKey);
                insLine.set(QStringLiteral("U"), Decimal::fromInt(units));
                insLine.set(QStringLiteral("P"), money6(a.cost.toDouble() * 1.5));
                exec(insLine);
            }
            ++m_s.salesOrders;
            if (status == QLatin1String("N"))
                pending.push_back(std::move(o));
        }

        // Picking lists of the first pending orders, for three pickers.
        std::vector<int> pickers;
        int p = 0;
        for (const char *name : {"Juan Pérez", "María López", "José Hernández"})
            pickers.push_back(newCatalog("INSERT INTO QD_SURTIDORES (SURTIDOR_ID, CLAVE, NOMBRE) VALUES (:ID, :C, :N)",
                                         {{QStringLiteral("C"), QStringLiteral("S%1").arg(digits(++p, 2))},
                                          {QStringLiteral("N"), qs(name)}}));
        std::vector<int> zones;
        for (const char *name : {"Andén 1", "Andén 2", "Mostrador"})
            zones.push_back(newCatalog("INSERT INTO QD_ZONAS_ENTREGA (ZONA_ENTREGA_ID, NOMBRE) VALUES (:ID, :N)",
                                       {{QStringLiteral("N"), qs(name)}}));
        const int lists = std::min<int>(10, int(pending.size()));
        for (int k = 0; k < lists; ++k) {
            const Order &o = pending[size_t(k)];
            const int listId = m_docIds.next();
            m_tx.execute(QStringLiteral("INSERT INTO QD_PEDIDOS_SURTIDOS (QD_PEDIDO_SURTIDO_ID, FOLIO, NO_LISTA_SURTIDO, "
                                        "FECHA_HORA_LISTA_SURTIDO, CLIENTE_ID, RUTA_ID, TARA, ZONA_ENTREGA_ID, CANCELADO) "
                                        "VALUES (:ID, :F, :N, :FH, :C, :R, :T, :Z, :CANC)"),
                         {{QStringLiteral("ID"), listId}, {QStringLiteral("F"), o.folio},
                          {QStringLiteral("N"), k + 1}, {QStringLiteral("FH"), m_now.addSecs(-3600 * (k + 1))},
                          {QStringLiteral("C"), o.customer}, {QStringLiteral("R"), o.route},
                          {QStringLiteral("T"), Decimal(uniform(0, 2500), 3)},
                          {QStringLiteral("Z"), zones[size_t(k % 3)]},
                          {QStringLiteral("CANC"), k == lists - 1 && lists > 2 ? db::Value("S") : db::Value()}});
            ++m_s.rows;
            std::vector<int> used;
            for (size_t l = 0; l < o.lines.size(); ++l) {
                const int picker = pickers[(size_t(k) + l) % pickers.size()];
                m_tx.execute(QStringLiteral("INSERT INTO QD_PEDIDOS_SURTIDOS_DET (QD_PEDIDO_SURTIDO_DET_ID, "
                                            "QD_PEDIDO_SURTIDO_ID, SURTIDOR_ID, ARTICULO_ID, CANT_COMPROM_ACT, SINCRONIZADO_APP) "
                                            "VALUES (:ID, :L, :S, :A, :U, 'N')"),
                             {{QStringLiteral("ID"), m_docIds.next()}, {QStringLiteral("L"), listId},
                              {QStringLiteral("S"), picker}, {QStringLiteral("A"), m_articles[size_t(o.lines[l].first)].id},
                              {QStringLiteral("U"), Decimal::fromInt(o.lines[l].second)}});
                ++m_s.rows;
                if (std::find(used.begin(), used.end(), picker) == used.end()) {
                    used.push_back(picker);
                    m_tx.execute(QStringLiteral("INSERT INTO QD_LISTAS_SURTIDO_SURTIDORES (LISTA_SURTIDO_SURTIDOR, "
                                                "QD_PEDIDO_SURTIDO_ID, SURTIDOR_ID) VALUES (:ID, :L, :S)"),
                                 {{QStringLiteral("ID"), m_docIds.next()}, {QStringLiteral("L"), listId},
                                  {QStringLiteral("S"), picker}});
                    ++m_s.rows;
                }
            }
        }
        if (!pending.empty()) {
            // The verification desk's document: the first pending order with an article of
            // lots (the app asks for its lots), else the first.
            const auto withLots = std::find_if(pending.begin(), pending.end(), [&](const Order &o) {
                return std::any_of(o.lines.begin(), o.lines.end(),
                                   [&](const auto &l) { return m_articles[size_t(l.first)].tracking == 'L'; });
            });
            const Order &verified = withLots != pending.end() ? *withLots : pending.front();
            m_verificationOrder = verified.lines;
            m_verificationFolio = verified.folio;
            m_verificationWarehouse = verified.warehouse;
            if (withLots == pending.end()) {
                // No order has one: the document gets an article of lots of its warehouse.
                const std::vector<int> &kept = m_kept[size_t(verified.warehouse)];
                const auto lot = std::find_if(kept.begin(), kept.end(),
                                              [&](int ai) { return m_articles[size_t(ai)].tracking == 'L'; });
                if (lot != kept.end())
                    m_verificationOrder.emplace_back(*lot, 1);
            }
        }
    }

    // ------------------------------------------------------------ other modules

    void makeLabelsModule()
    {
        m_tx.execute(QStringLiteral("INSERT INTO QDETIQ_PREFER (NOMBRE, VALOR) VALUES ('RutaFormasApp', :V)"),
                     {{QStringLiteral("V"), m_o.labelTemplatesFolder}});
        m_tx.execute(QStringLiteral("INSERT INTO QDETIQ_PREFER (NOMBRE, VALOR) VALUES ('PrecioConImpto', 'S')"));
        for (int list : {kListPriceList, kMinimumPriceList, m_wholesaleList})
            m_tx.execute(QStringLiteral("INSERT INTO QDETIQ_PRECIOS_EMPRESA (PRECIO_EMPRESA_ID) VALUES (:P)"),
                         {{QStringLiteral("P"), list}});
        m_tx.execute(QString::fromUtf8("INSERT INTO QDETIQ_PERMISOS_USUARIOS (CLAVE_OBJETO, NOMBRE, AUTORIZABLE) "
                                       "VALUES ('101', 'Consultar artículos', 'S')"));
        m_tx.execute(QString::fromUtf8("INSERT INTO QDETIQ_PERMISOS_USUARIOS (CLAVE_OBJETO, NOMBRE, AUTORIZABLE) "
                                       "VALUES ('102', 'Ver precios', 'S')"));
        m_tx.execute(QString::fromUtf8("INSERT INTO QDETIQ_PERMISOS_USUARIOS (CLAVE_OBJETO, NOMBRE, AUTORIZABLE) "
                                       "VALUES ('104', 'Precio por debajo del mínimo', 'S')"));
        newCatalog("INSERT INTO QDETIQ_FORMA_NO_ALPASO (FORMA_NO_ALPASO_ID, FORMA, NO_ALPASO, ES_APP, FEED, TIPO) "
                   "VALUES (:ID, 'Etiqueta chica.fr3', 1, 'S', '0', 'I')", {});
        newCatalog("INSERT INTO QDETIQ_FORMA_NO_ALPASO (FORMA_NO_ALPASO_ID, FORMA, NO_ALPASO, ES_APP, FEED, TIPO) "
                   "VALUES (:ID, 'Etiqueta anaquel.fr3', 2, 'S', '2', NULL)", {});
        newCatalog("INSERT INTO QDETIQ_FORMA_NO_ALPASO (FORMA_NO_ALPASO_ID, FORMA, NO_ALPASO, ES_APP, FEED, TIPO) "
                   "VALUES (:ID, 'Etiqueta interna.fr3', 1, 'N', '0', 'I')", {});
        m_s.rows += 9;
    }

    void makeVerificationDesk()
    {
        const int process = 1;
        newCatalog("INSERT INTO QDADUANA_TOKENS_ACCESO (TOKEN_ACCESO_ID, TOKEN_ACCESO, PROCESO_ID, ORIENTACION, "
                   "APP_ACTIVO, NOMBRE_ACCESO) VALUES (:ID, 'TKN-MESA-01', :P, 'V', 'N', 'Mesa 1')",
                   {{QStringLiteral("P"), m_verificationOrder.empty() ? 0 : process}});
        newCatalog("INSERT INTO QDADUANA_TOKENS_ACCESO (TOKEN_ACCESO_ID, TOKEN_ACCESO, PROCESO_ID, ORIENTACION, "
                   "APP_ACTIVO, NOMBRE_ACCESO) VALUES (:ID, 'TKN-MESA-02', 0, 'H', 'N', 'Mesa 2')", {});
        newCatalog("INSERT INTO QD_TOKENS_ACCESO (TOKEN_ACCESO_ID, TOKEN_ACCESO, NOMBRE_ACCESO) "
                   "VALUES (:ID, 'TKN-CAJA-01', 'Caja 1')", {});
        int element = 0;
        for (const auto &[name, type, value] :
             std::array<std::array<const char *, 3>, 3>{{{"VerificarLotes", "B", "S"},
                                                         {"PermitirExcedentes", "B", "N"},
                                                         {"MinutosSesion", "N", "30"}}}) {
            m_tx.execute(QStringLiteral("INSERT INTO QDADUANA_PREFER_MOD (ELEMENTO_ID, NOMBRE, TIPO, VALOR) "
                                        "VALUES (:ID, :N, :T, :V)"),
                         {{QStringLiteral("ID"), ++element}, {QStringLiteral("N"), qs(name)},
                          {QStringLiteral("T"), qs(type)}, {QStringLiteral("V"), qs(value)}});
            ++m_s.rows;
        }
        for (const auto &[ai, units] : m_verificationOrder) {
            const Article &a = m_articles[size_t(ai)];
            m_tx.execute(QStringLiteral("INSERT INTO QDADUANA_ARTS_VERIF (QDADUANA_ART_VERIF_ID, DOCTO_DET_ID, "
                                        "PROCESO_ID, FOLIO_DOCTO_FTE, NOMBRE_ALMACEN, NOMBRE_CLIENTE, ARTICULO_ID, "
                                        "CLAVE_ARTICULO, NOMBRE_ARTICULO, UNIDAD_MED, CANTIDAD_SOLICITADA, "
                                        "CANTIDAD_POR_VERIFICAR, CANTIDAD_VERIFICADA, DIFERENCIA, DISPONIBLE, "
                                        "CLAVE_SIS_FTE, TIPO_DOCTO_FTE, TIPO_DOCTO_DEST) "
                                        "SELECT :ID, 0, :P, :F, W.NOMBRE, C.NOMBRE, A.ARTICULO_ID, :CLAVE, A.NOMBRE, "
                                        "A.UNIDAD_VENTA, :U, :U, 0, :U, :U, 'VE', 'P', 'R' "
                                        "FROM ARTICULOS A, ALMACENES W, CLIENTES C "
                                        "WHERE A.ARTICULO_ID = :A AND W.ALMACEN_ID = :W AND C.CLIENTE_ID = :C"),
                         {{QStringLiteral("ID"), m_docIds.next()}, {QStringLiteral("P"), process},
                          {QStringLiteral("F"), m_verificationFolio}, {QStringLiteral("CLAVE"), a.mainKey},
                          {QStringLiteral("U"), Decimal::fromInt(units)}, {QStringLiteral("A"), a.id},
                          {QStringLiteral("W"), m_warehouses[size_t(m_verificationWarehouse)].id},
                          {QStringLiteral("C"), m_customerIds.front()}});
            ++m_s.rows;
        }
    }

    void makeFolios()
    {
        for (int b = 0; b < int(m_s.branchIds.size()); ++b)
            newCatalog("INSERT INTO FOLIOS_VENTAS (FOLIO_VENTAS_ID, SISTEMA, TIPO_DOCTO, SERIE, CONSECUTIVO, SUCURSAL_ID) "
                       "VALUES (:ID, 'IN', 'I', :S, 1, :B)",
                       {{QStringLiteral("S"), m_branchSeries[b]}, {QStringLiteral("B"), m_s.branchIds[b]}});
    }

    void makeUsers()
    {
        db::Statement right = prep("INSERT INTO QDETIQ_DERECHOS_USUARIOS (DERECHO_USUARIO_ID, USUARIO_ID, CLAVE_OBJETO) "
                                   "VALUES (-1, :U, :C)");
        for (const DemoUser &u : m_o.users) {
            const QString name = u.name.toUpper();
            db::Statement head = prep("INSERT INTO USUARIOS_SUCURSALES (USUARIO_SUCURSAL_ID, USUARIO, TIPO_SEL_ELEMS) "
                                      "VALUES (-1, :U, :T) RETURNING USUARIO_SUCURSAL_ID");
            head.set(QStringLiteral("U"), name);
            head.set(QStringLiteral("T"), u.allBranches ? "T" : "S");
            const int id = head.execute()["USUARIO_SUCURSAL_ID"].toInt();
            ++m_s.rows;
            if (!u.allBranches) {
                QList<int> branches;
                if (u.branchCount <= 0 || m_s.branchIds.size() == 1)
                    branches.append(kHeadOfficeBranchId);
                else
                    branches = m_s.branchIds.mid(1, u.branchCount);
                for (int b : branches) {
                    m_tx.execute(QStringLiteral("INSERT INTO USUARIOS_SUCURSALES_DET (USUARIO_SUCURSAL_DET_ID, "
                                                "USUARIO_SUCURSAL_ID, SUCURSAL_ID) VALUES (-1, :I, :B)"),
                                 {{QStringLiteral("I"), id}, {QStringLiteral("B"), b}});
                    ++m_s.rows;
                }
            }
            if (u.labelRights && u.configUserId > 0)
                for (const char *key : {"101", "102", "104"}) {
                    right.set(QStringLiteral("U"), u.configUserId);
                    right.set(QStringLiteral("C"), key);
                    exec(right);
                }
        }
    }

    void makePictures()
    {
        const int count = std::min<int>(m_o.pictures, int(m_articles.size()));
        if (count <= 0)
            return;
        db::Statement ins = prep("INSERT INTO IMAGENES_ARTICULOS (IMAGEN_ARTICULO_ID, ARTICULO_ID, IMAGEN) "
                                 "VALUES (:ID, :A, :I)");
        for (int k = 0; k < count; ++k) {
            QImage image(160, 120, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((k * 47) % 360, 90, 235));
            {
                QPainter painter(&image);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor::fromHsv((k * 47 + 180) % 360, 160, 170));
                painter.drawEllipse(QRect(30 + k % 20, 15, 100, 90));
                painter.setBrush(QColor(60, 60, 60));
                painter.drawRect(QRect(20, 100, 120, 8));
            }
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            if (!image.save(&buffer, "JPEG", 80) || jpeg.isEmpty())
                return;   // no JPEG writer in this Qt: the demo goes without pictures
            ins.set(QStringLiteral("ID"), m_catalogIds.next());
            ins.set(QStringLiteral("A"), m_articles[size_t(k)].id);
            ins.set(QStringLiteral("I"), db::Blob{jpeg});
            exec(ins);
            ++m_s.pictures;
        }
    }

    void makeModuleRows()
    {
        if (!m_o.moduleRows)
            return;
        const db::Row installed = m_tx.queryOne(
            QStringLiteral("SELECT 1 AS X FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'QDARVELO_PRESENTACIONES'"));
        if (!installed.isValid())
            return;
        db::Statement params = prep(
            "INSERT INTO QDARVELO_PARAMETROS (PARAMETRO_ID, ALMACEN_ID, SUCURSAL_ID, POR_LINEA, LINEA_ARTICULO_ID, "
            "ENVIAR_A_CERO, PASS, PASSHABILITADO, SCONTEO1, SCONTEO2, SCONTEO3, SGENINV, INICIALIZAR, SINICIALIZAR, "
            "EDITARCONTEOS, MODOREPORTEADOR, CONTEO1_CERRADO, CONTEO2_CERRADO, CONTEO3_CERRADO, DISCRETOS, "
            "TOLERANCIA_A, TOLERANCIA_B, TOLERANCIA_C, CONTEO_QR, ALERTA_APP, TIEMPO_ALERTA_APP, SONIDO_ALERTA_APP) "
            "VALUES (-1, :ALM, :SUC, 'N', NULL, 'N', NULL, 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N', "
            "'N', 'S', 2, 5, 10, 'N', 'S', 5, 'S')");
        db::Statement presentation = prep(
            "INSERT INTO QDARVELO_PRESENTACIONES (PRESENTACION_ID, NOMBRE, ROL_CLAVE_ART_ID, DP_CANTIDAD, "
            "ALMACEN_ID, SUCURSAL_ID) VALUES (-1, :N, :R, :D, :ALM, :SUC)");
        for (size_t w = 0; w < m_warehouses.size(); ++w) {
            const Warehouse &wh = m_warehouses[w];
            // The last warehouse of a branch with several stays without parameters.
            const bool last = w + 1 == m_warehouses.size() || m_warehouses[w + 1].branchId != wh.branchId;
            const bool several = std::count_if(m_warehouses.begin(), m_warehouses.end(),
                                               [&](const Warehouse &o) { return o.branchId == wh.branchId; }) > 1;
            if (last && several) {
                m_s.scopesWithoutParameters.append(wh.id);
                continue;
            }
            params.set(QStringLiteral("ALM"), wh.id);
            params.set(QStringLiteral("SUC"), wh.branchId);
            exec(params);
            for (const auto &[name, role, column] :
                 {std::tuple{"Caja", kBoxKeyRole, "PIEZAS_CAJA"}, std::tuple{"Paquete", kPackKeyRole, "PIEZAS_PAQUETE"}}) {
                presentation.set(QStringLiteral("N"), qs(name));
                presentation.set(QStringLiteral("R"), role);
                presentation.set(QStringLiteral("D"), qs(column));
                presentation.set(QStringLiteral("ALM"), wh.id);
                presentation.set(QStringLiteral("SUC"), wh.branchId);
                exec(presentation);
            }
        }
    }

    // ------------------------------------------------------------ state

    const DemoOptions &m_o;
    db::Transaction m_tx;
    std::mt19937 m_rng;
    IdSource m_catalogIds;
    IdSource m_docIds;
    QDateTime m_now;
    DemoSummary m_s;

    db::Statement m_insArticle, m_insKey, m_insLibre, m_insTax, m_insPrice, m_insLevel;
    db::Statement m_insDoc, m_insDocLine, m_insDiscrete, m_insBreakdown;

    std::vector<int> m_lineIds;
    std::vector<Warehouse> m_warehouses;
    QStringList m_branchSeries;
    std::vector<int> m_customerIds;
    std::vector<int> m_routeIds;
    int m_wholesaleList = 0;
    std::vector<Article> m_articles;
    std::unordered_map<size_t, std::vector<int>> m_kept;   // warehouse index -> article indices
    std::unordered_map<std::int64_t, std::int64_t> m_stock;
    std::unordered_map<std::int64_t, std::vector<int>> m_serials;
    std::unordered_map<std::int64_t, std::vector<Lot>> m_lots;
    std::array<int, 7> m_folios{};
    int m_serialSeq = 0;
    int m_lotSeq = 0;
    std::vector<std::pair<int, int>> m_verificationOrder;
    QString m_verificationFolio;
    int m_verificationWarehouse = 0;
};

} // namespace

DemoGenerator::DemoGenerator(DemoOptions options) : m_options(std::move(options)) {}

DemoSummary DemoGenerator::fill(const db::Attachment &company)
{
    db::Transaction tx = company.startTransaction();
    try {
        Filler filler(m_options, tx);
        DemoSummary summary = filler.run();
        tx.commit();
        return summary;
    } catch (...) {
        tx.rollbackIfActive();
        throw;
    }
}

} // namespace erp
