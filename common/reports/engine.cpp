#include "reports/engine.h"

#include "reports/barcode.h"
#include "reports/error.h"
#include "reports/expression.h"
#include "reports/paint.h"
#include "reports/picture.h"
#include "reports/units.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cmath>
#include <deque>
#include <optional>

namespace reports {

namespace {

using expr::Aggregate;
using expr::Expression;
using expr::System;

const QChar kTotalPagesMark(0xE000);

enum class BandKind {
    ReportTitle, ReportSummary, PageHeader, PageFooter, Header, Footer, MasterData,
    DetailData, SubdetailData, GroupHeader, GroupFooter, ColumnHeader, ColumnFooter, Overlay,
    Child, Other,
};

bool isDataKind(BandKind k)
{
    return k == BandKind::MasterData || k == BandKind::DetailData || k == BandKind::SubdetailData;
}

// Bound of the chains of child bands and of the nesting of data bands.
constexpr int kMaxBandChain = 64;

BandKind bandKindOf(const QString &type)
{
    if (type == cls::ReportTitle) return BandKind::ReportTitle;
    if (type == cls::ReportSummary) return BandKind::ReportSummary;
    if (type == cls::PageHeader) return BandKind::PageHeader;
    if (type == cls::PageFooter) return BandKind::PageFooter;
    if (type == cls::Header) return BandKind::Header;
    if (type == cls::Footer) return BandKind::Footer;
    if (type == cls::MasterData) return BandKind::MasterData;
    if (type == cls::GroupHeader) return BandKind::GroupHeader;
    if (type == cls::GroupFooter) return BandKind::GroupFooter;
    if (type == QLatin1String("TfrxChild")) return BandKind::Child;
    if (type == QLatin1String("TfrxDetailData")) return BandKind::DetailData;
    if (type == QLatin1String("TfrxSubdetailData")) return BandKind::SubdetailData;
    if (type == QLatin1String("TfrxColumnHeader")) return BandKind::ColumnHeader;
    if (type == QLatin1String("TfrxColumnFooter")) return BandKind::ColumnFooter;
    if (type == QLatin1String("TfrxOverlay")) return BandKind::Overlay;
    return BandKind::Other;
}

struct Part {
    QString literal;
    int expr = -1;
    bool totalPages = false;
    // A format written after the expression ("[SUM(...) #n%2,2n]"), instead of the object's.
    std::optional<DisplayFormat> format;
};

// Splits the format tag off an expression: " #n..." (number), " #d..." (date and time) or
// " #b..." (texts for false and true), outside quotes; the blank before "#" is required.
std::optional<DisplayFormat> splitInlineFormat(QString &expression, const NumberSeparators &separators)
{
    int at = -1;
    QChar quote;
    for (int i = 0; i + 2 < expression.size(); ++i) {
        const QChar c = expression[i];
        if (!quote.isNull()) { if (c == quote) quote = QChar(); continue; }
        if (c == u'\'' || c == u'"') { quote = c; continue; }
        if (c.isSpace() && expression[i + 1] == u'#' && QStringLiteral("nNdDbB").contains(expression[i + 2]))
            at = i;
    }
    if (at < 0)
        return std::nullopt;
    DisplayFormat f;
    const QChar kind = expression[at + 2].toLower();
    f.kind = kind == u'n' ? DisplayFormat::Kind::Numeric
             : kind == u'd' ? DisplayFormat::Kind::DateTime : DisplayFormat::Kind::Boolean;
    f.format = expression.mid(at + 3);
    f.separators = separators;
    if (f.kind == DisplayFormat::Kind::Numeric && f.format.contains(u'%')) {
        // "%2,2n": a comma between width and precision also makes it the decimal separator.
        static const QRegularExpression comma(QStringLiteral("%(-?\\d*),(\\d+)"));
        if (f.format.contains(comma)) {
            f.format.replace(comma, QStringLiteral("%\\1.\\2"));
            f.separators.decimal = u',';
            if (f.separators.thousands == u',') f.separators.thousands = u'.';
        }
    }
    expression = expression.left(at);
    return f;
}

struct CBand;
struct CPage;

struct CObject {
    enum Type { Memo, Picture, Line, Shape, Check, Barcode, Subreport };
    Type type = Memo;
    QString name;
    QRectF rect;
    // Text objects.
    std::vector<Part> parts;
    bool single = false;
    DisplayFormat format;
    bool hideZeros = false;
    TextItem proto;
    enum Stretch { NoStretch, Actual, Max };
    Stretch stretch = NoStretch;
    std::optional<QFontMetricsF> metrics;
    bool autoWidth = false;
    // Value sources of the other objects.
    int expr = -1;
    int dsSlot = -1;
    int column = -1;
    std::vector<Part> linkParts;   // picture file link
    QString baseFolder;
    // Pictures.
    ImageItem image;
    QImage staticImage;
    bool stretched = true;
    bool keepAspect = true;
    bool center = false;
    // Lines, shapes, check boxes, bar codes.
    LineItem line;
    ShapeItem shape;
    CheckItem check;
    bool staticChecked = false;
    BarcodeItem barcode;
    QString barType;
    QString staticData;
    bool showText = true;
    // Subreports: the page laid out inside the band.
    QString subPageName;
    CPage *subPage = nullptr;
};

struct CBand {
    BandKind kind = BandKind::Other;
    QString name;
    QString type;
    double top = 0;
    double left = 0;
    double height = 0;
    bool stretched = false;
    bool startNewPage = false;
    bool printOnFirstPage = true;
    bool printOnLastPage = true;
    bool reprintOnNewPage = false;
    bool printIfEmpty = false;
    bool visible = true;
    int dsSlot = -1;
    QString dataSetName;
    int rowCount = 0;
    int condition = -1;
    // Data bands: the rows shown are those where the filter holds; a filter that compares a
    // field of the band's own data set with a value finds its rows through an index.
    int filter = -1;
    bool keyed = false;
    expr::KeyMatch key;
    const DataSet *indexed = nullptr;
    QHash<QString, std::vector<int>> index;
    QString childName;
    CBand *child = nullptr;
    std::vector<CObject> objects;
};

struct Group {
    CBand *header = nullptr;
    CBand *footer = nullptr;
    QVariant last;
};

// A data band with its column header, group headers, group footers and footer, and the
// detail blocks printed after each of its rows.
struct Block {
    CBand *header = nullptr;
    std::vector<Group> groups;
    CBand *master = nullptr;
    CBand *footer = nullptr;
    Block *parent = nullptr;
    std::vector<std::unique_ptr<Block>> details;
    bool headerPrinted = false;
    bool inGroups = false;
};

struct CPage {
    QString name;
    QSizeF paper;
    double left = 0, top = 0, right = 0, bottom = 0;
    std::vector<std::unique_ptr<CBand>> bands;
    CBand *title = nullptr;
    CBand *summary = nullptr;
    CBand *pageHeader = nullptr;
    CBand *pageFooter = nullptr;
    CBand *columnHeader = nullptr;
    CBand *columnFooter = nullptr;
    CBand *overlay = nullptr;
    CBand pageObjects;              // objects placed on the page outside any band
    std::vector<std::unique_ptr<Block>> blocks;
    int columns = 1;
    double columnWidth = 0;
    bool subreport = false;         // laid out inside the band of a subreport object
};

struct DsSlot {
    QString name;
    DataSetPtr ds;
    int row = 0;
    // A query of the template whose parameters read other data: run again for each row of
    // the band that shows it.
    const Node *query = nullptr;
    bool dependent = false;
};

struct VarSlot {
    QString name;
    QVariant value;
    QString expression;
    bool evaluated = false;
    bool inProgress = false;
};

struct AggSlot {
    Aggregate kind = Aggregate::Sum;
    int flags = 0;
    Expression arg;
    QString bandName;
    CBand *placedIn = nullptr;
    CPage *page = nullptr;
    CBand *master = nullptr;
    double sum = 0;
    qlonglong count = 0;
    QVariant min, max;
    bool integral = true;
};

QString memoText(const Node &n)
{
    for (const char *key : {"Text", "Memo.UTF8W", "Memo.UTF8", "Memo.Text", "Memo"}) {
        const QString k = QString::fromLatin1(key);
        if (n.has(k)) {
            QString t = n.attr(k);
            if (k == QLatin1String("Memo.UTF8")) {
                // Some writers encode the UTF-8 bytes once more as single characters.
                bool latin = true;
                for (QChar c : t) if (c.unicode() > 0xFF) { latin = false; break; }
                if (latin) {
                    const QByteArray raw = t.toLatin1();
                    const QString decoded = QString::fromUtf8(raw);
                    if (!decoded.contains(QChar::ReplacementCharacter) && decoded != t)
                        t = decoded;
                }
            }
            return t;
        }
    }
    return {};
}

Frame frameOf(const Node &n)
{
    Frame f;
    f.sides = int(n.number(QStringLiteral("Frame.Typ"), 0));
    f.width = n.number(QStringLiteral("Frame.Width"), 1);
    f.color = parseColor(n.attr(QStringLiteral("Frame.Color")), Qt::black);
    const QString style = n.attr(QStringLiteral("Frame.Style"));
    if (style == QLatin1String("fsDash")) f.style = Qt::DashLine;
    else if (style == QLatin1String("fsDot")) f.style = Qt::DotLine;
    else if (style == QLatin1String("fsDashDot")) f.style = Qt::DashDotLine;
    else if (style == QLatin1String("fsDashDotDot")) f.style = Qt::DashDotDotLine;
    return f;
}

QColor fillOf(const Node &n)
{
    if (n.attr(QStringLiteral("Brush.Style")) == QLatin1String("bsClear"))
        return {};
    for (const char *k : {"Color", "Fill.BackColor", "Brush.Color"}) {
        const QString key = QString::fromLatin1(k);
        if (n.has(key))
            return parseColor(n.attr(key));
    }
    return {};
}

QRectF rectOf(const Node &n)
{
    return QRectF(n.number(QStringLiteral("Left")), n.number(QStringLiteral("Top")),
                  n.number(QStringLiteral("Width")), n.number(QStringLiteral("Height")));
}

int decimalsOf(const DisplayFormat &f)
{
    if (f.kind != DisplayFormat::Kind::Numeric || f.format.isEmpty())
        return -1;
    const QString &s = f.format;
    if (s.contains(u'%')) {
        const int dot = s.indexOf(u'.');
        if (dot < 0) return s.contains(u'd') ? 0 : 2;
        int k = dot + 1, n = 0;
        while (k < s.size() && s[k].isDigit()) { n = n * 10 + s[k].digitValue(); ++k; }
        return n;
    }
    const QString section = s.section(u';', 0, 0);
    const int dot = section.indexOf(u'.');
    if (dot < 0) return 0;
    int n = 0;
    for (int k = dot + 1; k < section.size() && (section[k] == u'0' || section[k] == u'#'); ++k) ++n;
    return n;
}

class Preparer : public expr::Resolver, public expr::Scope {
public:
    Preparer(const Template &t, const PrepareInput &in) : m_t(t), m_in(in)
    {
        m_now = in.now.isValid() ? in.now : QDateTime::currentDateTime();
        m_maxPages = in.maxPages > 0 ? in.maxPages : kDefaultMaxPages;
        // Report variables of the template, then those the program set.
        for (const QString &name : t.variableNames()) {
            VarSlot v;
            v.name = name;
            v.expression = t.variableExpression(name);
            m_vars.push_back(v);
        }
        for (auto it = in.variables.constBegin(); it != in.variables.constEnd(); ++it) {
            int slot = findVariable(it.key());
            if (slot < 0) {
                m_vars.push_back(VarSlot{it.key(), {}, {}, false, false});
                slot = int(m_vars.size()) - 1;
            }
            m_vars[size_t(slot)].value = it.value();
            m_vars[size_t(slot)].evaluated = true;
        }
    }

    PreparedPtr run()
    {
        const Node &root = m_t.root();
        for (int i = 0; i < root.childCount(); ++i) {
            const Node &n = root.child(i);
            if (n.type() == cls::ReportPage || n.type() == QLatin1String("TfrxDMPPage"))
                compilePage(n);
            else if (n.type() == cls::DialogPage && n.flag(QStringLiteral("Visible"), true))
                notice(QStringLiteral("%1: las páginas de diálogo no se muestran").arg(n.name()));
        }
        const QString script = root.attr(QStringLiteral("ScriptText.Text")).simplified().toLower();
        if (!script.isEmpty() && script != QLatin1String("begin end.") && script != QLatin1String("begin\nend."))
            notice(QStringLiteral("el script del reporte no se ejecuta"));
        resolveSubreports();
        resolveAggregates();
        auto out = layout();
        if (m_twoPass) {
            m_totalPages = int(out->pages.size());
            out = layout();
        }
        out->notices = m_notices;
        return out;
    }

    // Pages shown by subreport objects are laid out inside their band, not on their own.
    void resolveSubreports()
    {
        for (auto &pg : m_pages)
            for (auto &b : pg->bands)
                for (CObject &o : b->objects) {
                    if (o.type != CObject::Subreport)
                        continue;
                    for (auto &other : m_pages)
                        if (other->name.compare(o.subPageName, Qt::CaseInsensitive) == 0)
                            o.subPage = other.get();
                    if (!o.subPage)
                        throw Error(QStringLiteral("%1: el subreporte muestra la página \"%2\", que no existe")
                                        .arg(o.name, o.subPageName));
                    o.subPage->subreport = true;
                }
    }

    // Resolver
    bool resolveField(const QString &dataSet, const QString &field, int *slot, int *column,
                      QString *error) override
    {
        const int s = dataSetSlot(dataSet, error);
        if (s < 0)
            return false;
        const int c = m_ds[size_t(s)].ds->fieldIndex(field);
        if (c < 0) {
            *error = QStringLiteral("el conjunto de datos \"%1\" no tiene el campo \"%2\"").arg(dataSet, field);
            return false;
        }
        *slot = s;
        *column = c;
        return true;
    }

    bool resolveVariable(const QString &name, int *slot) override
    {
        const int s = findVariable(name);
        if (s < 0)
            return false;
        *slot = s;
        return true;
    }

    bool resolveAggregate(Aggregate kind, Expression argument, const QString &band, int flags,
                          int *slot, QString *error) override
    {
        if (!m_compilingPage) {
            *error = QStringLiteral("las funciones de totales solo se usan en objetos de las bandas");
            return false;
        }
        AggSlot a;
        a.kind = kind;
        a.flags = flags;
        a.arg = std::move(argument);
        a.bandName = band;
        a.placedIn = m_compilingBand;
        a.page = m_compilingPage;
        m_aggs.push_back(std::move(a));
        *slot = int(m_aggs.size()) - 1;
        return true;
    }

    // Scope
    QVariant field(int slot, int column) const override
    {
        const DsSlot &d = m_ds[size_t(slot)];
        return d.ds->value(d.row, column);
    }

    QVariant variable(int slot) const override
    {
        auto *self = const_cast<Preparer *>(this);
        VarSlot &v = self->m_vars[size_t(slot)];
        if (!v.evaluated) {
            if (v.inProgress)
                throw Error(QStringLiteral("la variable %1 se refiere a sí misma").arg(v.name));
            v.inProgress = true;
            try {
                if (!v.expression.trimmed().isEmpty()) {
                    Expression e = self->compileOrFail(v.expression, QStringLiteral("variable ") + v.name);
                    v.value = expr::evaluate(e, *this);
                }
            } catch (...) {
                v.inProgress = false;
                throw;
            }
            v.inProgress = false;
            v.evaluated = true;
        }
        return v.value;
    }

    QVariant system(System s) const override
    {
        switch (s) {
        case System::Page: return qlonglong(m_pageNumber);
        case System::TotalPages: return qlonglong(m_totalPages);
        case System::Line: return qlonglong(m_line);
        case System::Date: return m_now.date();
        case System::Time: return m_now.time();
        case System::Now: return m_now;
        }
        return {};
    }

    QVariant aggregate(int slot) const override
    {
        const AggSlot &a = m_aggs[size_t(slot)];
        switch (a.kind) {
        case Aggregate::Sum: return a.integral ? QVariant(qlonglong(std::llround(a.sum))) : QVariant(a.sum);
        case Aggregate::Count: return a.count;
        case Aggregate::Avg: return a.count ? QVariant(a.sum / double(a.count)) : QVariant(0.0);
        case Aggregate::Min: return a.min;
        case Aggregate::Max: return a.max;
        }
        return {};
    }

private:
    int findVariable(const QString &name) const
    {
        for (size_t i = 0; i < m_vars.size(); ++i)
            if (m_vars[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }

    Expression compileOrFail(const QString &text, const QString &where)
    {
        try {
            return expr::compile(text, *this);
        } catch (const Error &e) {
            throw Error(QStringLiteral("%1: expresión \"%2\": %3").arg(where, text, e.text()));
        }
    }

    int addExpression(const QString &text, const QString &where)
    {
        m_exprs.push_back(compileOrFail(text, where));
        const Expression &e = m_exprs.back();
        if (e.usesSystem(System::TotalPages) && !e.isSystem(System::TotalPages))
            m_twoPass = true;
        return int(m_exprs.size()) - 1;
    }

    QVariant eval(int index) const { return expr::evaluate(m_exprs[size_t(index)], *this); }

    // Data sets by name: those the program gave, then the template's queries (run now).
    int dataSetSlot(const QString &name, QString *error)
    {
        for (size_t i = 0; i < m_ds.size(); ++i)
            if (m_ds[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        auto it = m_in.dataSets.constFind(name.toUpper());
        if (it != m_in.dataSets.constEnd() && *it) {
            m_ds.push_back({name, *it, 0});
            return int(m_ds.size()) - 1;
        }
        for (const Node *q : m_t.queries()) {
            const QString user = q->attr(QStringLiteral("UserName"), q->name());
            if (user.compare(name, Qt::CaseInsensitive) == 0 || q->name().compare(name, Qt::CaseInsensitive) == 0) {
                // A query whose parameters read the query itself (or a circle of queries)
                // would open without end.
                if (m_opening.contains(q) || m_opening.size() >= kMaxBandChain) {
                    *error = QStringLiteral("la consulta \"%1\" depende de sí misma").arg(name);
                    return -1;
                }
                m_opening.push_back(q);
                DsSlot slot;
                try {
                    DataSetPtr ds = runQuery(*q);
                    slot = DsSlot{name, ds, 0};
                    slot.query = q;
                    slot.dependent = queryIsDependent(*q);
                } catch (...) {
                    m_opening.removeAll(q);
                    throw;
                }
                m_opening.removeAll(q);
                m_ds.push_back(slot);
                return int(m_ds.size()) - 1;
            }
        }
        *error = QStringLiteral("no se ha dado el conjunto de datos \"%1\"").arg(name);
        return -1;
    }

    bool queryIsDependent(const Node &q)
    {
        const Node *params = q.firstChild(QStringLiteral("Parameters"));
        if (!params)
            return false;
        for (int i = 0; i < params->childCount(); ++i) {
            const QString e = params->child(i).attr(QStringLiteral("Expression"));
            if (!e.trimmed().isEmpty()
                && expr::readsFields(compileOrFail(e, QStringLiteral("parámetro de %1").arg(q.name()))))
                return true;
        }
        return false;
    }

    DataSetPtr runQuery(const Node &q)
    {
        const QString qname = q.attr(QStringLiteral("UserName"), q.name());
        const bool ado = q.type().contains(QStringLiteral("ADO"), Qt::CaseInsensitive);
        const std::shared_ptr<QueryRunner> &runner = ado ? m_in.sqlServer : m_in.firebird;
        if (!runner)
            throw Error(QStringLiteral("la consulta %1 necesita la conexión a %2, que no se ha dado")
                            .arg(qname, ado ? QStringLiteral("SQL Server") : QStringLiteral("Firebird")));
        QString sql;
        for (const char *k : {"SQL.Text", "SelectSQL.Text", "SQL"})
            if (q.has(QString::fromLatin1(k))) { sql = q.attr(QString::fromLatin1(k)); break; }
        if (sql.trimmed().isEmpty())
            throw Error(QStringLiteral("la consulta %1 no tiene texto SQL").arg(qname));
        const Node *params = q.firstChild(QStringLiteral("Parameters"));
        ParameterLookup lookup = [this, params, qname](const QString &pname) -> std::optional<QVariant> {
            if (params)
                for (int i = 0; i < params->childCount(); ++i) {
                    const Node &p = params->child(i);
                    if (p.attr(QStringLiteral("Name")).compare(pname, Qt::CaseInsensitive) != 0)
                        continue;
                    const QString e = p.attr(QStringLiteral("Expression"));
                    if (!e.trimmed().isEmpty()) {
                        Expression ex = compileOrFail(e, QStringLiteral("parámetro %1 de %2").arg(pname, qname));
                        return expr::evaluate(ex, *this);
                    }
                    if (p.has(QStringLiteral("Value")))
                        return QVariant(p.attr(QStringLiteral("Value")));
                }
            const int v = findVariable(pname);
            if (v >= 0)
                return variable(v);
            return std::nullopt;
        };
        try {
            DataSetPtr ds = runner->run(sql, lookup);
            if (!ds)
                throw Error(QStringLiteral("no devolvió filas"));
            return ds;
        } catch (const Error &e) {
            throw Error(QStringLiteral("consulta %1: %2").arg(qname, e.text()));
        }
    }

    std::vector<Part> compileParts(const QString &text, const QString &open, const QString &close,
                                   bool expressions, const QString &where)
    {
        std::vector<Part> parts;
        if (!expressions) {
            parts.push_back({text, -1, false, std::nullopt});
            return parts;
        }
        for (const auto &[isExpr, piece] : expr::splitText(text, open, close)) {
            Part p;
            if (isExpr) {
                QString expression = piece;
                p.format = splitInlineFormat(expression, m_in.separators);
                p.expr = addExpression(expression, where);
                p.totalPages = m_exprs[size_t(p.expr)].isSystem(System::TotalPages);
            } else {
                p.literal = piece;
            }
            parts.push_back(std::move(p));
        }
        return parts;
    }

    void notice(const QString &text)
    {
        if (!m_notices.contains(text))
            m_notices << text;
    }

    void compileObject(const Node &n, CBand &band, const Node &bandNode)
    {
        if (!n.flag(QStringLiteral("Visible"), true))
            return;
        // Dot-matrix objects are drawn as text and lines in a fixed-pitch font.
        const bool dotMatrix = n.type().startsWith(QLatin1String("TfrxDMP"));
        QString type = n.type();
        if (type == QLatin1String("TfrxDMPMemoView")) type = cls::Memo;
        else if (type == QLatin1String("TfrxDMPLineView")) type = cls::Line;
        CObject o;
        o.name = n.name();
        o.rect = rectOf(n);
        if (type == QLatin1String("TfrxSubreport")) {
            o.type = CObject::Subreport;
            o.subPageName = n.attr(QStringLiteral("Page"));
            band.objects.push_back(std::move(o));
            m_twoPass = true;   // page numbers inside are known only after a first pass
            return;
        }
        if (!isReportObject(type)) {
            if (type.startsWith(QLatin1String("Tfrx")) && type != QLatin1String("TfrxDMPCommand")
                && (type.endsWith(QLatin1String("View")) || type.endsWith(QLatin1String("Object"))))
                notice(QStringLiteral("%1 (%2): este tipo de objeto no se dibuja")
                           .arg(o.name.isEmpty() ? type : o.name, type));
            return;
        }
        const QString where = o.name.isEmpty() ? n.type() : o.name;
        QFont font = (n.has(QStringLiteral("Font.Name")) || n.has(QStringLiteral("Font.Height"))
                      || !n.flag(QStringLiteral("ParentFont"), true)) ? fontOf(n) : fontOf(bandNode);
        if (dotMatrix) {
            // Ten characters an inch, six lines an inch.
            font = QFont(QStringLiteral("Courier New"));
            font.setPixelSize(16);
            const QString style = n.attr(QStringLiteral("FontStyle"));
            font.setBold(style.contains(QLatin1String("fsxBold")));
            font.setItalic(style.contains(QLatin1String("fsxItalic")));
            font.setUnderline(style.contains(QLatin1String("fsxUnderline")));
        }
        const QColor fontColor = n.has(QStringLiteral("Font.Color")) ? fontColorOf(n) : fontColorOf(bandNode);
        auto fieldSource = [&](CObject &obj) {
            const QString field = n.attr(QStringLiteral("DataField"));
            if (field.isEmpty())
                return;
            QString ds = n.attr(QStringLiteral("DataSetName"), n.attr(QStringLiteral("DataSet")));
            if (ds.isEmpty())
                ds = band.dataSetName;
            QString error;
            if (!resolveField(ds, field, &obj.dsSlot, &obj.column, &error))
                throw Error(QStringLiteral("%1: %2").arg(where, error));
        };
        if (type == cls::Memo || type == cls::SysMemo) {
            o.type = CObject::Memo;
            QString text = memoText(n);
            const QString delims = n.attr(QStringLiteral("ExpressionDelimiters"), QStringLiteral("[,]"));
            QString open = delims.section(u',', 0, 0), close = delims.section(u',', 1, 1);
            if (open.isEmpty() || close.isEmpty()) { open = QStringLiteral("["); close = QStringLiteral("]"); }
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            text.replace(u'\r', u'\n');
            if (text.isEmpty() && n.has(QStringLiteral("DataField")))
                fieldSource(o);
            o.parts = compileParts(text, open, close, n.flag(QStringLiteral("AllowExpressions"), true), where);
            o.single = o.parts.size() == 1 && o.parts[0].expr >= 0;
            const QString kind = n.attr(QStringLiteral("DisplayFormat.Kind"));
            if (kind == QLatin1String("fkNumeric")) o.format.kind = DisplayFormat::Kind::Numeric;
            else if (kind == QLatin1String("fkDateTime")) o.format.kind = DisplayFormat::Kind::DateTime;
            else if (kind == QLatin1String("fkBoolean")) o.format.kind = DisplayFormat::Kind::Boolean;
            o.format.format = n.attr(QStringLiteral("DisplayFormat.FormatStr"));
            o.format.separators = m_in.separators;
            const QString dec = n.attr(QStringLiteral("DisplayFormat.DecimalSeparator"));
            if (!dec.isEmpty()) o.format.separators.decimal = dec[0];
            const QString th = n.attr(QStringLiteral("DisplayFormat.ThousandSeparator"));
            if (n.has(QStringLiteral("DisplayFormat.ThousandSeparator")))
                o.format.separators.thousands = th.isEmpty() ? QChar() : th[0];
            // One character cannot mark both: the number is then written without grouping.
            if (o.format.separators.thousands == o.format.separators.decimal)
                o.format.separators.thousands = QChar();
            o.hideZeros = n.flag(QStringLiteral("HideZeros"));
            TextItem &t = o.proto;
            t.font = font;
            t.color = fontColor;
            t.fill = fillOf(n);
            t.frame = frameOf(n);
            t.gapX = n.number(QStringLiteral("GapX"), 2);
            t.gapY = n.number(QStringLiteral("GapY"), 1);
            t.wordWrap = n.flag(QStringLiteral("WordWrap"), true);
            t.rotation = int(n.number(QStringLiteral("Rotation"), 0));
            int align = 0;
            const QString h = n.attr(QStringLiteral("HAlign"), QStringLiteral("haLeft"));
            if (h == QLatin1String("haRight")) align |= Qt::AlignRight;
            else if (h == QLatin1String("haCenter")) align |= Qt::AlignHCenter;
            else align |= Qt::AlignLeft;
            t.justify = h == QLatin1String("haBlock");
            const QString v = n.attr(QStringLiteral("VAlign"), QStringLiteral("vaTop"));
            if (v == QLatin1String("vaBottom")) align |= Qt::AlignBottom;
            else if (v == QLatin1String("vaCenter")) align |= Qt::AlignVCenter;
            else align |= Qt::AlignTop;
            t.align = align;
            t.objectName = o.name;
            t.decimals = decimalsOf(o.format);
            const QString stretch = n.attr(QStringLiteral("StretchMode"));
            if (stretch == QLatin1String("smActualHeight")) o.stretch = CObject::Actual;
            else if (stretch == QLatin1String("smMaxHeight")) o.stretch = CObject::Max;
            o.autoWidth = n.flag(QStringLiteral("AutoWidth"));
            if (o.stretch == CObject::Actual || o.autoWidth)
                o.metrics.emplace(font);
        } else if (type == cls::Picture) {
            o.type = CObject::Picture;
            o.staticImage = decodePictureData(n.attr(QStringLiteral("Picture.PropData")));
            fieldSource(o);
            const QString link = n.attr(QStringLiteral("FileLink"));
            if (!link.isEmpty())
                o.linkParts = compileParts(link, QStringLiteral("["), QStringLiteral("]"), true, where);
            o.stretched = n.flag(QStringLiteral("Stretched"), true);
            o.keepAspect = n.flag(QStringLiteral("KeepAspectRatio"), true);
            o.center = n.flag(QStringLiteral("Center"), false);
            o.image.fill = fillOf(n);
            o.image.frame = frameOf(n);
        } else if (type == cls::Line) {
            o.type = CObject::Line;
            const Frame f = frameOf(n);
            o.line.width = f.width;
            o.line.color = f.color;
            o.line.style = f.style;
            const bool diagonal = n.flag(QStringLiteral("Diagonal"));
            const QRectF r = o.rect;
            if (diagonal) o.line.line = QLineF(r.topLeft(), r.bottomRight());
            else if (std::fabs(r.width()) >= std::fabs(r.height())) o.line.line = QLineF(r.left(), r.top(), r.right(), r.top());
            else o.line.line = QLineF(r.left(), r.top(), r.left(), r.bottom());
        } else if (type == cls::Shape) {
            o.type = CObject::Shape;
            const QString s = n.attr(QStringLiteral("Shape"), QStringLiteral("skRectangle"));
            static const std::pair<const char *, ShapeItem::Kind> kinds[] = {
                {"skRectangle", ShapeItem::Rectangle}, {"skRoundRectangle", ShapeItem::RoundRectangle},
                {"skEllipse", ShapeItem::Ellipse}, {"skTriangle", ShapeItem::Triangle},
                {"skDiamond", ShapeItem::Diamond}, {"skDiagonal1", ShapeItem::Diagonal1},
                {"skDiagonal2", ShapeItem::Diagonal2}};
            for (const auto &[name, kind] : kinds)
                if (s == QLatin1String(name)) o.shape.kind = kind;
            const Frame f = frameOf(n);
            o.shape.width = f.width;
            o.shape.color = f.color;
            o.shape.style = f.style;
            o.shape.fill = fillOf(n);
            o.shape.curve = n.number(QStringLiteral("Curve"), 2);
        } else if (type == cls::CheckBox) {
            o.type = CObject::Check;
            o.staticChecked = n.flag(QStringLiteral("Checked"), true);
            const QString e = n.attr(QStringLiteral("Expression"));
            if (!e.trimmed().isEmpty())
                o.expr = addExpression(e, where);
            else
                fieldSource(o);
            auto styleOf = [](const QString &s, CheckItem::Style fallback) {
                if (s.endsWith(QLatin1String("Cross")) && s.contains(QLatin1String("Line"))) return CheckItem::LineCross;
                if (s.endsWith(QLatin1String("Cross"))) return CheckItem::Cross;
                if (s.endsWith(QLatin1String("Check"))) return CheckItem::Check;
                if (s.endsWith(QLatin1String("Minus"))) return CheckItem::Minus;
                if (s.endsWith(QLatin1String("Empty"))) return CheckItem::Empty;
                return fallback;
            };
            o.check.checkedStyle = styleOf(n.attr(QStringLiteral("CheckStyle")), CheckItem::Cross);
            o.check.uncheckedStyle = styleOf(n.attr(QStringLiteral("UncheckStyle")), CheckItem::Empty);
            o.check.color = parseColor(n.attr(QStringLiteral("CheckColor")), Qt::black);
            o.check.fill = fillOf(n);
            o.check.frame = frameOf(n);
        } else if (type == cls::BarCode || type == cls::BarCode2D) {
            o.type = CObject::Barcode;
            o.barType = n.attr(QStringLiteral("BarType"),
                               type == cls::BarCode2D ? QStringLiteral("bcCodeQR") : QStringLiteral("bcCode39"));
            if (symbologyOf(o.barType) == 0)
                throw Error(QStringLiteral("%1: tipo de código de barras no reconocido \"%2\"").arg(where, o.barType));
            const QString e = n.attr(QStringLiteral("Expression"));
            if (!e.trimmed().isEmpty())
                o.expr = addExpression(e, where);
            else if (n.has(QStringLiteral("DataField")))
                fieldSource(o);
            QString text = n.attr(QStringLiteral("Text"));
            // The data may be stored as the hexadecimal digits of its UTF-8 bytes.
            const QString hex = n.attr(QStringLiteral("HexData")).trimmed();
            if (!hex.isEmpty()) {
                const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
                QStringDecoder utf8(QStringDecoder::Utf8);
                text = utf8.decode(bytes);
                if (utf8.hasError())
                    text = QString::fromLatin1(bytes);
            }
            o.showText = n.flag(QStringLiteral("ShowText"), type == cls::BarCode);
            o.barcode.font = font;
            o.barcode.color = parseColor(n.attr(QStringLiteral("Color")), QColor());
            o.barcode.fill = o.barcode.color;
            o.barcode.color = fontColor;
            o.barcode.rotation = int(n.number(QStringLiteral("Rotation"), 0));
            o.barcode.frame = frameOf(n);
            if (o.expr < 0 && o.dsSlot < 0) {
                // Static text; "[...]" inside it is an expression as in text objects.
                if (text.contains(u'[')) {
                    o.linkParts = compileParts(text, QStringLiteral("["), QStringLiteral("]"), true, where);
                } else {
                    o.staticData = text;
                    try {
                        o.barcode.drawing = encodeBarcode(o.barType, text);
                    } catch (const Error &err) {
                        throw Error(QStringLiteral("%1: %2").arg(where, err.text()));
                    }
                    if (o.showText) o.barcode.text = text;
                }
            }
        }
        band.objects.push_back(std::move(o));
    }

    void compilePage(const Node &pageNode)
    {
        auto page = std::make_unique<CPage>();
        CPage &pg = *page;
        m_compilingPage = &pg;
        pg.name = pageNode.name();
        double w = pageNode.number(QStringLiteral("PaperWidth"), 210);
        double h = pageNode.number(QStringLiteral("PaperHeight"), 297);
        if (pageNode.attr(QStringLiteral("Orientation")) == QLatin1String("poLandscape") && w < h)
            std::swap(w, h);
        pg.paper = QSizeF(mmToUnits(w), mmToUnits(h));
        pg.left = mmToUnits(pageNode.number(QStringLiteral("LeftMargin"), 10));
        pg.right = mmToUnits(pageNode.number(QStringLiteral("RightMargin"), 10));
        pg.top = mmToUnits(pageNode.number(QStringLiteral("TopMargin"), 10));
        pg.bottom = mmToUnits(pageNode.number(QStringLiteral("BottomMargin"), 10));
        pg.columns = std::clamp(int(pageNode.number(QStringLiteral("Columns"), 1)), 1, 32);
        if (pg.columns > 1) {
            const double width = pg.paper.width() - pg.left - pg.right;
            pg.columnWidth = pageNode.has(QStringLiteral("ColumnWidth"))
                                 ? mmToUnits(pageNode.number(QStringLiteral("ColumnWidth")))
                                 : width / pg.columns;
        }

        std::vector<const Node *> bandNodes;
        for (int i = 0; i < pageNode.childCount(); ++i)
            if (isBand(pageNode.child(i).type()))
                bandNodes.push_back(&pageNode.child(i));
        std::stable_sort(bandNodes.begin(), bandNodes.end(), [](const Node *a, const Node *b) {
            return a->number(QStringLiteral("Top")) < b->number(QStringLiteral("Top"));
        });
        for (const Node *bn : bandNodes) {
            auto band = std::make_unique<CBand>();
            CBand &b = *band;
            b.type = bn->type();
            b.kind = bandKindOf(b.type);
            b.name = bn->name();
            b.top = bn->number(QStringLiteral("Top"));
            b.left = bn->number(QStringLiteral("Left"));
            b.height = bn->number(QStringLiteral("Height"));
            b.stretched = bn->flag(QStringLiteral("Stretched"));
            b.startNewPage = bn->flag(QStringLiteral("StartNewPage"));
            b.printOnFirstPage = bn->flag(QStringLiteral("PrintOnFirstPage"), true);
            b.printOnLastPage = bn->flag(QStringLiteral("PrintOnLastPage"), true);
            b.reprintOnNewPage = bn->flag(QStringLiteral("ReprintOnNewPage"));
            b.printIfEmpty = bn->flag(QStringLiteral("PrintIfDetailEmpty"));
            b.visible = bn->flag(QStringLiteral("Visible"), true);
            b.childName = bn->attr(QStringLiteral("Child"));
            m_compilingBand = &b;
            if (isDataKind(b.kind)) {
                b.dataSetName = bn->attr(QStringLiteral("DataSetName"), bn->attr(QStringLiteral("DataSet")));
                b.rowCount = int(bn->number(QStringLiteral("RowCount"), 0));
                if (!b.dataSetName.isEmpty()) {
                    QString error;
                    b.dsSlot = dataSetSlot(b.dataSetName, &error);
                    if (b.dsSlot < 0)
                        throw Error(QStringLiteral("%1: %2").arg(b.name, error));
                }
                const QString filter = bn->attr(QStringLiteral("Filter"));
                if (!filter.trimmed().isEmpty()) {
                    b.filter = addExpression(filter, b.name);
                    b.keyed = b.dsSlot >= 0 && expr::keyMatch(m_exprs[size_t(b.filter)], b.dsSlot, &b.key);
                }
            }
            if (b.kind == BandKind::GroupHeader) {
                const QString cond = bn->attr(QStringLiteral("Condition"));
                if (!cond.trimmed().isEmpty())
                    b.condition = addExpression(cond, b.name);
            }
            pg.bands.push_back(std::move(band));
        }
        // Blocks: a data band with the column header and group headers above it and the
        // group footers and footer below it. A detail band belongs to the master band above
        // it, a sub-detail band to the detail band above it.
        CBand *pendingHeader = nullptr;
        std::vector<Group> pendingGroups;
        Block *lastMaster = nullptr, *lastDetail = nullptr, *last = nullptr;
        for (auto &bp : pg.bands) {
            CBand *b = bp.get();
            switch (b->kind) {
            case BandKind::ReportTitle: if (!pg.title) pg.title = b; break;
            case BandKind::ReportSummary: if (!pg.summary) pg.summary = b; break;
            case BandKind::PageHeader: if (!pg.pageHeader) pg.pageHeader = b; break;
            case BandKind::PageFooter: if (!pg.pageFooter) pg.pageFooter = b; break;
            case BandKind::ColumnHeader: if (!pg.columnHeader) pg.columnHeader = b; break;
            case BandKind::ColumnFooter: if (!pg.columnFooter) pg.columnFooter = b; break;
            case BandKind::Overlay: if (!pg.overlay) pg.overlay = b; break;
            case BandKind::Header: pendingHeader = b; break;
            case BandKind::GroupHeader: pendingGroups.push_back({b, nullptr, {}}); break;
            case BandKind::MasterData:
            case BandKind::DetailData:
            case BandKind::SubdetailData: {
                auto blk = std::make_unique<Block>();
                blk->header = pendingHeader;
                blk->groups = std::move(pendingGroups);
                blk->master = b;
                Block *parent = b->kind == BandKind::DetailData ? lastMaster
                                : b->kind == BandKind::SubdetailData ? (lastDetail ? lastDetail : lastMaster) : nullptr;
                last = blk.get();
                blk->parent = parent;
                if (parent)
                    parent->details.push_back(std::move(blk));
                else
                    pg.blocks.push_back(std::move(blk));
                if (!parent || b->kind == BandKind::MasterData) { lastMaster = last; lastDetail = nullptr; }
                else if (b->kind == BandKind::DetailData) lastDetail = last;
                pendingHeader = nullptr;
                pendingGroups.clear();
                break;
            }
            case BandKind::GroupFooter:
                // The innermost block that still has a group header without its footer.
                for (Block *blk = last; blk; blk = blk->parent) {
                    bool placed = false;
                    for (auto it = blk->groups.rbegin(); it != blk->groups.rend(); ++it)
                        if (!it->footer) { it->footer = b; placed = true; break; }
                    if (placed) break;
                }
                break;
            case BandKind::Footer:
                for (Block *blk = last; blk; blk = blk->parent)
                    if (!blk->footer) { blk->footer = b; break; }
                break;
            default:
                break;
            }
        }
        for (auto &bp : pg.bands)
            if (!bp->childName.isEmpty())
                for (auto &other : pg.bands)
                    if (other->kind == BandKind::Child && other->name.compare(bp->childName, Qt::CaseInsensitive) == 0)
                        bp->child = other.get();
        // Objects last, so that aggregates know their band and the blocks exist.
        for (size_t i = 0; i < bandNodes.size(); ++i) {
            CBand &b = *pg.bands[i];
            m_compilingBand = &b;
            for (int k = 0; k < bandNodes[i]->childCount(); ++k)
                compileObject(bandNodes[i]->child(k), b, *bandNodes[i]);
        }
        pg.pageObjects.name = pg.name;
        m_compilingBand = &pg.pageObjects;
        for (int k = 0; k < pageNode.childCount(); ++k)
            if (!isBand(pageNode.child(k).type()))
                compileObject(pageNode.child(k), pg.pageObjects, pageNode);
        m_compilingBand = nullptr;
        m_pages.push_back(std::move(page));
        m_compilingPage = nullptr;
    }

    static const Block *blockOf(const std::vector<std::unique_ptr<Block>> &blocks, const CBand *b)
    {
        for (const auto &blk : blocks) {
            if (blk->header == b || blk->master == b || blk->footer == b)
                return blk.get();
            for (const Group &g : blk->groups)
                if (g.header == b || g.footer == b)
                    return blk.get();
            if (const Block *inner = blockOf(blk->details, b))
                return inner;
        }
        return nullptr;
    }

    void resolveAggregates()
    {
        for (AggSlot &a : m_aggs) {
            if (!a.bandName.isEmpty()) {
                for (auto &pg : m_pages)
                    for (auto &b : pg->bands)
                        if (b->name.compare(a.bandName, Qt::CaseInsensitive) == 0)
                            a.master = b.get();
                if (!a.master || !isDataKind(a.master->kind))
                    throw Error(QStringLiteral("%1: la banda \"%2\" de la función de totales no es una banda de datos")
                                    .arg(a.placedIn ? a.placedIn->name : QString(), a.bandName));
            } else if (const Block *blk = blockOf(a.page->blocks, a.placedIn)) {
                a.master = blk->master;
            } else if (!a.page->blocks.empty()) {
                a.master = a.page->blocks.front()->master;
            }
        }
    }

    // ---- Layout ----

    struct Cursor {
        PreparedPage *page = nullptr;
        double y = 0;
        double bodyTop = 0;
        double columnTop = 0;
        int column = 0;
        double x = 0;             // offset of a subreport inside its band
    };

    std::shared_ptr<PreparedReport> layout()
    {
        m_out = std::make_shared<PreparedReport>();
        m_out->name = m_in.name;
        m_pageNumber = 0;
        m_marks.clear();
        for (AggSlot &a : m_aggs) resetAggregate(a);
        m_lastPage = nullptr;
        for (auto &pg : m_pages)
            if (!pg->subreport) m_lastPage = pg.get();
        for (auto &pg : m_pages) {
            if (pg->subreport)
                continue;
            m_page = pg.get();
            layoutPage(*pg);
        }
        if (m_out->pages.empty())
            m_out->pages.push_back(PreparedPage{QSizeF(mmToUnits(215.9), mmToUnits(279.4)), {}});
        // A bare [TotalPages#] is filled in now that the count is known.
        const QString total = QString::number(m_out->pages.size());
        for (const auto &[pageIndex, itemIndex] : m_marks) {
            auto &item = m_out->pages[size_t(pageIndex)].items[size_t(itemIndex)];
            if (auto *t = std::get_if<TextItem>(&item))
                t->text.replace(kTotalPagesMark, total);
        }
        return m_out;
    }

    static void resetAggregate(AggSlot &a)
    {
        a.sum = 0;
        a.count = 0;
        a.min = a.max = QVariant();
        a.integral = true;
    }

    void resetAggregatesOf(const CBand *b)
    {
        for (AggSlot &a : m_aggs)
            if (a.placedIn == b && !(a.flags & 2))
                resetAggregate(a);
    }

    // With `hiddenOnly`, the rows of a band that is not shown: only aggregates with flag 1
    // count them.
    void accumulate(const CBand *master, bool hiddenOnly = false)
    {
        for (AggSlot &a : m_aggs) {
            if (a.master != master || (hiddenOnly && !(a.flags & 1)))
                continue;
            QVariant v;
            try {
                v = expr::evaluate(a.arg, *this);
            } catch (const Error &e) {
                throw Error(QStringLiteral("%1: %2").arg(a.placedIn ? a.placedIn->name : master->name, e.text()));
            }
            if (a.kind == Aggregate::Count) { ++a.count; continue; }
            if (!v.isValid() || v.isNull())
                continue;
            bool ok = true;
            const double d = toNumber(v, &ok);
            if (a.kind == Aggregate::Min || a.kind == Aggregate::Max) {
                if (!a.min.isValid()) { a.min = v; a.max = v; }
                else {
                    if ((isNumber(v) && toNumber(v) < toNumber(a.min)) || (!isNumber(v) && valueToText(v) < valueToText(a.min))) a.min = v;
                    if ((isNumber(v) && toNumber(v) > toNumber(a.max)) || (!isNumber(v) && valueToText(v) > valueToText(a.max))) a.max = v;
                }
                ++a.count;
                continue;
            }
            if (!ok)
                throw Error(QStringLiteral("%1: la función de totales recibió \"%2\", que no es un número")
                                .arg(a.placedIn ? a.placedIn->name : master->name, valueToText(v)));
            if (!isIntegral(v)) a.integral = false;
            a.sum += d;
            ++a.count;
        }
    }

    // Height of a band with its chain of child bands, as designed.
    static double chainHeight(const CBand *b)
    {
        double h = 0;
        int n = 0;
        for (; b && n < kMaxBandChain; b = b->child, ++n)
            if (b->visible) h += b->height;
        return h;
    }

    double bodyBottom(const CPage &pg) const
    {
        double b = pg.paper.height() - pg.bottom;
        if (pg.pageFooter && pg.pageFooter->visible)
            b -= chainHeight(pg.pageFooter);
        if (pg.columnFooter && pg.columnFooter->visible)
            b -= chainHeight(pg.columnFooter);
        return b;
    }

    void startPage(CPage &pg, bool first)
    {
        if (int(m_out->pages.size()) >= m_maxPages)
            throw Error(QStringLiteral("el reporte pasa del límite de %1 páginas").arg(m_maxPages));
        m_out->pages.push_back(PreparedPage{pg.paper, {}});
        ++m_pageNumber;
        m_cur.page = &m_out->pages.back();
        m_cur.column = 0;
        m_cur.y = pg.top;
        if (!pg.pageObjects.objects.empty()) {
            emitBand(pg, pg.pageObjects, false);
            m_cur.y = pg.top;
        }
        if (first && pg.title && pg.title->visible)
            printChain(pg, *pg.title, /*allowBreak=*/false);
        if (pg.pageHeader && pg.pageHeader->visible && (!first || pg.pageHeader->printOnFirstPage))
            printChain(pg, *pg.pageHeader, false);
        m_cur.columnTop = m_cur.y;
        if (pg.columnHeader && pg.columnHeader->visible)
            printChain(pg, *pg.columnHeader, false);
        reprintHeaders(pg);
    }

    // Headers of the blocks being printed that repeat on a new page or column.
    void reprintHeaders(CPage &pg)
    {
        m_cur.bodyTop = m_cur.y;
        for (Block *blk : m_active) {
            if (blk->header && blk->header->reprintOnNewPage && blk->headerPrinted)
                printChain(pg, *blk->header, false);
            for (const Group &g : blk->groups)
                if (g.header->reprintOnNewPage && blk->inGroups)
                    printChain(pg, *g.header, false);
        }
        m_cur.bodyTop = m_cur.y;
    }

    void endPage(CPage &pg, bool last)
    {
        const int column = m_cur.column;
        m_cur.column = 0;
        if (pg.columnFooter && pg.columnFooter->visible) {
            m_cur.y = bodyBottom(pg);
            printChain(pg, *pg.columnFooter, false);
        }
        if (pg.pageFooter && pg.pageFooter->visible && (!last || pg.pageFooter->printOnLastPage)
            && (m_pageNumber > 1 || pg.pageFooter->printOnFirstPage)) {
            m_cur.y = pg.paper.height() - pg.bottom - chainHeight(pg.pageFooter);
            printChain(pg, *pg.pageFooter, false);
        }
        if (pg.overlay && pg.overlay->visible) {
            m_cur.y = pg.top;
            printChain(pg, *pg.overlay, false);
        }
        m_cur.column = column;
        if (pg.pageFooter)
            resetAggregatesOf(pg.pageFooter);
    }

    void newPage(CPage &pg)
    {
        if (pg.columns > 1 && m_cur.column + 1 < pg.columns && !m_noBreak) {
            // The next column of the same page, below the page header.
            ++m_cur.column;
            m_cur.y = m_cur.columnTop;
            reprintHeaders(pg);
            return;
        }
        if (m_noBreak)
            return;
        endPage(pg, false);
        startPage(pg, false);
    }

    // The rows a data band shows now: those of its data set (run again when its query reads
    // the current row of another band) or its RowCount, kept by its filter.
    std::vector<int> rowsOf(CBand &band)
    {
        std::vector<int> rows;
        DsSlot *ds = band.dsSlot >= 0 ? &m_ds[size_t(band.dsSlot)] : nullptr;
        if (ds && ds->dependent && ds->query)
            ds->ds = runQuery(*ds->query);
        const int count = ds ? ds->ds->rowCount() : band.rowCount;
        if (band.filter < 0) {
            rows.resize(size_t(count));
            for (int r = 0; r < count; ++r) rows[size_t(r)] = r;
            return rows;
        }
        if (band.keyed) {
            if (band.indexed != ds->ds.get()) {
                band.index.clear();
                for (int r = 0; r < count; ++r)
                    band.index[keyOf(ds->ds->value(r, band.key.column))].push_back(r);
                band.indexed = ds->ds.get();
            }
            QVariant v;
            try {
                v = expr::evaluate(band.key.value, *this);
            } catch (const Error &e) {
                throw Error(QStringLiteral("%1: %2").arg(band.name, e.text()));
            }
            auto it = band.index.constFind(keyOf(v));
            if (it != band.index.constEnd()) rows = *it;
            return rows;
        }
        const int saved = ds ? ds->row : 0;
        for (int r = 0; r < count; ++r) {
            if (ds) ds->row = r;
            if (expr::truthy(evalIn(band.name, band.filter)))
                rows.push_back(r);
        }
        if (ds) ds->row = saved;
        return rows;
    }

    static QString keyOf(const QVariant &v)
    {
        if (!v.isValid() || v.isNull()) return QString();
        if (isNumber(v) || v.typeId() == QMetaType::Bool) return QStringLiteral("n") + QString::number(toNumber(v), 'g', 17);
        if (isDateLike(v)) return QStringLiteral("d") + toDateTime(v).toString(Qt::ISODateWithMs);
        const QString t = v.toString();
        bool ok = false;
        const double d = t.trimmed().toDouble(&ok);
        if (ok) return QStringLiteral("n") + QString::number(d, 'g', 17);
        return QStringLiteral("s") + t;
    }

    void layoutPage(CPage &pg)
    {
        m_active.clear();
        startPage(pg, true);
        for (auto &blk : pg.blocks) {
            std::vector<int> rows = rowsOf(*blk->master);
            printBlock(pg, *blk, rows);
        }
        if (pg.summary && pg.summary->visible)
            printBand(pg, *pg.summary);
        endPage(pg, &pg == m_lastPage);
    }

    void printBlock(CPage &pg, Block &blk, const std::vector<int> &rows)
    {
        CBand *master = blk.master;
        if (m_active.size() >= size_t(kMaxBandChain))
            return;
        if (!master->visible) {
            if (master->dsSlot >= 0) {
                DsSlot &hidden = m_ds[size_t(master->dsSlot)];
                const int saved = hidden.row;
                for (int r : rows) {
                    hidden.row = r;
                    accumulate(master, true);
                }
                hidden.row = saved;
            }
            return;
        }
        if (rows.empty() && !master->printIfEmpty)
            return;
        DsSlot *ds = master->dsSlot >= 0 ? &m_ds[size_t(master->dsSlot)] : nullptr;
        const int savedRow = ds ? ds->row : 0;
        const int savedLine = m_line;
        m_active.push_back(&blk);
        blk.headerPrinted = false;
        blk.inGroups = false;
        m_line = rows.empty() ? 0 : 1;
        if (ds && !rows.empty()) ds->row = rows.front();
        if (blk.header && blk.header->visible) {
            printBand(pg, *blk.header);
            blk.headerPrinted = true;
        }
        for (Group &g : blk.groups) g.last = QVariant();
        std::vector<std::vector<int>> detailRows(blk.details.size());
        bool anyPrinted = false;
        int previous = -1;
        for (size_t i = 0; i < rows.size(); ++i) {
            const int r = rows[i];
            if (ds) ds->row = r;
            m_line = int(i) + 1;
            // A master row whose detail bands are all empty is left out unless the band
            // says PrintIfDetailEmpty.
            if (!blk.details.empty()) {
                bool any = false;
                for (size_t d = 0; d < blk.details.size(); ++d) {
                    detailRows[d] = rowsOf(*blk.details[d]->master);
                    if (!detailRows[d].empty() && blk.details[d]->master->visible) any = true;
                }
                if (!any && !master->printIfEmpty)
                    continue;
            }
            // The first group level whose value changed.
            int changed = -1;
            std::vector<QVariant> values(blk.groups.size());
            for (size_t gi = 0; gi < blk.groups.size(); ++gi) {
                const Group &g = blk.groups[gi];
                values[gi] = g.header->condition >= 0 ? evalIn(g.header->name, g.header->condition) : QVariant();
                if (changed < 0 && (!anyPrinted || !sameValue(values[gi], g.last)))
                    changed = int(gi);
            }
            if (changed >= 0) {
                if (anyPrinted) {
                    if (ds) ds->row = previous;
                    for (int gi = int(blk.groups.size()) - 1; gi >= changed; --gi)
                        printGroupFooter(pg, blk.groups[size_t(gi)]);
                    if (ds) ds->row = r;
                }
                blk.inGroups = false;
                for (size_t gi = size_t(changed); gi < blk.groups.size(); ++gi) {
                    Group &g = blk.groups[gi];
                    g.last = values[gi];
                    if (g.footer) resetAggregatesOf(g.footer);
                    resetAggregatesOf(g.header);
                    if (g.header->visible) {
                        if (g.header->startNewPage && anyPrinted)
                            newPageIfUsed(pg);
                        printBand(pg, *g.header);
                    }
                }
                blk.inGroups = true;
            }
            if (master->startNewPage && anyPrinted)
                newPageIfUsed(pg);
            printBand(pg, *master);
            // After printing, so that a row moved to the next page counts there.
            accumulate(master);
            for (size_t d = 0; d < blk.details.size(); ++d)
                printBlock(pg, *blk.details[d], detailRows[d]);
            anyPrinted = true;
            previous = r;
        }
        if (ds && previous >= 0) ds->row = previous;
        if (anyPrinted)
            for (int gi = int(blk.groups.size()) - 1; gi >= 0; --gi)
                printGroupFooter(pg, blk.groups[size_t(gi)]);
        blk.inGroups = false;
        if (blk.footer && blk.footer->visible) {
            printBand(pg, *blk.footer);
            resetAggregatesOf(blk.footer);
        }
        m_active.pop_back();
        blk.headerPrinted = false;
        m_line = savedLine;
        if (ds) ds->row = savedRow;
    }

    void printGroupFooter(CPage &pg, Group &g)
    {
        if (g.footer && g.footer->visible) {
            printBand(pg, *g.footer);
            resetAggregatesOf(g.footer);
        }
    }

    static bool sameValue(const QVariant &a, const QVariant &b)
    {
        if (a.isValid() != b.isValid()) return false;
        if (isNumber(a) && isNumber(b)) return a.toDouble() == b.toDouble();
        return a == b;
    }

    QVariant evalIn(const QString &where, int index) const
    {
        try {
            return eval(index);
        } catch (const Error &e) {
            throw Error(QStringLiteral("%1: %2").arg(where, e.text()));
        }
    }

    void newPageIfUsed(CPage &pg)
    {
        if (m_cur.y > m_cur.bodyTop + 0.01)
            newPage(pg);
    }

    void printBand(CPage &pg, CBand &b) { printChain(pg, b, true); }

    // A band and its chain of child bands (bounded, so that a loop of children ends).
    void printChain(CPage &pg, CBand &b, bool allowBreak)
    {
        emitBand(pg, b, allowBreak);
        int n = 0;
        for (CBand *c = b.child; c && n < kMaxBandChain; c = c->child, ++n)
            if (c->visible)
                emitBand(pg, *c, allowBreak);
    }

    // Lays one band out at the cursor; with allowBreak a band that does not fit starts a new
    // page (unless the page body is still empty).
    void emitBand(CPage &pg, CBand &b, bool allowBreak)
    {
        std::vector<Item> items;
        std::vector<int> marked;
        double height = renderBand(b, items, marked);
        if (allowBreak && !m_noBreak && m_cur.y + height > bodyBottom(pg) + 0.01 && m_cur.y > m_cur.bodyTop + 0.01) {
            newPage(pg);
            items.clear();
            marked.clear();
            height = renderBand(b, items, marked);
        }
        const double dx = pg.left + b.left + m_cur.column * pg.columnWidth + m_cur.x;
        const double dy = m_cur.y;
        const int base = int(m_cur.page->items.size());
        for (Item &it : items) {
            std::visit([dx, dy](auto &i) {
                using T = std::decay_t<decltype(i)>;
                if constexpr (std::is_same_v<T, LineItem>) i.line.translate(dx, dy);
                else if constexpr (std::is_same_v<T, ImageItem>) { i.rect.translate(dx, dy); i.box.translate(dx, dy); }
                else i.rect.translate(dx, dy);
            }, it);
            m_cur.page->items.push_back(std::move(it));
        }
        for (int k : marked)
            m_marks.emplace_back(int(m_out->pages.size()) - 1, base + k);
        m_cur.y += height;
    }

    QString partsText(const std::vector<Part> &parts, const CObject &o, bool *mark, QVariant *single)
    {
        QString text;
        for (const Part &p : parts) {
            if (p.expr < 0) { text += p.literal; continue; }
            if (p.totalPages && !m_twoPass) {
                text += kTotalPagesMark;
                if (mark) *mark = true;
                continue;
            }
            const QVariant v = eval(p.expr);
            if (single) *single = v;
            if (o.hideZeros && isNumber(v) && v.toDouble() == 0)
                continue;
            text += p.format ? p.format->apply(v) : o.format.apply(v);
        }
        return text;
    }

    double renderBand(CBand &b, std::vector<Item> &items, std::vector<int> &marked)
    {
        double height = b.height;
        std::vector<std::pair<size_t, const CObject *>> maxStretch;
        for (const CObject &o : b.objects) {
            try {
                renderObject(b, o, items, marked, &height, maxStretch);
            } catch (const Error &e) {
                throw Error(QStringLiteral("%1: %2").arg(o.name.isEmpty() ? b.name : o.name, e.text()));
            }
        }
        for (const auto &[index, o] : maxStretch)
            if (auto *t = std::get_if<TextItem>(&items[index]))
                t->rect.setBottom(std::max(t->rect.bottom(), height));
        return height;
    }

    void renderObject(CBand &b, const CObject &o, std::vector<Item> &items, std::vector<int> &marked,
                      double *height, std::vector<std::pair<size_t, const CObject *>> &maxStretch)
    {
        switch (o.type) {
        case CObject::Memo: {
            TextItem t = o.proto;
            t.rect = o.rect;
            bool mark = false;
            QVariant single;
            if (o.dsSlot >= 0 && o.parts.empty())
                t.text = o.format.apply(field(o.dsSlot, o.column));
            else
                t.text = partsText(o.parts, o, &mark, o.single ? &single : nullptr);
            if (o.single && isNumber(single))
                t.value = single;
            if (o.autoWidth && o.metrics) {
                // The box takes the width of its longest line; the left edge stays.
                double widest = 0;
                for (const QString &line : t.text.split(u'\n'))
                    widest = std::max(widest, o.metrics->horizontalAdvance(line));
                t.rect.setWidth(std::ceil(widest) + 2 * t.gapX);
            }
            if (b.stretched && o.stretch == CObject::Actual && o.metrics && !t.text.isEmpty()) {
                const double w = std::max(1.0, t.rect.width() - 2 * t.gapX);
                const QRectF need = o.metrics->boundingRect(QRectF(0, 0, w, 1e6), textFlags(t), t.text);
                const double h = need.height() + 2 * t.gapY;
                if (h > t.rect.height())
                    t.rect.setHeight(h);
                *height = std::max(*height, t.rect.bottom());
            }
            if (b.stretched && o.stretch == CObject::Max)
                maxStretch.emplace_back(items.size(), &o);
            if (mark)
                marked.push_back(int(items.size()));
            items.emplace_back(std::move(t));
            break;
        }
        case CObject::Picture: {
            QImage img = o.staticImage;
            if (o.dsSlot >= 0) {
                const QVariant v = field(o.dsSlot, o.column);
                img = imageFromBytes(v.toByteArray());
            } else if (!o.linkParts.empty()) {
                const QString path = partsText(o.linkParts, o, nullptr, nullptr).trimmed();
                if (!path.isEmpty())
                    img = QImage(path);
            }
            ImageItem i = o.image;
            i.box = o.rect;
            i.image = img;
            QRectF target = o.rect;
            if (!img.isNull()) {
                double iw = img.width(), ih = img.height();
                if (img.dotsPerMeterX() > 0) iw = img.width() / (img.dotsPerMeterX() * 0.0254) * 96.0;
                if (img.dotsPerMeterY() > 0) ih = img.height() / (img.dotsPerMeterY() * 0.0254) * 96.0;
                if (o.stretched) {
                    if (o.keepAspect) {
                        const double s = std::min(o.rect.width() / iw, o.rect.height() / ih);
                        iw *= s;
                        ih *= s;
                    } else {
                        iw = o.rect.width();
                        ih = o.rect.height();
                    }
                }
                target = QRectF(o.rect.left(), o.rect.top(), iw, ih);
                if (o.center)
                    target.moveCenter(o.rect.center());
            }
            i.rect = target;
            items.emplace_back(std::move(i));
            break;
        }
        case CObject::Line: items.emplace_back(o.line); break;
        case CObject::Subreport: renderSubreport(b, o, items, height); break;
        case CObject::Shape: {
            ShapeItem s = o.shape;
            s.rect = o.rect;
            items.emplace_back(s);
            break;
        }
        case CObject::Check: {
            CheckItem c = o.check;
            c.rect = o.rect;
            if (o.expr >= 0) c.checked = checkValue(eval(o.expr));
            else if (o.dsSlot >= 0) c.checked = checkValue(field(o.dsSlot, o.column));
            else c.checked = o.staticChecked;
            items.emplace_back(c);
            break;
        }
        case CObject::Barcode: {
            BarcodeItem bc = o.barcode;
            bc.rect = o.rect;
            if (!bc.drawing) {
                QString data;
                if (o.expr >= 0) data = valueToText(eval(o.expr), m_in.separators);
                else if (o.dsSlot >= 0) data = valueToText(field(o.dsSlot, o.column), m_in.separators);
                else data = partsText(o.linkParts, o, nullptr, nullptr);
                data = data.trimmed();
                bc.drawing = encodeBarcode(o.barType, data);
                if (o.showText) bc.text = data;
            }
            items.emplace_back(std::move(bc));
            break;
        }
        }
    }

    // The bands of the subreport's page, laid out from the object's place in the band without
    // page breaks; the band grows to hold them.
    void renderSubreport(CBand &band, const CObject &o, std::vector<Item> &items, double *height)
    {
        CPage &sub = *o.subPage;
        if (m_subreportDepth >= 8)
            throw Error(QStringLiteral("los subreportes se anidan más de 8 veces"));
        const Cursor saved = m_cur;
        const bool savedNoBreak = m_noBreak;
        std::vector<Block *> savedActive;
        savedActive.swap(m_active);
        PreparedPage scratch;
        m_cur = Cursor();
        m_cur.page = &scratch;
        m_cur.y = o.rect.top();
        m_cur.bodyTop = m_cur.y;
        m_cur.x = o.rect.left() - sub.left;
        m_noBreak = true;
        ++m_subreportDepth;
        const size_t marks = m_marks.size();
        try {
            if (sub.title && sub.title->visible) printBand(sub, *sub.title);
            for (auto &blk : sub.blocks) {
                std::vector<int> rows = rowsOf(*blk->master);
                printBlock(sub, *blk, rows);
            }
            if (sub.summary && sub.summary->visible) printBand(sub, *sub.summary);
        } catch (...) {
            --m_subreportDepth;
            m_cur = saved;
            m_noBreak = savedNoBreak;
            m_active.swap(savedActive);
            throw;
        }
        --m_subreportDepth;
        m_marks.resize(marks);
        const double bottom = m_cur.y;
        m_cur = saved;
        m_noBreak = savedNoBreak;
        m_active.swap(savedActive);
        (void)band;
        for (Item &it : scratch.items)
            items.push_back(std::move(it));
        *height = std::max(*height, bottom);
    }

    static bool checkValue(const QVariant &v)
    {
        if (v.typeId() == QMetaType::QString) {
            const QString t = v.toString().trimmed();
            return t.compare(QStringLiteral("S"), Qt::CaseInsensitive) == 0
                   || t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 || t == QStringLiteral("1");
        }
        return expr::truthy(v);
    }

    const Template &m_t;
    const PrepareInput &m_in;
    QDateTime m_now;
    std::vector<std::unique_ptr<CPage>> m_pages;
    std::deque<Expression> m_exprs;
    std::deque<DsSlot> m_ds;
    std::vector<VarSlot> m_vars;
    std::vector<AggSlot> m_aggs;
    CPage *m_compilingPage = nullptr;
    CBand *m_compilingBand = nullptr;
    bool m_twoPass = false;
    int m_totalPages = 0;
    // Layout state.
    std::shared_ptr<PreparedReport> m_out;
    CPage *m_page = nullptr;
    Cursor m_cur;
    int m_pageNumber = 0;
    int m_line = 0;
    std::vector<Block *> m_active;   // blocks being printed, outermost first
    CPage *m_lastPage = nullptr;
    bool m_noBreak = false;          // laying out a subreport: no page breaks
    int m_maxPages = kDefaultMaxPages;
    std::vector<std::pair<int, int>> m_marks;
    QStringList m_notices;
    int m_subreportDepth = 0;
    QList<const Node *> m_opening;   // queries being opened, innermost last
};

} // namespace

PreparedPtr prepareTemplate(const Template &tmpl, const PrepareInput &input)
{
    Preparer p(tmpl, input);
    return p.run();
}

} // namespace reports
