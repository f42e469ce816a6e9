// Compiling a template: its pages, bands and objects with their expressions, data sources and
// aggregates, resolved once before any page is laid out.
#include "reports/preparer.h"

#include "reports/barcode.h"
#include "reports/paint.h"
#include "reports/picture.h"
#include "reports/units.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <cmath>

namespace reports::preparing {

namespace {

// Maps a band's type name to its kind by exact, case-sensitive comparison. Any other name becomes
// Other, which the block builder in compilePage passes over.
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

// Splits the format tag off an expression: " #n..." (number), " #d..." (date and time) or
// " #b..." (texts for false and true), outside quotes; the blank before "#" is required.
std::optional<DisplayFormat> splitInlineFormat(QString &expression, const NumberSeparators &separators)
{
    // at keeps the last blank-hash-letter found outside quotes, so a later tag wins. The loop
    // stops two characters early so that expression[i + 2] is in range, and a tag whose letter is
    // the last character still matches, with an empty format.
    int at = -1;
    QChar quote;
    for (int i = 0; i + 2 < expression.size(); ++i) {
        const QChar c = expression[i];
        // Inside quotes, every character up to the matching quote is skipped, so a "#n" within a
        // string literal is not a tag.
        if (!quote.isNull()) { if (c == quote) quote = QChar(); continue; }
        if (c == u'\'' || c == u'"') { quote = c; continue; }
        if (c.isSpace() && expression[i + 1] == u'#' && QStringLiteral("nNdDbB").contains(expression[i + 2]))
            at = i;
    }
    if (at < 0)
        return std::nullopt;
    DisplayFormat f;
    // Only n, d or b can reach here, so anything that is neither n nor d is Boolean.
    const QChar kind = expression[at + 2].toLower();
    f.kind = kind == u'n' ? DisplayFormat::Kind::Numeric
             : kind == u'd' ? DisplayFormat::Kind::DateTime : DisplayFormat::Kind::Boolean;
    f.format = expression.mid(at + 3);
    f.separators = separators;
    // Example: "Total #n%2,2n" yields the format "%2.2n", a comma as the decimal separator, and
    // "." as the thousands separator if it had been ",".
    if (f.kind == DisplayFormat::Kind::Numeric && f.format.contains(u'%')) {
        // "%2,2n": a comma between width and precision also makes it the decimal separator.
        static const QRegularExpression comma(QStringLiteral("%(-?\\d*),(\\d+)"));
        if (f.format.contains(comma)) {
            f.format.replace(comma, QStringLiteral("%\\1.\\2"));
            f.separators.decimal = u',';
            if (f.separators.thousands == u',') f.separators.thousands = u'.';
        }
    }
    // The blank and the tag are cut off, leaving "Total" to be compiled.
    expression = expression.left(at);
    return f;
}

QString memoText(const Node &n)
{
    // The keys are tried in this order and the first one present wins, even when its value is
    // empty.
    for (const char *key : {"Text", "Memo.UTF8W", "Memo.UTF8", "Memo.Text", "Memo"}) {
        const QString k = QString::fromLatin1(key);
        if (n.has(k)) {
            QString t = n.attr(k);
            // Text in which every character fits in Latin-1 is read again as UTF-8. The result is
            // kept only if it has no replacement characters and differs from the original, so
            // plain ASCII stays as it is.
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
    // Frame.Typ is a bit set of sides and is 0, meaning no frame, when missing. The width defaults
    // to 1 and the color to black, and an unrecognised style keeps Frame's own default.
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
    // A clear brush, or the absence of all three color keys, returns an invalid color, which the
    // painter treats as no fill. Otherwise the first key present decides.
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

// Returns -1 unless the format is numeric and non-empty. A printf-like format counts the digits
// after its dot ("%2.3f" gives 3); without a dot it gives 0 if it has a 'd' and 2 otherwise. A
// picture format counts the 0 and # after the dot of its first ';' section, so
// "#,##0.00;-#,##0.00" gives 2 and "#,##0" gives 0.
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

} // namespace

// Needs every page compiled first. Each subreport object is linked to the page of its name,
// compared case-insensitively, and that page is marked as a subreport. When several pages match,
// the last one wins; a name that matches no page throws.
void Preparer::resolveSubreports()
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

// On failure, error is filled and slot and column are left untouched; an unknown data set reports
// the error text from dataSetSlot.
bool Preparer::resolveField(const QString &dataSet, const QString &field, int *slot, int *column,
                  QString *error)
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

// Returns false without touching slot or setting any error when no variable has the name.
bool Preparer::resolveVariable(const QString &name, int *slot)
{
    const int s = findVariable(name);
    if (s < 0)
        return false;
    *slot = s;
    return true;
}

// Accepted only while compilePage is running. The aggregate records its argument, its optional
// band name and the band and page where it was placed; resolveAggregates picks its data band
// later. The slot is the aggregate's index in m_aggs.
bool Preparer::resolveAggregate(Aggregate kind, Expression argument, const QString &band, int flags,
                      int *slot, QString *error)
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

// Compile errors are thrown again with the object or band name and the expression text in front.
Expression Preparer::compileOrFail(const QString &text, const QString &where)
{
    try {
        return expr::compile(text, *this);
    } catch (const Error &e) {
        throw Error(QStringLiteral("%1: expresión \"%2\": %3").arg(where, text, e.text()));
    }
}

// An expression that uses the total page count inside a larger computation forces a second pass.
// One that is exactly that system value does not; compileParts flags such parts with totalPages
// instead. Returns the expression's index in m_exprs.
int Preparer::addExpression(const QString &text, const QString &where)
{
    m_exprs.push_back(compileOrFail(text, where));
    const Expression &e = m_exprs.back();
    if (e.usesSystem(System::TotalPages) && !e.isSystem(System::TotalPages))
        m_twoPass = true;
    return int(m_exprs.size()) - 1;
}

std::vector<Part> Preparer::compileParts(const QString &text, const QString &open, const QString &close,
                               bool expressions, const QString &where)
{
    std::vector<Part> parts;
    // With expressions turned off, the whole text, delimiters included, becomes a single literal
    // part.
    if (!expressions) {
        parts.push_back({text, -1, false, std::nullopt});
        return parts;
    }
    // Each expression piece loses its inline format tag before it is compiled, so "[Price
    // #n%2.2f]" compiles "Price" and is formatted with "%2.2f".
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

// A notice that is repeated is kept only once.
void Preparer::notice(const QString &text)
{
    if (!m_notices.contains(text))
        m_notices << text;
}

void Preparer::compileObject(const Node &n, CBand &band, const Node &bandNode)
{
    // Invisible objects are dropped here and never reach the page.
    if (!n.flag(QStringLiteral("Visible"), true))
        return;
    // Dot-matrix objects are drawn as text and lines in a fixed-pitch font.
    const bool dotMatrix = n.type().startsWith(QLatin1String("TfrxDMP"));
    // The dot-matrix memo and line types are then handled as ordinary memo and line objects.
    QString type = n.type();
    if (type == QLatin1String("TfrxDMPMemoView")) type = cls::Memo;
    else if (type == QLatin1String("TfrxDMPLineView")) type = cls::Line;
    CObject o;
    o.name = n.name();
    o.rect = rectOf(n);
    // A subreport keeps only its name, rect and target page name here; resolveSubreports links the
    // page later.
    if (type == QLatin1String("TfrxSubreport")) {
        o.type = CObject::Subreport;
        o.subPageName = n.attr(QStringLiteral("Page"));
        band.objects.push_back(std::move(o));
        m_twoPass = true;   // page numbers inside are known only after a first pass
        return;
    }
    // Unsupported types are skipped. A notice is raised only for names that start with "Tfrx" and
    // end in "View" or "Object", other than the dot-matrix command, so any other unknown child is
    // dropped without a notice.
    if (!isReportObject(type)) {
        if (type.startsWith(QLatin1String("Tfrx")) && type != QLatin1String("TfrxDMPCommand")
            && (type.endsWith(QLatin1String("View")) || type.endsWith(QLatin1String("Object"))))
            notice(QStringLiteral("%1 (%2): este tipo de objeto no se dibuja")
                       .arg(o.name.isEmpty() ? type : o.name, type));
        return;
    }
    const QString where = o.name.isEmpty() ? n.type() : o.name;
    // The object uses its own font when it names one, gives a height, or turns ParentFont off;
    // otherwise it takes the band's font.
    QFont font = (n.has(QStringLiteral("Font.Name")) || n.has(QStringLiteral("Font.Height"))
                  || !n.flag(QStringLiteral("ParentFont"), true)) ? fontOf(n) : fontOf(bandNode);
    if (dotMatrix) {
        // Ten characters an inch, six lines an inch.
        font = QFont(QStringLiteral("Courier New"));
        // 16 units is a sixth of an inch at 96 units an inch, which gives six lines an inch.
        font.setPixelSize(16);
        const QString style = n.attr(QStringLiteral("FontStyle"));
        font.setBold(style.contains(QLatin1String("fsxBold")));
        font.setItalic(style.contains(QLatin1String("fsxItalic")));
        font.setUnderline(style.contains(QLatin1String("fsxUnderline")));
    }
    const QColor fontColor = n.has(QStringLiteral("Font.Color")) ? fontColorOf(n) : fontColorOf(bandNode);
    // Binds the object to a data field. The data set comes from DataSetName, then DataSet, then
    // the band's data set. An empty DataField leaves the object unbound, and an unknown set or
    // field throws with the object's name.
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
        // The delimiters are the first two comma-separated texts; if either is empty, both fall
        // back to square brackets.
        QString open = delims.section(u',', 0, 0), close = delims.section(u',', 1, 1);
        if (open.isEmpty() || close.isEmpty()) { open = QStringLiteral("["); close = QStringLiteral("]"); }
        // CRLF must be replaced before a lone CR, otherwise each CRLF would turn into two line
        // breaks.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        // A DataField is used only when the memo has no text of its own.
        if (text.isEmpty() && n.has(QStringLiteral("DataField")))
            fieldSource(o);
        o.parts = compileParts(text, open, close, n.flag(QStringLiteral("AllowExpressions"), true), where);
        // single marks a memo that is nothing but one expression, such as "[Price]" but not
        // "Total: [Price]".
        o.single = o.parts.size() == 1 && o.parts[0].expr >= 0;
        const QString kind = n.attr(QStringLiteral("DisplayFormat.Kind"));
        if (kind == QLatin1String("fkNumeric")) o.format.kind = DisplayFormat::Kind::Numeric;
        else if (kind == QLatin1String("fkDateTime")) o.format.kind = DisplayFormat::Kind::DateTime;
        else if (kind == QLatin1String("fkBoolean")) o.format.kind = DisplayFormat::Kind::Boolean;
        o.format.format = n.attr(QStringLiteral("DisplayFormat.FormatStr"));
        o.format.separators = m_in.separators;
        // Only the first character of a separator attribute is used. A thousands separator that is
        // present but empty means no grouping.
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
        // The gaps default to 2 units across and 1 down, and the rotation is truncated to whole
        // degrees.
        t.gapX = n.number(QStringLiteral("GapX"), 2);
        t.gapY = n.number(QStringLiteral("GapY"), 1);
        t.wordWrap = n.flag(QStringLiteral("WordWrap"), true);
        t.rotation = int(n.number(QStringLiteral("Rotation"), 0));
        int align = 0;
        const QString h = n.attr(QStringLiteral("HAlign"), QStringLiteral("haLeft"));
        if (h == QLatin1String("haRight")) align |= Qt::AlignRight;
        else if (h == QLatin1String("haCenter")) align |= Qt::AlignHCenter;
        else align |= Qt::AlignLeft;
        // Block alignment keeps AlignLeft in align and sets justify, which textFlags turns into
        // AlignJustify when the text is drawn.
        t.justify = h == QLatin1String("haBlock");
        const QString v = n.attr(QStringLiteral("VAlign"), QStringLiteral("vaTop"));
        if (v == QLatin1String("vaBottom")) align |= Qt::AlignBottom;
        else if (v == QLatin1String("vaCenter")) align |= Qt::AlignVCenter;
        else align |= Qt::AlignTop;
        t.align = align;
        t.objectName = o.name;
        // decimals comes only from the object's DisplayFormat, not from inline tags in its parts.
        t.decimals = decimalsOf(o.format);
        const QString stretch = n.attr(QStringLiteral("StretchMode"));
        if (stretch == QLatin1String("smActualHeight")) o.stretch = CObject::Actual;
        else if (stretch == QLatin1String("smMaxHeight")) o.stretch = CObject::Max;
        o.autoWidth = n.flag(QStringLiteral("AutoWidth"));
        // Font metrics are built only when the height follows the text or the width is automatic.
        if (o.stretch == CObject::Actual || o.autoWidth)
            o.metrics.emplace(font);
    } else if (type == cls::Picture) {
        o.type = CObject::Picture;
        // Alongside the static picture from PropData, a DataField binding and a FileLink are
        // compiled; the FileLink's square-bracket pieces are always treated as expressions.
        o.staticImage = decodePictureData(n.attr(QStringLiteral("Picture.PropData")));
        fieldSource(o);
        const QString link = n.attr(QStringLiteral("FileLink"));
        if (!link.isEmpty())
            o.linkParts = compileParts(link, QStringLiteral("["), QStringLiteral("]"), true, where);
        // Stretched and KeepAspectRatio default to on, and Center to off.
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
        // A line that is not diagonal runs along the top edge when the rect is at least as wide as
        // it is tall, and otherwise down the left edge: a 200x0 rect gives a horizontal line, a
        // 0x150 rect a vertical one.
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
        // The matching name sets the kind; an unknown name keeps the ShapeItem's own default kind.
        for (const auto &[name, kind] : kinds)
            if (s == QLatin1String(name)) o.shape.kind = kind;
        const Frame f = frameOf(n);
        o.shape.width = f.width;
        o.shape.color = f.color;
        o.shape.style = f.style;
        o.shape.fill = fillOf(n);
        // Curve defaults to 2, which paintShape turns into a radius of a quarter of the shorter
        // side.
        o.shape.curve = n.number(QStringLiteral("Curve"), 2);
    } else if (type == cls::CheckBox) {
        o.type = CObject::Check;
        // Checked defaults to true, and an Expression takes precedence over a DataField.
        o.staticChecked = n.flag(QStringLiteral("Checked"), true);
        const QString e = n.attr(QStringLiteral("Expression"));
        if (!e.trimmed().isEmpty())
            o.expr = addExpression(e, where);
        else
            fieldSource(o);
        auto styleOf = [](const QString &s, CheckItem::Style fallback) {
            // The LineCross test must come before the Cross test, since both names end in "Cross".
            // A missing or unknown style falls back to a cross when checked and to nothing when
            // unchecked.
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
        // Without a BarType, a 2D barcode defaults to "bcCodeQR" and a linear one to "bcCode39". A
        // type for which symbologyOf returns 0 throws at compile time.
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
            // HexData, when present, replaces Text; bytes that are not valid UTF-8 are read as
            // Latin-1 instead.
            const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
            QStringDecoder utf8(QStringDecoder::Utf8);
            text = utf8.decode(bytes);
            if (utf8.hasError())
                text = QString::fromLatin1(bytes);
        }
        // By default, text under the bars is shown only for linear barcodes.
        o.showText = n.flag(QStringLiteral("ShowText"), type == cls::BarCode);
        o.barcode.font = font;
        // The object's Color attribute becomes the background fill, and the bars and text are
        // drawn in the font color.
        o.barcode.color = parseColor(n.attr(QStringLiteral("Color")), QColor());
        o.barcode.fill = o.barcode.color;
        o.barcode.color = fontColor;
        o.barcode.rotation = int(n.number(QStringLiteral("Rotation"), 0));
        o.barcode.frame = frameOf(n);
        // Only a barcode with neither an expression nor a field is static. Text containing "[" is
        // compiled into parts and evaluated later; other text is encoded once here, and encoding
        // errors are thrown again with the object's name.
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

void Preparer::compilePage(const Node &pageNode)
{
    auto page = std::make_unique<CPage>();
    CPage &pg = *page;
    m_compilingPage = &pg;
    pg.name = pageNode.name();
    // Paper size and margins are in millimetres, defaulting to 210x297 and 10 on each side, and
    // are converted to units. Landscape swaps width and height only when the stored width is the
    // smaller one, so a size already given in landscape is kept.
    double w = pageNode.number(QStringLiteral("PaperWidth"), 210);
    double h = pageNode.number(QStringLiteral("PaperHeight"), 297);
    if (pageNode.attr(QStringLiteral("Orientation")) == QLatin1String("poLandscape") && w < h)
        std::swap(w, h);
    pg.paper = QSizeF(mmToUnits(w), mmToUnits(h));
    pg.left = mmToUnits(pageNode.number(QStringLiteral("LeftMargin"), 10));
    pg.right = mmToUnits(pageNode.number(QStringLiteral("RightMargin"), 10));
    pg.top = mmToUnits(pageNode.number(QStringLiteral("TopMargin"), 10));
    pg.bottom = mmToUnits(pageNode.number(QStringLiteral("BottomMargin"), 10));
    // Columns are clamped to 1 to 32. With several columns and no ColumnWidth, the printable width
    // is shared equally: 210 mm paper with 10 mm margins and 2 columns gives 95 mm each.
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
    // Bands are ordered by their Top position, and the sort is stable, so bands with equal Top
    // keep their template order. pg.bands is filled in this same order, which the object loop
    // below relies on.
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
        // The current band is set before the filter and condition are compiled, so aggregates
        // inside them record this band.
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
                // keyed is set only when the band has a data set slot and expr::keyMatch accepts
                // the filter for it; the key is stored in b.key.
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
        // Only the first band of each page-level kind is kept; later ones of the same kind belong
        // to no slot or block.
        case BandKind::ReportTitle: if (!pg.title) pg.title = b; break;
        case BandKind::ReportSummary: if (!pg.summary) pg.summary = b; break;
        case BandKind::PageHeader: if (!pg.pageHeader) pg.pageHeader = b; break;
        case BandKind::PageFooter: if (!pg.pageFooter) pg.pageFooter = b; break;
        case BandKind::ColumnHeader: if (!pg.columnHeader) pg.columnHeader = b; break;
        case BandKind::ColumnFooter: if (!pg.columnFooter) pg.columnFooter = b; break;
        case BandKind::Overlay: if (!pg.overlay) pg.overlay = b; break;
        // A Header and any group headers wait for the next data band; a second Header before that
        // band replaces the first.
        case BandKind::Header: pendingHeader = b; break;
        case BandKind::GroupHeader: pendingGroups.push_back({b, nullptr, {}}); break;
        case BandKind::MasterData:
        case BandKind::DetailData:
        case BandKind::SubdetailData: {
            auto blk = std::make_unique<Block>();
            blk->header = pendingHeader;
            blk->groups = std::move(pendingGroups);
            blk->master = b;
            // A detail band belongs to the last master block. A sub-detail band belongs to the
            // last detail block, or to the last master block when no detail band came after that
            // master. A master band starts a new top-level block.
            Block *parent = b->kind == BandKind::DetailData ? lastMaster
                            : b->kind == BandKind::SubdetailData ? (lastDetail ? lastDetail : lastMaster) : nullptr;
            last = blk.get();
            blk->parent = parent;
            if (parent)
                parent->details.push_back(std::move(blk));
            else
                pg.blocks.push_back(std::move(blk));
            // A block without a parent, even a detail band with no master above it, becomes the
            // master for the detail bands that follow.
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
            // A footer goes to the nearest block without a footer, searching from the latest block
            // upward.
            for (Block *blk = last; blk; blk = blk->parent)
                if (!blk->footer) { blk->footer = b; break; }
            break;
        default:
            break;
        }
    }
    // Child names are compared case-insensitively and only with Child bands. The last match wins,
    // and a name that matches nothing leaves child unset.
    for (auto &bp : pg.bands)
        if (!bp->childName.isEmpty())
            for (auto &other : pg.bands)
                if (other->kind == BandKind::Child && other->name.compare(bp->childName, Qt::CaseInsensitive) == 0)
                    bp->child = other.get();
    // Objects last, so that aggregates know their band and the blocks exist.
    for (size_t i = 0; i < bandNodes.size(); ++i) {
        // pg.bands[i] is the band built from bandNodes[i], since both follow the sorted order.
        CBand &b = *pg.bands[i];
        m_compilingBand = &b;
        for (int k = 0; k < bandNodes[i]->childCount(); ++k)
            compileObject(bandNodes[i]->child(k), b, *bandNodes[i]);
    }
    // Objects placed directly on the page go into a pseudo-band named after the page and take
    // their default font from the page node.
    pg.pageObjects.name = pg.name;
    m_compilingBand = &pg.pageObjects;
    for (int k = 0; k < pageNode.childCount(); ++k)
        if (!isBand(pageNode.child(k).type()))
            compileObject(pageNode.child(k), pg.pageObjects, pageNode);
    // Clearing both pointers ends the window in which resolveAggregate accepts aggregates.
    m_compilingBand = nullptr;
    m_pages.push_back(std::move(page));
    m_compilingPage = nullptr;
}

// Searches depth-first for the block whose header, master, footer, or a group header or footer, is
// the band. Bands outside every block, such as page headers, give null.
const Block *Preparer::blockOf(const std::vector<std::unique_ptr<Block>> &blocks, const CBand *b)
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

void Preparer::resolveAggregates()
{
    for (AggSlot &a : m_aggs) {
        // A named band is searched case-insensitively on all pages, the last match winning, and
        // must be a data band or compiling fails. Without a name, the aggregate uses the data band
        // of the block it sits in; outside any block it uses the data band of the first block on
        // its page. A page without blocks leaves master as it was.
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

} // namespace reports::preparing
