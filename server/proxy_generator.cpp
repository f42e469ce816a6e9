#include "proxy_generator.h"

#include "platform/file_write.h"

namespace server {
namespace {

struct Verb {
    const char *prefix;
    const char *http;
};
constexpr Verb kVerbs[] = {{"update", "POST"}, {"accept", "PUT"}, {"cancel", "DELETE"}};

} // namespace

QString serverFunctionsScript(const QString &className, const MethodTable &methods)
{
    QString js;
    js += QStringLiteral(
        "// serverfunctions.js: client functions of the REST methods of API Norva VTS.\n"
        "// Written by the server; do not edit. Each function calls its method and hands the\n"
        "// answer text to done(text) or the failure to fail(status, text).\n"
        "var NorvaVTS = NorvaVTS || {};\n"
        "NorvaVTS.session = NorvaVTS.session || \"\";\n"
        "NorvaVTS.call = function (verb, className, method, args, done, fail) {\n"
        "  var path = \"/Norva/VTS/\" + className + \"/\" + method;\n"
        "  for (var i = 0; i < args.length; i++) {\n"
        "    path += \"/\" + encodeURIComponent(String(args[i]));\n"
        "  }\n"
        "  var xhr = new XMLHttpRequest();\n"
        "  xhr.open(verb, path, true);\n"
        "  if (NorvaVTS.session) {\n"
        "    xhr.setRequestHeader(\"Pragma\", \"dssession=\" + NorvaVTS.session);\n"
        "  }\n"
        "  xhr.onload = function () {\n"
        "    var pragma = xhr.getResponseHeader(\"Pragma\") || \"\";\n"
        "    var m = /dssession=([^,]*)/.exec(pragma);\n"
        "    if (m) { NorvaVTS.session = m[1]; }\n"
        "    if (xhr.status < 400) { if (done) { done(xhr.responseText); } }\n"
        "    else if (fail) { fail(xhr.status, xhr.responseText); }\n"
        "  };\n"
        "  xhr.onerror = function () { if (fail) { fail(0, \"\"); } };\n"
        "  xhr.send();\n"
        "};\n\n");
    js += QStringLiteral("function %1() {}\n").arg(className);
    for (const MethodEntry &m : methods.entries()) {
        QString verb = QStringLiteral("GET");
        QString pathName = m.name;
        for (const Verb &v : kVerbs) {
            if (m.name.startsWith(QLatin1String(v.prefix))) {
                verb = QLatin1String(v.http);
                pathName = m.name.mid(int(qstrlen(v.prefix)));
                break;
            }
        }
        const QString params = m.parameters.join(QStringLiteral(", "));
        js += QStringLiteral("%1.prototype.%2 = function (%3%4done, fail) {\n")
                  .arg(className, m.name, params, params.isEmpty() ? QString() : QStringLiteral(", "));
        js += QStringLiteral("  NorvaVTS.call(\"%1\", \"%2\", \"%3\", [%4], done, fail);\n};\n")
                  .arg(verb, className, pathName, params);
    }
    return js;
}

bool writeServerFunctions(const QString &path, const QString &className, const MethodTable &methods)
{
    return platform::writeFileWhole(path, serverFunctionsScript(className, methods).toUtf8(),
                                    platform::kSharedFileMode, nullptr);
}

} // namespace server
