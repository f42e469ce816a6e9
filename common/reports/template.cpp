#include "reports/template.h"

#include "reports/error.h"
#include "reports/units.h"

#include <QDateTime>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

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

void readElement(QXmlStreamReader &xml, Node &node)
{
    for (const QXmlStreamAttribute &a : xml.attributes())
        node.setAttr(a.qualifiedName().toString(), a.value().toString());
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            Node &child = node.append(Node(xml.name().toString()));
            readElement(xml, child);
        } else if (xml.isCharacters() && !xml.isWhitespace()) {
            node.setText(node.text() + xml.text().toString());
        } else if (xml.isEndElement()) {
            return;
        }
    }
}

void writeElement(QXmlStreamWriter &xml, const Node &node)
{
    xml.writeStartElement(node.type());
    for (const auto &[k, v] : node.attributes())
        xml.writeAttribute(k, v);
    if (!node.text().isEmpty())
        xml.writeCharacters(node.text());
    for (int i = 0; i < node.childCount(); ++i)
        writeElement(xml, node.child(i));
    xml.writeEndElement();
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
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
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

Template Template::fromXml(const QByteArray &data)
{
    QXmlStreamReader xml(data);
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
            readElement(xml, t.m_root);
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
    return t;
}

QByteArray Template::toXml() const
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument(QStringLiteral("1.0"), false);
    writeElement(xml, m_root);
    xml.writeEndDocument();
    return out;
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
