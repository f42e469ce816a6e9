#pragma once
// The frame of the REST methods: how a method is described (name, parameters, error
// form), how its path segments become typed arguments, and what a call answers.
//
// A method of `Metodo` returns its answer text; the dispatcher sends it as the whole body
// (a single blank as an empty body; an empty text as the framework's JSON result). Any
// exception of the call (a MethodFailure, a db::Error, anything) becomes the method's own
// error form around its message, so nothing escapes to the HTTP front.
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace server {

class Metodo;

enum class ParamType { Text, Integer, Double };

enum class ErrorForm {
    Framework,          // the framework's JSON error (the string routines)
    GeneralError,       // "Error general: " + message
    XmlGeneralError,    // "<Error>Error general: " + message + "</Error>"
    MessageOnly,        // message
    Ticket,             // "Error_XSPX_" + message
    ESemicolon,         // "E;" + message
    EDoubleSemicolon,   // "E;;" + message
    EColonSemicolon,    // "E;:;" + message
    ErrorColon,         // "Error: " + message
};

// The answer text of `form` around `message` (Framework gives the message alone).
QString errorAnswer(ErrorForm form, const QString &message);

struct MethodResult {
    QString content;      // the answer text; empty: the framework's JSON result is sent
    QJsonArray result;    // the framework's JSON result (return value, then out values)
};

// The decoded path segments of a call, read as the method's parameter types. A text that is
// not a number of the parameter's type throws MethodFailure with a Spanish message.
class Arguments {
public:
    Arguments(const QStringList &parameters, QStringList values)
        : m_parameters(&parameters), m_values(std::move(values)) {}

    int size() const { return int(m_values.size()); }
    const QString &text(int i) const;
    int integer(int i) const;     // optional sign and decimal digits, within 32 bits
    double number(int i) const;   // optional sign, digits, "." decimals; no exponent

private:
    const QStringList *m_parameters;
    QStringList m_values;
};

using MethodInvoker = std::function<MethodResult(Metodo &, const Arguments &)>;

struct MethodEntry {
    QString name;                   // as the framework calls it: "updateVerificaRed"
    QStringList parameters;         // names, in the order of the path segments
    std::vector<ParamType> types;
    ErrorForm errorForm = ErrorForm::GeneralError;
    MethodInvoker invoke;
};

// The methods of a server class by name (letter case does not matter).
class MethodTable {
public:
    void add(MethodEntry entry);
    const MethodEntry *find(const QString &name) const;
    const std::vector<MethodEntry> &entries() const { return m_entries; }

private:
    std::vector<MethodEntry> m_entries;
    std::map<QString, size_t> m_index;   // lower-case name -> entry
};

namespace detail {

template <typename T>
struct ParamTraits;
template <>
struct ParamTraits<QString> {
    static constexpr ParamType type = ParamType::Text;
    static QString read(const Arguments &a, int i) { return a.text(i); }
};
template <>
struct ParamTraits<int> {
    static constexpr ParamType type = ParamType::Integer;
    static int read(const Arguments &a, int i) { return a.integer(i); }
};
template <>
struct ParamTraits<double> {
    static constexpr ParamType type = ParamType::Double;
    static double read(const Arguments &a, int i) { return a.number(i); }
};

template <typename T>
using Plain = std::remove_cvref_t<T>;

// Reads every argument first (left to right), then calls the method.
template <typename M, typename... A, size_t... I>
QString invokeWith(M &object, QString (M::*fn)(A...), const Arguments &args,
                   std::index_sequence<I...>)
{
    std::tuple<Plain<A>...> values{ParamTraits<Plain<A>>::read(args, int(I))...};
    return (object.*fn)(std::get<I>(values)...);
}

} // namespace detail

// An app method: a member of Metodo that takes texts, integers and doubles and returns its
// answer text. The parameter types come from the member's signature; `parameters` names
// them in order (their count must match).
template <typename M, typename... A>
MethodEntry restMethod(QString name, QStringList parameters, ErrorForm form, QString (M::*fn)(A...))
{
    static_assert(std::is_same_v<M, Metodo>);
    MethodEntry entry;
    entry.name = std::move(name);
    entry.parameters = std::move(parameters);
    entry.types = {detail::ParamTraits<detail::Plain<A>>::type...};
    entry.errorForm = form;
    entry.invoke = [fn](Metodo &object, const Arguments &args) {
        MethodResult r;
        r.content = detail::invokeWith(object, fn, args, std::index_sequence_for<A...>{});
        r.result.append(QString());   // the methods' own return value is an empty text
        return r;
    };
    return entry;
}

} // namespace server
