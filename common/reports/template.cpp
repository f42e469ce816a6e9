#include "reports/template.h"

#include "reports/error.h"
#include "reports/units.h"

#include <QDateTime>
#include <QXmlStreamReader>
#include <QStringDecoder>

namespace reports {

namespace {

const QStringList &bandTypes()
{
    static const QStringList types = {
        cls::ReportTitle, cls::ReportSummary, cls::PageHeader, cls::PageFooter, cls::Header,
        cls::Footer, cls::MasterData, cls::GroupHeader, cls::GroupFooter,
        QStringLiteral("TfrxDetailData"), QStringLiteral("TfrxSubdetailData"),
        QStringLiteral("TfrxChild"), QStringLiteral("TfrxColumnHeader"),
        QStringLiteral("TfrxColumnFooter"), QStringLiteral("TfrxOverlay"),
    };
    return types;
}

const QStringList &objectTypes()
{
    static const QStringList types = {cls::Memo, cls::SysMemo, cls::Picture, cls::Line,
                                      cls::Shape, cls::CheckBox, cls::BarCode, cls::BarCode2D};
    return types;
}

// Elements nested deeper than this are refused: the reader is recursive.
constexpr int kMaxElementDepth = 64;

void readElement(QXmlStreamReader &xml, Node &node, int depth)
{
    if (depth > kMaxElementDepth)
        throw Error(QStringLiteral("los elementos se anidan más de %1 niveles (línea %2, columna %3)")
                        .arg(kMaxElementDepth).arg(xml.lineNumber()).arg(xml.columnNumber()));
    for (const QXmlStreamAttribute &a : xml.attributes())
        node.setAttr(a.qualifiedName().toString(), a.value().toString());
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            Node &child = node.append(Node(xml.name().toString()));
            readElement(xml, child, depth + 1);
        } else if (xml.isCharacters() && !xml.isWhitespace()) {
            node.setText(node.text() + xml.text().toString());
        } else if (xml.isEndElement()) {
            return;
        }
    }
}

// Text escaped as the format's own writer does: character references for quotes, angle
// brackets, ampersands and line breaks; other characters as UTF-8.
void appendEscaped(QString &out, const QString &text)
{
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&#38;"); break;
        case '"': out += QLatin1String("&#34;"); break;
        case '<': out += QLatin1String("&#60;"); break;
        case '>': out += QLatin1String("&#62;"); break;
        case '\r': out += QLatin1String("&#13;"); break;
        case '\n': out += QLatin1String("&#10;"); break;
        case '\t': out += QLatin1String("&#9;"); break;
        default:
            if (c.unicode() < 0x20) out += QStringLiteral("&#%1;").arg(c.unicode());
            else out += c;
        }
    }
}

void writeElement(QString &out, const Node &node, int depth, const QString &lineEnd)
{
    out += QString(depth * 2, u' ');
    out += u'<' + node.type();
    for (const auto &[k, v] : node.attributes()) {
        out += u' ' + k + QLatin1String("=\"");
        appendEscaped(out, v);
        out += u'"';
    }
    if (node.childCount() == 0 && node.text().isEmpty()) {
        out += QLatin1String("/>") + lineEnd;
        return;
    }
    out += u'>';
    appendEscaped(out, node.text());
    if (node.childCount() > 0) {
        out += lineEnd;
        for (int i = 0; i < node.childCount(); ++i)
            writeElement(out, node.child(i), depth + 1, lineEnd);
        out += QString(depth * 2, u' ');
    }
    out += QLatin1String("</") + node.type() + u'>' + lineEnd;
}

// Windows-1252 for the bytes 0x80-0x9F; the rest are the Latin-1 code points.
QString fromWindows1252(const QByteArray &bytes)
{
    static const char16_t high[32] = {
        0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D, 0x017D, 0x8F,
        0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178};
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out += (b >= 0x80 && b < 0xA0) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return out;
}


void collectQueries(const Node &n, std::vector<const Node *> &out)
{
    if (isQuery(n.type()))
        out.push_back(&n);
    for (int i = 0; i < n.childCount(); ++i)
        collectQueries(n.child(i), out);
}

const QString kDescription = QStringLiteral("ReportOptions.Description.Text");

} // namespace

bool isBand(const QString &type) { return bandTypes().contains(type); }
bool isReportObject(const QString &type) { return objectTypes().contains(type); }
bool isQuery(const QString &type)
{
    return type.startsWith(QStringLiteral("Tfrx")) && type.endsWith(QStringLiteral("Query"));
}

Template::Template(PaperFormat paper) : m_root(cls::Report)
{
    const QString now = storedDateTime(QDateTime::currentDateTime());
    m_root.setAttr(QStringLiteral("Version"), QStringLiteral("5.0"));
    m_root.setAttr(QStringLiteral("DotMatrixReport"), QStringLiteral("False"));
    m_root.setAttr(QStringLiteral("IniFile"), QStringLiteral("\\Software\\Fast Reports"));
    m_root.setAttr(QStringLiteral("PreviewOptions.Zoom"), QStringLiteral("1"));
    m_root.setAttr(QStringLiteral("PrintOptions.Printer"), QStringLiteral("Default"));
    m_root.setAttr(QStringLiteral("ReportOptions.CreateDate"), now);
    m_root.setAttr(QStringLiteral("ReportOptions.LastChange"), now);
    m_root.setAttr(QStringLiteral("ScriptLanguage"), QStringLiteral("PascalScript"));
    m_root.setAttr(QStringLiteral("ScriptText.Text"), QStringLiteral("begin\r\n\r\nend."));
    m_root.append(Node(QStringLiteral("Datasets")));
    m_root.append(Node(QStringLiteral("Variables")));
    m_root.append(Node(QStringLiteral("Style")));
    m_root.append(newPage(paper, 1));
}

Node Template::newPage(PaperFormat paper, int number)
{
    Node page(cls::ReportPage);
    page.setAttr(QStringLiteral("Name"), QStringLiteral("Page%1").arg(number));
    const bool a4 = paper == PaperFormat::A4;
    page.setNumber(QStringLiteral("PaperWidth"), a4 ? 210 : 215.9);
    page.setNumber(QStringLiteral("PaperHeight"), a4 ? 297 : 279.4);
    page.setAttr(QStringLiteral("PaperSize"), a4 ? QStringLiteral("9") : QStringLiteral("1"));
    for (const char *m : {"LeftMargin", "RightMargin", "TopMargin", "BottomMargin"})
        page.setAttr(QString::fromLatin1(m), QStringLiteral("10"));
    page.setAttr(QStringLiteral("Orientation"), QStringLiteral("poPortrait"));
    return page;
}

QString Template::storedDateTime(const QDateTime &when)
{
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
    const double serial = double(base.msecsTo(when)) / 86400000.0;
    QString text = QString::number(serial, 'f', 10);
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
    return text;
}

Template Template::fromXml(const QByteArray &data)
{
    // A file that says UTF-8 but holds other bytes was written in the Windows code page.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(data);
    if (utf8.hasError())
        text = fromWindows1252(data);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QXmlStreamReader xml(text);
    Template t;
    t.m_root = Node();
    bool seenRoot = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() != cls::Report)
                throw Error(QStringLiteral("no es una plantilla de reporte (el elemento raíz es \"%1\", se esperaba \"TfrxReport\")")
                                .arg(xml.name().toString()));
            t.m_root.setType(cls::Report);
            readElement(xml, t.m_root, 1);
            seenRoot = true;
            break;
        }
    }
    while (!xml.hasError() && !xml.atEnd())
        xml.readNext();
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        throw Error(QStringLiteral("XML no válido en la línea %1, columna %2: %3")
                        .arg(xml.lineNumber()).arg(xml.columnNumber()).arg(xml.errorString()));
    if (xml.hasError() || !seenRoot)
        throw Error(seenRoot ? QStringLiteral("el archivo está incompleto (línea %1)").arg(xml.lineNumber())
                             : QStringLiteral("el archivo está vacío o no es XML"));
    t.m_source = data;
    t.m_sourceRoot = std::make_shared<const Node>(t.m_root);
    t.m_lineEnd = data.contains("\r\n") || !data.contains('\n') ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    return t;
}

QByteArray Template::toXml() const
{
    if (m_sourceRoot && *m_sourceRoot == m_root)
        return m_source;
    const QString lineEnd = QString::fromLatin1(m_lineEnd);
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>") + lineEnd;
    writeElement(out, m_root, 0, lineEnd);
    return out.toUtf8();
}

std::vector<Node *> Template::reportPages()
{
    std::vector<Node *> out;
    for (int i = 0; i < m_root.childCount(); ++i)
        if (m_root.child(i).type() == cls::ReportPage)
            out.push_back(&m_root.child(i));
    return out;
}

std::vector<const Node *> Template::reportPages() const
{
    std::vector<const Node *> out;
    for (Node *n : const_cast<Template *>(this)->reportPages())
        out.push_back(n);
    return out;
}

QString Template::description() const
{
    QString d = m_root.attr(kDescription);
    d.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    d.replace(u'\r', u'\n');
    return d;
}

QStringList Template::descriptionLines() const
{
    const QString d = description();
    if (d.isEmpty())
        return {};
    return d.split(u'\n');
}

void Template::setDescription(const QString &text)
{
    QString d = text;
    d.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    d.replace(u'\n', QStringLiteral("\r\n"));
    if (d.isEmpty())
        m_root.removeAttr(kDescription);
    else
        m_root.setAttr(kDescription, d);
}

QStringList Template::variableNames() const
{
    QStringList out;
    if (const Node *vars = m_root.firstChild(QStringLiteral("Variables")))
        for (int i = 0; i < vars->childCount(); ++i) {
            const QString n = vars->child(i).attr(QStringLiteral("Name"));
            if (!n.isEmpty() && !n.startsWith(u' '))
                out << n;
        }
    return out;
}

QString Template::variableExpression(const QString &name) const
{
    if (const Node *vars = m_root.firstChild(QStringLiteral("Variables")))
        for (int i = 0; i < vars->childCount(); ++i)
            if (vars->child(i).attr(QStringLiteral("Name")).compare(name, Qt::CaseInsensitive) == 0)
                return vars->child(i).attr(QStringLiteral("Value"));
    return {};
}

void Template::setVariableExpression(const QString &name, const QString &expression)
{
    Node *vars = m_root.firstChild(QStringLiteral("Variables"));
    if (!vars)
        vars = &m_root.insert(0, Node(QStringLiteral("Variables")));
    for (int i = 0; i < vars->childCount(); ++i)
        if (vars->child(i).attr(QStringLiteral("Name")).compare(name, Qt::CaseInsensitive) == 0) {
            vars->child(i).setAttr(QStringLiteral("Value"), expression);
            return;
        }
    Node item(QStringLiteral("item"));
    item.setAttr(QStringLiteral("Name"), name);
    item.setAttr(QStringLiteral("Value"), expression);
    vars->append(std::move(item));
}

std::vector<const Node *> Template::queries() const
{
    std::vector<const Node *> out;
    collectQueries(m_root, out);
    return out;
}

double pageContentWidth(const Node &page)
{
    return mmToUnits(page.number(QStringLiteral("PaperWidth"), 210)
                     - page.number(QStringLiteral("LeftMargin"), 10)
                     - page.number(QStringLiteral("RightMargin"), 10));
}

} // namespace reports
