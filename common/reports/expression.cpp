#include "reports/expression.h"

#include "reports/display_format.h"
#include "reports/error.h"

#include <QDateTime>
#include <cmath>

namespace reports::expr {

enum class Fn {
    Iif, FormatFloat, FormatDateTime, Format, UpperCase, LowerCase, Trim, Length, Copy, Pos,
    IntToStr, FloatToStr, StrToInt, StrToFloat, DateToStr, TimeToStr, DateTimeToStr, Round,
    Trunc, Abs, VarToStr, TrimLeft, TrimRight, NameCase, CompareText, Chr, Ord, Frac, Int,
    Sqrt, Sqr, Power, FormatMaskText, ValidInt, ValidFloat, ValidDate, DayOf, MonthOf, YearOf,
    DayOfWeek, DaysInMonth, IsLeapYear, EncodeDate, EncodeTime, StrToDate, StrToTime,
    StrToDateTime, BoolToStr, IncMonth, StringReplace,
};

struct Ast {
    enum Kind { Const, Field, Var, Sys, Agg, Neg, Not, Binary, Call };
    Kind kind = Const;
    QVariant value;
    int slot = 0;
    int column = 0;
    System system = System::Page;
    QString op;
    Fn fn = Fn::Iif;
    std::vector<std::unique_ptr<Ast>> args;
};

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression &&) noexcept = default;
Expression &Expression::operator=(Expression &&) noexcept = default;
Expression::Expression(std::unique_ptr<Ast> ast) : m_ast(std::move(ast)) {}

namespace {

bool astUses(const Ast *a, System s)
{
    if (!a)
        return false;
    if (a->kind == Ast::Sys && a->system == s)
        return true;
    for (const auto &c : a->args)
        if (astUses(c.get(), s))
            return true;
    return false;
}

struct Token {
    enum Kind { End, Number, String, Ident, Quoted, Ref, Op };
    Kind kind = End;
    QString text;     // identifier, operator, string value
    QString member;   // for Ref: the part after '.'
    bool memberQuoted = false;
    QVariant number;
    int pos = 0;
};

bool identStart(QChar c) { return c.isLetter() || c == u'_'; }
bool identChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'#'; }

class Lexer {
public:
    explicit Lexer(const QString &s) : m_s(s) {}

    std::vector<Token> run()
    {
        std::vector<Token> out;
        for (;;) {
            Token t = next();
            out.push_back(t);
            if (t.kind == Token::End)
                break;
        }
        return out;
    }

private:
    [[noreturn]] void fail(const QString &why) const
    {
        throw Error(QStringLiteral("%1 (posición %2)").arg(why).arg(m_i + 1));
    }

    bool tryRef(Token &t)
    {
        // <Name> or <DataSet."Field"> or <DataSet.Field>
        int j = m_i + 1;
        QString name;
        while (j < m_s.size() && m_s[j] != u'>' && m_s[j] != u'<' && m_s[j] != u'.' && m_s[j] != u'"'
               && m_s[j] != u'\'' && m_s[j] != u'(' && m_s[j] != u')')
            name += m_s[j++];
        name = name.trimmed();
        if (name.isEmpty() || !identStart(name[0]))
            return false;
        for (QChar ch : name)
            if (!identChar(ch))
                return false;
        QString member;
        bool quoted = false;
        if (j < m_s.size() && m_s[j] == u'.') {
            ++j;
            if (j < m_s.size() && m_s[j] == u'"') {
                const int end = m_s.indexOf(u'"', j + 1);
                if (end < 0)
                    return false;
                member = m_s.mid(j + 1, end - j - 1);
                quoted = true;
                j = end + 1;
            } else {
                while (j < m_s.size() && identChar(m_s[j]))
                    member += m_s[j++];
                if (member.isEmpty())
                    return false;
            }
            while (j < m_s.size() && m_s[j] == u' ')
                ++j;
        }
        if (j >= m_s.size() || m_s[j] != u'>')
            return false;
        t.kind = Token::Ref;
        t.text = name;
        t.member = member;
        t.memberQuoted = quoted;
        m_i = j + 1;
        return true;
    }

    Token next()
    {
        while (m_i < m_s.size() && m_s[m_i].isSpace())
            ++m_i;
        Token t;
        t.pos = m_i;
        if (m_i >= m_s.size())
            return t;
        const QChar c = m_s[m_i];
        if (c.isDigit() || (c == u'.' && m_i + 1 < m_s.size() && m_s[m_i + 1].isDigit())) {
            int j = m_i;
            bool real = false;
            while (j < m_s.size() && m_s[j].isDigit()) ++j;
            if (j < m_s.size() && m_s[j] == u'.' && j + 1 < m_s.size() && m_s[j + 1].isDigit()) {
                real = true;
                ++j;
                while (j < m_s.size() && m_s[j].isDigit()) ++j;
            }
            if (j < m_s.size() && (m_s[j] == u'e' || m_s[j] == u'E')) {
                int k = j + 1;
                if (k < m_s.size() && (m_s[k] == u'+' || m_s[k] == u'-')) ++k;
                if (k < m_s.size() && m_s[k].isDigit()) {
                    real = true;
                    j = k;
                    while (j < m_s.size() && m_s[j].isDigit()) ++j;
                }
            }
            const QString num = m_s.mid(m_i, j - m_i);
            t.kind = Token::Number;
            bool ok = false;
            if (!real) {
                const qlonglong v = num.toLongLong(&ok);
                t.number = ok ? QVariant(v) : QVariant(num.toDouble());
            } else {
                t.number = num.toDouble();
            }
            m_i = j;
            return t;
        }
        if (c == u'$' && m_i + 1 < m_s.size() && isxdigit(m_s[m_i + 1].toLatin1())) {
            int j = m_i + 1;
            while (j < m_s.size() && isxdigit(m_s[j].toLatin1())) ++j;
            t.kind = Token::Number;
            t.number = m_s.mid(m_i + 1, j - m_i - 1).toLongLong(nullptr, 16);
            m_i = j;
            return t;
        }
        if (c == u'\'') {
            QString v;
            int j = m_i + 1;
            for (;;) {
                if (j >= m_s.size())
                    fail(QStringLiteral("texto sin comilla de cierre"));
                if (m_s[j] == u'\'') {
                    if (j + 1 < m_s.size() && m_s[j + 1] == u'\'') { v += u'\''; j += 2; continue; }
                    ++j;
                    break;
                }
                v += m_s[j++];
            }
            // Pascal character codes after a string: 'a'#13#10
            while (j < m_s.size() && m_s[j] == u'#') {
                int k = j + 1;
                while (k < m_s.size() && m_s[k].isDigit()) ++k;
                if (k == j + 1) break;
                v += QChar(m_s.mid(j + 1, k - j - 1).toInt());
                j = k;
            }
            t.kind = Token::String;
            t.text = v;
            m_i = j;
            return t;
        }
        if (c == u'"') {
            const int end = m_s.indexOf(u'"', m_i + 1);
            if (end < 0)
                fail(QStringLiteral("nombre sin comilla de cierre"));
            t.kind = Token::Quoted;
            t.text = m_s.mid(m_i + 1, end - m_i - 1);
            m_i = end + 1;
            return t;
        }
        if (identStart(c)) {
            int j = m_i;
            while (j < m_s.size() && identChar(m_s[j])) ++j;
            t.kind = Token::Ident;
            t.text = m_s.mid(m_i, j - m_i);
            m_i = j;
            return t;
        }
        if (c == u'<' && tryRef(t))
            return t;
        static const QString two[] = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">=")};
        for (const QString &op : two)
            if (m_s.mid(m_i, 2) == op) {
                t.kind = Token::Op;
                t.text = op;
                m_i += 2;
                return t;
            }
        if (QStringLiteral("+-*/=<>(),.[]").contains(c)) {
            t.kind = Token::Op;
            t.text = c;
            ++m_i;
            return t;
        }
        fail(QStringLiteral("carácter no esperado \"%1\"").arg(c));
    }

    const QString &m_s;
    int m_i = 0;
};

struct FnInfo {
    const char *name;
    Fn fn;
    int minArgs;
    int maxArgs;
};

const FnInfo kFunctions[] = {
    {"IIF", Fn::Iif, 3, 3},
    {"FORMATFLOAT", Fn::FormatFloat, 2, 2},
    {"FORMATDATETIME", Fn::FormatDateTime, 2, 2},
    {"FORMAT", Fn::Format, 2, 2},
    {"UPPERCASE", Fn::UpperCase, 1, 1},
    {"LOWERCASE", Fn::LowerCase, 1, 1},
    {"TRIM", Fn::Trim, 1, 1},
    {"LENGTH", Fn::Length, 1, 1},
    {"COPY", Fn::Copy, 3, 3},
    {"POS", Fn::Pos, 2, 2},
    {"INTTOSTR", Fn::IntToStr, 1, 1},
    {"FLOATTOSTR", Fn::FloatToStr, 1, 1},
    {"STRTOINT", Fn::StrToInt, 1, 1},
    {"STRTOFLOAT", Fn::StrToFloat, 1, 1},
    {"DATETOSTR", Fn::DateToStr, 1, 1},
    {"TIMETOSTR", Fn::TimeToStr, 1, 1},
    {"DATETIMETOSTR", Fn::DateTimeToStr, 1, 1},
    {"ROUND", Fn::Round, 1, 1},
    {"TRUNC", Fn::Trunc, 1, 1},
    {"ABS", Fn::Abs, 1, 1},
    {"VARTOSTR", Fn::VarToStr, 1, 1},
    {"ANSIUPPERCASE", Fn::UpperCase, 1, 1},
    {"ANSILOWERCASE", Fn::LowerCase, 1, 1},
    {"TRIMLEFT", Fn::TrimLeft, 1, 1},
    {"TRIMRIGHT", Fn::TrimRight, 1, 1},
    {"NAMECASE", Fn::NameCase, 1, 1},
    {"COMPARETEXT", Fn::CompareText, 2, 2},
    {"ANSICOMPARETEXT", Fn::CompareText, 2, 2},
    {"CHR", Fn::Chr, 1, 1},
    {"ORD", Fn::Ord, 1, 1},
    {"FRAC", Fn::Frac, 1, 1},
    {"INT", Fn::Int, 1, 1},
    {"SQRT", Fn::Sqrt, 1, 1},
    {"SQR", Fn::Sqr, 1, 1},
    {"POWER", Fn::Power, 2, 2},
    {"FORMATMASKTEXT", Fn::FormatMaskText, 2, 2},
    {"VALIDINT", Fn::ValidInt, 1, 1},
    {"VALIDFLOAT", Fn::ValidFloat, 1, 1},
    {"VALIDDATE", Fn::ValidDate, 1, 1},
    {"DAYOF", Fn::DayOf, 1, 1},
    {"MONTHOF", Fn::MonthOf, 1, 1},
    {"YEAROF", Fn::YearOf, 1, 1},
    {"DAYOFWEEK", Fn::DayOfWeek, 1, 1},
    {"DAYSINMONTH", Fn::DaysInMonth, 2, 2},
    {"ISLEAPYEAR", Fn::IsLeapYear, 1, 1},
    {"ENCODEDATE", Fn::EncodeDate, 3, 3},
    {"ENCODETIME", Fn::EncodeTime, 4, 4},
    {"STRTODATE", Fn::StrToDate, 1, 1},
    {"STRTOTIME", Fn::StrToTime, 1, 1},
    {"STRTODATETIME", Fn::StrToDateTime, 1, 1},
    {"BOOLTOSTR", Fn::BoolToStr, 1, 1},
    {"INCMONTH", Fn::IncMonth, 1, 2},
    {"STRINGREPLACE", Fn::StringReplace, 3, 4},
};

// Deepest nesting of parentheses, operators and calls that an expression may have.
constexpr int kMaxDepth = 64;

class Parser {
public:
    Parser(std::vector<Token> tokens, Resolver &resolver)
        : m_t(std::move(tokens)), m_resolver(resolver) {}

    std::unique_ptr<Ast> parseAll()
    {
        auto a = parseOr();
        if (peek().kind != Token::End)
            fail(QStringLiteral("sobra \"%1\"").arg(peek().text));
        return a;
    }

private:
    const Token &peek(int k = 0) const { return m_t[std::min(m_i + k, int(m_t.size()) - 1)]; }
    Token take() { Token t = peek(); if (m_i < int(m_t.size()) - 1) ++m_i; return t; }
    bool isOp(const char *op, int k = 0) const
    {
        return peek(k).kind == Token::Op && peek(k).text == QLatin1String(op);
    }
    bool isWord(const char *w) const
    {
        return peek().kind == Token::Ident && peek().text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    void expect(const char *op)
    {
        if (!isOp(op))
            fail(QStringLiteral("se esperaba \"%1\"").arg(QLatin1String(op)));
        take();
    }
    [[noreturn]] void fail(const QString &why) const
    {
        throw Error(QStringLiteral("%1 (posición %2)").arg(why).arg(peek().pos + 1));
    }

    static std::unique_ptr<Ast> make(Ast::Kind k)
    {
        auto a = std::make_unique<Ast>();
        a->kind = k;
        return a;
    }
    static std::unique_ptr<Ast> binary(const QString &op, std::unique_ptr<Ast> l, std::unique_ptr<Ast> r)
    {
        auto a = make(Ast::Binary);
        a->op = op;
        a->args.push_back(std::move(l));
        a->args.push_back(std::move(r));
        return a;
    }

    struct DepthGuard {
        explicit DepthGuard(Parser &p) : parser(p)
        {
            if (++parser.m_depth > kMaxDepth)
                parser.fail(QStringLiteral("la expresión tiene más de %1 niveles de anidamiento").arg(kMaxDepth));
        }
        ~DepthGuard() { --parser.m_depth; }
        Parser &parser;
    };

    std::unique_ptr<Ast> parseOr()
    {
        DepthGuard guard(*this);
        auto l = parseAnd();
        while (isWord("or") || isWord("xor")) {
            const QString op = take().text.toLower();
            l = binary(op, std::move(l), parseAnd());
        }
        return l;
    }
    std::unique_ptr<Ast> parseAnd()
    {
        auto l = parseNot();
        while (isWord("and")) {
            take();
            l = binary(QStringLiteral("and"), std::move(l), parseNot());
        }
        return l;
    }
    std::unique_ptr<Ast> parseNot()
    {
        if (isWord("not")) {
            DepthGuard guard(*this);
            take();
            auto a = make(Ast::Not);
            a->args.push_back(parseNot());
            return a;
        }
        return parseCmp();
    }
    std::unique_ptr<Ast> parseCmp()
    {
        auto l = parseAdd();
        for (const char *op : {"=", "<>", "<=", ">=", "<", ">"})
            if (isOp(op)) {
                take();
                return binary(QString::fromLatin1(op), std::move(l), parseAdd());
            }
        return l;
    }
    std::unique_ptr<Ast> parseAdd()
    {
        auto l = parseMul();
        while (isOp("+") || isOp("-")) {
            const QString op = take().text;
            l = binary(op, std::move(l), parseMul());
        }
        return l;
    }
    std::unique_ptr<Ast> parseMul()
    {
        auto l = parseUnary();
        while (isOp("*") || isOp("/") || isWord("div") || isWord("mod")) {
            const QString op = take().text.toLower();
            l = binary(op, std::move(l), parseUnary());
        }
        return l;
    }
    std::unique_ptr<Ast> parseUnary()
    {
        if (isOp("-") || isOp("+")) {
            DepthGuard guard(*this);
            if (take().text == QLatin1String("+"))
                return parseUnary();
            auto a = make(Ast::Neg);
            a->args.push_back(parseUnary());
            return a;
        }
        return parsePrimary();
    }

    std::unique_ptr<Ast> reference(const QString &name, const QString &member, bool hasMember)
    {
        QString error;
        if (hasMember) {
            auto a = make(Ast::Field);
            if (!m_resolver.resolveField(name, member, &a->slot, &a->column, &error))
                fail(error);
            return a;
        }
        int slot = 0;
        if (m_resolver.resolveVariable(name, &slot)) {
            auto a = make(Ast::Var);
            a->slot = slot;
            return a;
        }
        const QString n = name.toLower();
        auto sys = [&](System s) { auto a = make(Ast::Sys); a->system = s; return a; };
        if (n == QLatin1String("page") || n == QLatin1String("page#")) return sys(System::Page);
        if (n == QLatin1String("totalpages") || n == QLatin1String("totalpages#")) return sys(System::TotalPages);
        if (n == QLatin1String("line") || n == QLatin1String("line#")) return sys(System::Line);
        if (n == QLatin1String("date")) return sys(System::Date);
        if (n == QLatin1String("time")) return sys(System::Time);
        if (n == QLatin1String("now")) return sys(System::Now);
        if (n == QLatin1String("true") || n == QLatin1String("false")) {
            auto a = make(Ast::Const);
            a->value = n == QLatin1String("true");
            return a;
        }
        if (n == QLatin1String("null")) return make(Ast::Const);
        if (n == QLatin1String("rfreplaceall") || n == QLatin1String("rfignorecase")) {
            auto a = make(Ast::Const);
            a->value = qlonglong(n == QLatin1String("rfreplaceall") ? 1 : 2);
            return a;
        }
        fail(QStringLiteral("nombre desconocido \"%1\"").arg(name));
    }

    // SUM(expression, band, flags), COUNT(band, flags): the band and the flags are optional;
    // flags 1 counts rows of a band that is not shown, 2 keeps a running total.
    std::unique_ptr<Ast> parseAggregate(Aggregate kind)
    {
        expect("(");
        Expression argument;
        QString band;
        int flags = 0;
        auto readFlags = [&] {
            if (!isOp(","))
                return;
            take();
            if (peek().kind != Token::Number || !peek().number.canConvert<qlonglong>())
                fail(QStringLiteral("se esperaba un número de opciones"));
            flags = int(take().number.toLongLong());
        };
        // COUNT(BandName): rows of that band.
        if (kind == Aggregate::Count && peek().kind == Token::Ident && (isOp(")", 1) || isOp(",", 1))) {
            auto one = make(Ast::Const);
            one->value = 1;
            argument = Expression(std::move(one));
            band = take().text;
            readFlags();
            expect(")");
            return aggregateNode(kind, std::move(argument), band, flags);
        }
        argument = Expression(parseOr());
        if (isOp(",")) {
            take();
            if (peek().kind != Token::Ident)
                fail(QStringLiteral("se esperaba el nombre de una banda"));
            band = take().text;
            readFlags();
        }
        expect(")");
        return aggregateNode(kind, std::move(argument), band, flags);
    }

    std::unique_ptr<Ast> aggregateNode(Aggregate kind, Expression argument, const QString &band, int flags)
    {
        auto a = make(Ast::Agg);
        QString error;
        if (!m_resolver.resolveAggregate(kind, std::move(argument), band, flags, &a->slot, &error))
            fail(error);
        return a;
    }

    std::unique_ptr<Ast> parsePrimary()
    {
        const Token t = peek();
        switch (t.kind) {
        case Token::Number: {
            take();
            auto a = make(Ast::Const);
            a->value = t.number;
            return a;
        }
        case Token::String: {
            take();
            auto a = make(Ast::Const);
            a->value = t.text;
            return a;
        }
        case Token::Ref:
            take();
            return reference(t.text, t.member, !t.member.isEmpty());
        case Token::Op:
            if (t.text == QLatin1String("(")) {
                take();
                auto a = parseOr();
                expect(")");
                return a;
            }
            if (t.text == QLatin1String("[")) {   // array argument of Format: its first value
                take();
                std::unique_ptr<Ast> first = isOp("]") ? make(Ast::Const) : parseOr();
                while (isOp(",")) { take(); parseOr(); }
                expect("]");
                return first;
            }
            break;
        case Token::Ident: {
            take();
            const QString upper = t.text.toUpper();
            if (isOp("(")) {
                static const std::pair<const char *, Aggregate> aggs[] = {
                    {"SUM", Aggregate::Sum}, {"COUNT", Aggregate::Count}, {"AVG", Aggregate::Avg},
                    {"MIN", Aggregate::Min}, {"MAX", Aggregate::Max}};
                for (const auto &[name, kind] : aggs)
                    if (upper == QLatin1String(name))
                        return parseAggregate(kind);
                if (upper == QLatin1String("DATE") || upper == QLatin1String("TIME") || upper == QLatin1String("NOW")) {
                    take();
                    expect(")");
                    auto a = make(Ast::Sys);
                    a->system = upper == QLatin1String("DATE") ? System::Date
                                : upper == QLatin1String("TIME") ? System::Time : System::Now;
                    return a;
                }
                for (const FnInfo &f : kFunctions)
                    if (upper == QLatin1String(f.name)) {
                        take();
                        auto a = make(Ast::Call);
                        a->fn = f.fn;
                        if (!isOp(")")) {
                            a->args.push_back(parseOr());
                            while (isOp(",")) {
                                take();
                                a->args.push_back(parseOr());
                            }
                        }
                        expect(")");
                        if (int(a->args.size()) < f.minArgs || int(a->args.size()) > f.maxArgs)
                            fail(QStringLiteral("número de argumentos incorrecto para %1").arg(t.text));
                        return a;
                    }
                fail(QStringLiteral("función desconocida \"%1\" (las funciones del script no se ejecutan)").arg(t.text));
            }
            if (isOp(".")) {
                take();
                const Token m = take();
                if (m.kind != Token::Quoted && m.kind != Token::Ident)
                    fail(QStringLiteral("se esperaba un campo después de \"%1.\"").arg(t.text));
                return reference(t.text, m.text, true);
            }
            return reference(t.text, {}, false);
        }
        default:
            break;
        }
        if (t.kind == Token::End)
            fail(QStringLiteral("la expresión está incompleta"));
        fail(QStringLiteral("no se esperaba \"%1\"").arg(t.text));
    }

    std::vector<Token> m_t;
    int m_i = 0;
    int m_depth = 0;
    Resolver &m_resolver;
};

bool isText(const QVariant &v) { return v.typeId() == QMetaType::QString; }

QVariant numeric(double d, bool integral)
{
    if (integral && std::fabs(d) < 9e18)
        return QVariant(qlonglong(std::llround(d)));
    return QVariant(d);
}

int compareValues(const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull(), bn = !b.isValid() || b.isNull();
    if (an || bn) {
        if (an && bn) return 0;
        // A null equals an empty text and zero.
        const QVariant &o = an ? b : a;
        const int sign = an ? -1 : 1;
        if (isText(o)) return o.toString().isEmpty() ? 0 : sign;
        if (isNumber(o)) return toNumber(o) == 0 ? 0 : sign;
        return sign;
    }
    if (isDateLike(a) || isDateLike(b)) {
        const QDateTime x = toDateTime(a), y = toDateTime(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if ((isNumber(a) || a.typeId() == QMetaType::Bool) && (isNumber(b) || b.typeId() == QMetaType::Bool)) {
        const double x = toNumber(a), y = toNumber(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (isNumber(a) != isNumber(b)) {
        bool ok1 = false, ok2 = false;
        const double x = toNumber(a, &ok1), y = toNumber(b, &ok2);
        if (ok1 && ok2)
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::compare(valueToText(a), valueToText(b));
}

QVariant evalAst(const Ast *a, const Scope &s);

} // namespace

// Delphi's FormatMaskText: the mask "edit mask;keep literals;blank" fills its places (0 9 #
// L l A a C c) with the characters of the value, writes its literals ("\\" escapes one) and
// turns what follows ">" upper case and "<" lower case ("<>" stops). With "keep literals" 0
// the value holds only the characters of the places; with 1 (the default) it holds the
// literals too, which are then skipped. A place without a character shows the blank (a space
// unless the mask says otherwise).
QString formatMaskText(const QString &maskIn, const QString &value)
{
    QString mask = maskIn;
    bool keepLiterals = true;
    QChar blank = u' ';
    {
        // The last two sections, when present, are the literal flag and the blank.
        const int last = mask.lastIndexOf(u';');
        if (last > 0 && mask.lastIndexOf(u';', last - 1) >= 0 && mask[last - 1] != u'\\') {
            const int prev = mask.lastIndexOf(u';', last - 1);
            const QString flag = mask.mid(prev + 1, last - prev - 1);
            if (last + 1 < mask.size()) blank = mask[last + 1];
            keepLiterals = flag.trimmed() != QStringLiteral("0");
            mask = mask.left(prev);
        } else if (last > 0 && mask[last - 1] != u'\\') {
            keepLiterals = mask.mid(last + 1).trimmed() != QStringLiteral("0");
            mask = mask.left(last);
        }
    }
    QString out;
    int vi = 0;
    int caseMode = 0;   // 1 upper, -1 lower
    auto isPlace = [](QChar c) { return QStringLiteral("09#LlAaCc").contains(c); };
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (c == u'>') {
            if (i + 1 < mask.size() && mask[i + 1] == u'<') { caseMode = 0; ++i; } else caseMode = 1;
            continue;
        }
        if (c == u'<') { caseMode = -1; continue; }
        if (c == u'!') continue;
        if (c == u'\\' || !isPlace(c)) {
            const QChar lit = c == u'\\' && i + 1 < mask.size() ? mask[++i] : c;
            out += lit;
            if (keepLiterals && vi < value.size() && value[vi] == lit)
                ++vi;
            continue;
        }
        if (vi < value.size()) {
            QChar ch = value[vi++];
            if (caseMode > 0) ch = ch.toUpper();
            else if (caseMode < 0) ch = ch.toLower();
            out += ch;
        } else {
            out += blank;
        }
    }
    return out;
}

namespace {

QVariant callFn(const Ast *a, const Scope &s)
{
    auto arg = [&](int i) { return evalAst(a->args[size_t(i)].get(), s); };
    switch (a->fn) {
    case Fn::Iif: return truthy(arg(0)) ? arg(1) : arg(2);
    case Fn::FormatFloat: return formatFloat(arg(0).toString(), toNumber(arg(1)));
    case Fn::FormatDateTime: return formatDateTime(arg(0).toString(), toDateTime(arg(1)));
    case Fn::Format: return formatValue(arg(0).toString(), arg(1));
    case Fn::UpperCase: return valueToText(arg(0)).toUpper();
    case Fn::LowerCase: return valueToText(arg(0)).toLower();
    case Fn::Trim: return valueToText(arg(0)).trimmed();
    case Fn::Length: return qlonglong(valueToText(arg(0)).size());
    case Fn::Copy: {
        const QString t = valueToText(arg(0));
        const qlonglong from = std::max<qlonglong>(1, qlonglong(toNumber(arg(1))));
        const qlonglong n = std::max<qlonglong>(0, qlonglong(toNumber(arg(2))));
        return t.mid(int(from - 1), int(std::min<qlonglong>(n, t.size())));
    }
    case Fn::Pos: return qlonglong(valueToText(arg(1)).indexOf(valueToText(arg(0))) + 1);
    case Fn::IntToStr: return QString::number(qlonglong(std::llround(toNumber(arg(0)))));
    case Fn::FloatToStr: return valueToText(QVariant(toNumber(arg(0))));
    case Fn::StrToInt: {
        bool ok = false;
        const qlonglong v = valueToText(arg(0)).trimmed().toLongLong(&ok);
        if (!ok) throw Error(QStringLiteral("\"%1\" no es un número entero").arg(valueToText(arg(0))));
        return v;
    }
    case Fn::StrToFloat: {
        bool ok = false;
        const double v = toNumber(QVariant(valueToText(arg(0))), &ok);
        if (!ok) throw Error(QStringLiteral("\"%1\" no es un número").arg(valueToText(arg(0))));
        return v;
    }
    case Fn::DateToStr: return toDateTime(arg(0)).date().toString(QStringLiteral("dd/MM/yyyy"));
    case Fn::TimeToStr: return toDateTime(arg(0)).time().toString(QStringLiteral("HH:mm:ss"));
    case Fn::DateTimeToStr: return valueToText(QVariant(toDateTime(arg(0))));
    case Fn::Round: {
        // Delphi rounds halves to even.
        const double d = toNumber(arg(0));
        return qlonglong(std::nearbyint(d));
    }
    case Fn::Trunc: return qlonglong(std::trunc(toNumber(arg(0))));
    case Fn::Abs: {
        const QVariant v = arg(0);
        return numeric(std::fabs(toNumber(v)), isIntegral(v));
    }
    case Fn::VarToStr: return valueToText(arg(0));
    case Fn::TrimLeft: {
        const QString t = valueToText(arg(0));
        int k = 0;
        while (k < t.size() && t[k].unicode() <= ' ') ++k;
        return t.mid(k);
    }
    case Fn::TrimRight: {
        QString t = valueToText(arg(0));
        while (!t.isEmpty() && t.back().unicode() <= ' ') t.chop(1);
        return t;
    }
    case Fn::NameCase: {
        QString t = valueToText(arg(0)).toLower();
        bool start = true;
        for (QChar &c : t) {
            if (start && c.isLetter()) c = c.toUpper();
            start = !c.isLetterOrNumber();
        }
        return t;
    }
    case Fn::CompareText: {
        const int c = QString::compare(valueToText(arg(0)), valueToText(arg(1)), Qt::CaseInsensitive);
        return qlonglong(c < 0 ? -1 : (c > 0 ? 1 : 0));
    }
    case Fn::Chr: return QString(QChar(char16_t(qlonglong(toNumber(arg(0))) & 0xFFFF)));
    case Fn::Ord: {
        const QString t = valueToText(arg(0));
        return qlonglong(t.isEmpty() ? 0 : t[0].unicode());
    }
    case Fn::Frac: { const double d = toNumber(arg(0)); return d - std::trunc(d); }
    case Fn::Int: return std::trunc(toNumber(arg(0)));
    case Fn::Sqrt: {
        const double d = toNumber(arg(0));
        if (d < 0) throw Error(QStringLiteral("raíz cuadrada de un número negativo"));
        return std::sqrt(d);
    }
    case Fn::Sqr: { const QVariant v = arg(0); const double d = toNumber(v); return numeric(d * d, isIntegral(v)); }
    case Fn::Power: return std::pow(toNumber(arg(0)), toNumber(arg(1)));
    case Fn::FormatMaskText: return formatMaskText(valueToText(arg(0)), valueToText(arg(1)));
    case Fn::ValidInt: { bool ok = false; valueToText(arg(0)).trimmed().toLongLong(&ok); return ok; }
    case Fn::ValidFloat: {
        bool ok = false;
        const QString t = valueToText(arg(0)).trimmed();
        toNumber(QVariant(t), &ok);
        return ok && !t.isEmpty();
    }
    case Fn::ValidDate: {
        const QVariant v = arg(0);
        return isDateLike(v) || (v.typeId() == QMetaType::QString && toDateTime(v).isValid());
    }
    case Fn::DayOf: return qlonglong(toDateTime(arg(0)).date().day());
    case Fn::MonthOf: return qlonglong(toDateTime(arg(0)).date().month());
    case Fn::YearOf: return qlonglong(toDateTime(arg(0)).date().year());
    // Sunday is 1, as in Delphi.
    case Fn::DayOfWeek: return qlonglong(toDateTime(arg(0)).date().dayOfWeek() % 7 + 1);
    case Fn::DaysInMonth: {
        const QDate d(int(toNumber(arg(0))), int(toNumber(arg(1))), 1);
        if (!d.isValid()) throw Error(QStringLiteral("año o mes no válido"));
        return qlonglong(d.daysInMonth());
    }
    case Fn::IsLeapYear: return QDate::isLeapYear(int(toNumber(arg(0))));
    case Fn::EncodeDate: {
        const QDate d(int(toNumber(arg(0))), int(toNumber(arg(1))), int(toNumber(arg(2))));
        if (!d.isValid()) throw Error(QStringLiteral("fecha no válida"));
        return d;
    }
    case Fn::EncodeTime: {
        const QTime t(int(toNumber(arg(0))), int(toNumber(arg(1))), int(toNumber(arg(2))), int(toNumber(arg(3))));
        if (!t.isValid()) throw Error(QStringLiteral("hora no válida"));
        return t;
    }
    case Fn::StrToDate: case Fn::StrToDateTime: case Fn::StrToTime: {
        const QString t = valueToText(arg(0)).trimmed();
        QDateTime dt = toDateTime(QVariant(t));
        if (a->fn == Fn::StrToTime) {
            for (const char *f : {"HH:mm:ss", "H:mm:ss", "HH:mm", "H:mm"}) {
                const QTime tm = QTime::fromString(t, QString::fromLatin1(f));
                if (tm.isValid()) return tm;
            }
            throw Error(QStringLiteral("\"%1\" no es una hora").arg(t));
        }
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(t, QStringLiteral("d/M/yyyy"));
            if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
        }
        if (!dt.isValid()) throw Error(QStringLiteral("\"%1\" no es una fecha").arg(t));
        if (a->fn == Fn::StrToDate) return dt.date();
        return dt;
    }
    case Fn::BoolToStr: return truthy(arg(0)) ? QStringLiteral("True") : QStringLiteral("False");
    case Fn::IncMonth: {
        const QVariant v = arg(0);
        const int months = a->args.size() > 1 ? int(toNumber(arg(1))) : 1;
        const QDateTime dt = toDateTime(v).addMonths(months);
        if (v.typeId() == QMetaType::QDate) return dt.date();
        return dt;
    }
    case Fn::StringReplace: {
        // Flags [rfReplaceAll, rfIgnoreCase] arrive as the first of them (1 or 2); without
        // flags every occurrence is replaced.
        QString t = valueToText(arg(0));
        const QString from = valueToText(arg(1));
        const QString to = valueToText(arg(2));
        const int flags = a->args.size() > 3 ? int(toNumber(arg(3))) : 1;
        const Qt::CaseSensitivity cs = (flags & 2) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (from.isEmpty()) return t;
        if (flags & 1) return t.replace(from, to, cs);
        const int at = t.indexOf(from, 0, cs);
        return at < 0 ? t : t.replace(at, from.size(), to);
    }
    }
    return {};
}

QVariant evalBinary(const Ast *a, const Scope &s)
{
    const QString &op = a->op;
    if (op == QLatin1String("and")) {
        if (!truthy(evalAst(a->args[0].get(), s))) return false;
        return truthy(evalAst(a->args[1].get(), s));
    }
    if (op == QLatin1String("or")) {
        if (truthy(evalAst(a->args[0].get(), s))) return true;
        return truthy(evalAst(a->args[1].get(), s));
    }
    const QVariant l = evalAst(a->args[0].get(), s);
    const QVariant r = evalAst(a->args[1].get(), s);
    if (op == QLatin1String("xor")) return truthy(l) != truthy(r);
    if (op == QLatin1String("=")) return compareValues(l, r) == 0;
    if (op == QLatin1String("<>")) return compareValues(l, r) != 0;
    if (op == QLatin1String("<")) return compareValues(l, r) < 0;
    if (op == QLatin1String(">")) return compareValues(l, r) > 0;
    if (op == QLatin1String("<=")) return compareValues(l, r) <= 0;
    if (op == QLatin1String(">=")) return compareValues(l, r) >= 0;
    const bool integral = (isIntegral(l) || !l.isValid() || l.isNull()) && (isIntegral(r) || !r.isValid() || r.isNull());
    if (op == QLatin1String("+")) {
        if (isText(l) || isText(r))
            return valueToText(l) + valueToText(r);
        if (isDateLike(l) && isNumber(r))
            return QVariant(toDateTime(l).addMSecs(qint64(std::llround(toNumber(r) * 86400000.0))));
        return numeric(toNumber(l) + toNumber(r), integral);
    }
    bool ok1 = true, ok2 = true;
    const double x = toNumber(l, &ok1), y = toNumber(r, &ok2);
    if (!ok1 || !ok2)
        throw Error(QStringLiteral("operación \"%1\" con un valor que no es número (\"%2\", \"%3\")")
                        .arg(op, valueToText(l), valueToText(r)));
    if (op == QLatin1String("-")) {
        if (isDateLike(l) && isDateLike(r)) return x - y;
        return numeric(x - y, integral);
    }
    if (op == QLatin1String("*")) return numeric(x * y, integral);
    if (op == QLatin1String("/")) {
        if (y == 0) throw Error(QStringLiteral("división entre cero"));
        return x / y;
    }
    if (op == QLatin1String("div") || op == QLatin1String("mod")) {
        const qlonglong xi = qlonglong(std::trunc(x)), yi = qlonglong(std::trunc(y));
        if (yi == 0) throw Error(QStringLiteral("división entre cero"));
        return op == QLatin1String("div") ? xi / yi : xi % yi;
    }
    return {};
}

QVariant evalAst(const Ast *a, const Scope &s)
{
    switch (a->kind) {
    case Ast::Const: return a->value;
    case Ast::Field: return s.field(a->slot, a->column);
    case Ast::Var: return s.variable(a->slot);
    case Ast::Sys: return s.system(a->system);
    case Ast::Agg: return s.aggregate(a->slot);
    case Ast::Neg: {
        const QVariant v = evalAst(a->args[0].get(), s);
        return numeric(-toNumber(v), isIntegral(v));
    }
    case Ast::Not: {
        const QVariant v = evalAst(a->args[0].get(), s);
        if (isIntegral(v)) return ~v.toLongLong();
        return !truthy(v);
    }
    case Ast::Binary: return evalBinary(a, s);
    case Ast::Call: return callFn(a, s);
    }
    return {};
}

} // namespace

namespace {

bool astReads(const Ast *a, int slot)
{
    if (!a) return false;
    if (a->kind == Ast::Field && a->slot == slot) return true;
    for (const auto &c : a->args)
        if (astReads(c.get(), slot)) return true;
    return false;
}

} // namespace

bool readsDataSet(const Expression &e, int slot) { return astReads(e.ast(), slot); }

bool readsFields(const Expression &e)
{
    std::vector<const Ast *> todo{e.ast()};
    while (!todo.empty()) {
        const Ast *a = todo.back();
        todo.pop_back();
        if (!a) continue;
        if (a->kind == Ast::Field) return true;
        for (const auto &c : a->args) todo.push_back(c.get());
    }
    return false;
}

bool keyMatch(const Expression &filter, int slot, KeyMatch *match)
{
    const Ast *a = filter.ast();
    if (!a || a->kind != Ast::Binary || a->op != QLatin1String("="))
        return false;
    for (int side = 0; side < 2; ++side) {
        const Ast *f = a->args[size_t(side)].get();
        const Ast *other = a->args[size_t(1 - side)].get();
        if (f->kind == Ast::Field && f->slot == slot && !astReads(other, slot)) {
            match->column = f->column;
            match->value = other;
            return true;
        }
    }
    return false;
}

QVariant evaluate(const Ast *part, const Scope &scope) { return evalAst(part, scope); }

bool Expression::usesSystem(System s) const { return astUses(m_ast.get(), s); }
bool Expression::isSystem(System s) const
{
    return m_ast && m_ast->kind == Ast::Sys && m_ast->system == s;
}

Expression compile(const QString &text, Resolver &resolver)
{
    Lexer lexer(text);
    Parser parser(lexer.run(), resolver);
    return Expression(parser.parseAll());
}

QVariant evaluate(const Expression &e, const Scope &scope)
{
    if (!e.isValid())
        return {};
    return evalAst(e.ast(), scope);
}

bool truthy(const QVariant &v)
{
    if (!v.isValid() || v.isNull()) return false;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (isNumber(v)) return v.toDouble() != 0;
    if (isText(v)) {
        const QString t = v.toString();
        return t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 || t == QStringLiteral("1");
    }
    return true;
}

std::vector<std::pair<bool, QString>> splitText(const QString &text, const QString &open,
                                                const QString &close)
{
    std::vector<std::pair<bool, QString>> parts;
    QString literal;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        if (text.mid(i, open.size()) == open) {
            // Find the matching close, counting nested opens and skipping quoted texts.
            int depth = 1;
            int j = i + open.size();
            QChar quote;
            while (j < n) {
                const QChar c = text[j];
                if (!quote.isNull()) {
                    if (c == quote) quote = QChar();
                    ++j;
                    continue;
                }
                if (c == u'\'' || c == u'"') { quote = c; ++j; continue; }
                if (text.mid(j, close.size()) == close) {
                    if (--depth == 0) break;
                    j += close.size();
                    continue;
                }
                if (text.mid(j, open.size()) == open) { ++depth; j += open.size(); continue; }
                ++j;
            }
            if (j >= n) {   // no closing delimiter: literal text
                literal += text.mid(i);
                break;
            }
            if (!literal.isEmpty()) {
                parts.emplace_back(false, literal);
                literal.clear();
            }
            parts.emplace_back(true, text.mid(i + open.size(), j - i - open.size()));
            i = j + close.size();
            continue;
        }
        literal += text[i++];
    }
    if (!literal.isEmpty())
        parts.emplace_back(false, literal);
    return parts;
}

} // namespace reports::expr
