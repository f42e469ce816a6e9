#pragma once
// The REST dispatcher: "/Norva/VTS/<class>/<method>/<arguments...>".
//
// - Paths whose text after the leading "/" starts with "norva" (any letter case) are its
//   own; all others belong to the files and the root page.
// - The target is split on its raw "/" and each segment percent-decoded on its own, so an
//   encoded "%2F" stays inside its argument and "+" stays "+". Decoded bytes are UTF-8, or
//   Windows-1252 when they are not valid UTF-8. A query ("?...") is not part of the path.
// - The verb selects the method: POST "update" + name, PUT "accept" + name, DELETE
//   "cancel" + name, GET the name unchanged. Only the class `Metodo` is served.
// - Arguments: one per parameter; missing trailing ones are empty texts, one empty
//   segment after a final "/" is ignored, more are refused in the method's error form.
// - Body: the method's answer text (a single blank sends an empty body), or the framework's
//   JSON result {"result":[...]} when the text is empty. Status 200, 201 for PUT.
// - Session: the "Pragma" header's "dssession=<id>" keeps a client in its session; every
//   answer of a call carries "Pragma: dssession=<id>,dssessionexpires=<ms>".
// - A target past the listener's cap (only its beginning arrived) is not run: the method
//   answers its error form around "La solicitud excede la longitud máxima que admite el
//   servidor; no se procesó.".
// - What the framework refuses (no such class or method, another verb, the result cache)
//   answers {"error":"..."} with 404 or 405.
#include "rest_method.h"
#include "sessions.h"
#include "web_types.h"

#include <QString>
#include <QStringList>
#include <string_view>

namespace server {

class RestDispatcher {
public:
    RestDispatcher(const MethodTable &methods, SessionTable &sessions, QString className);

    // True for the paths of the REST dispatcher (mask "norva*" after the leading "/").
    static bool takes(std::string_view target);
    WebResponse dispatch(const WebRequest &request) const;

    // Splits a target's path (up to "?") on its raw "/" and percent-decodes each segment;
    // the leading "/" gives no segment.
    static QStringList splitTarget(std::string_view target);
    // Percent-decoding of one segment; a "%" without two hex digits stays as it is.
    static QString decodeSegment(std::string_view segment);

private:
    const MethodTable &m_methods;
    SessionTable &m_sessions;
    QString m_className;
};

} // namespace server
