#pragma once
// Expressions of text objects and of the template: the subset of the report language that
// templates use in "[...]" and "<...>": data fields (frxDBDataset1."FIELD"), report
// variables, Page#, TotalPages#, Line#, Date, Time, literals, arithmetic, comparisons,
// and/or/not, and a set of functions (aggregates SUM, COUNT, AVG, MIN, MAX; IIF, FormatFloat,
// FormatDateTime, UpperCase, ...). Names are resolved when the expression is compiled, so an
// unknown field or name is reported before anything is laid out.
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace reports::expr {

enum class System { Page, TotalPages, Line, Date, Time, Now };

enum class Aggregate { Sum, Count, Avg, Min, Max };

struct Ast;

// An expression compiled against a resolver. Movable, not copyable.
class Expression {
public:
    Expression();
    ~Expression();
    Expression(Expression &&) noexcept;
    Expression &operator=(Expression &&) noexcept;
    explicit Expression(std::unique_ptr<Ast> ast);

    bool isValid() const { return m_ast != nullptr; }
    // True when the expression reads that system value somewhere.
    bool usesSystem(System s) const;
    // True when the whole expression is that one system value (a bare [TotalPages#]).
    bool isSystem(System s) const;
    const Ast *ast() const { return m_ast.get(); }

private:
    std::unique_ptr<Ast> m_ast;
};

// Names are turned into slots while compiling.
class Resolver {
public:
    virtual ~Resolver() = default;
    // Data set and field by name; false when unknown (the message then names them).
    virtual bool resolveField(const QString &dataSet, const QString &field, int *dataSetSlot,
                              int *column, QString *error) = 0;
    // A report variable; false when the report has none of that name.
    virtual bool resolveVariable(const QString &name, int *slot) = 0;
    // An aggregate over `argument` for the rows of the band named (empty: the default band of
    // the place where it is written) with the format's flags (1: also rows of a band that is not
    // shown, 2: a running total that is never reset). Returns its slot; false with an error
    // when not allowed.
    virtual bool resolveAggregate(Aggregate kind, Expression argument, const QString &band,
                                  int flags, int *slot, QString *error) = 0;
};

// What an expression reads while it is evaluated.
class Scope {
public:
    virtual ~Scope() = default;
    virtual QVariant field(int dataSetSlot, int column) const = 0;
    virtual QVariant variable(int slot) const = 0;
    virtual QVariant system(System s) const = 0;
    virtual QVariant aggregate(int slot) const = 0;
};

// A filter of the shape `<Detail."FIELD"> = value` (either side), where the value does not
// read data set `slot`: the column compared and the value's own expression, so that the rows
// can be found through an index instead of testing every row.
struct KeyMatch {
    int column = -1;
    const Ast *value = nullptr;   // owned by the filter expression
};
bool keyMatch(const Expression &filter, int slot, KeyMatch *match);
QVariant evaluate(const Ast *part, const Scope &scope);
// True when the expression reads a field of data set `slot`.
bool readsDataSet(const Expression &e, int slot);
// True when the expression reads any data field.
bool readsFields(const Expression &e);

// Compiles `text`; throws reports::Error with the reason and the position.
Expression compile(const QString &text, Resolver &resolver);
QVariant evaluate(const Expression &e, const Scope &scope);
bool truthy(const QVariant &v);
// Delphi's FormatMaskText (edit masks such as "000-0000;0; ").
QString formatMaskText(const QString &mask, const QString &value);

// Parts of a text object's text: literal runs and "[...]" expressions.
struct TextPart {
    QString literal;
    Expression expression;   // invalid for a literal part
};
// Splits `text` at the delimiters (usually "[" and "]"); nested brackets inside an
// expression are kept. A "[" without its "]" stays literal text.
std::vector<std::pair<bool, QString>> splitText(const QString &text, const QString &open,
                                                const QString &close);

} // namespace reports::expr
