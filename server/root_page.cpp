#include "root_page.h"

namespace server {

QStringList rootPageLines()
{
    return {
        QStringLiteral("<html>"),
        QStringLiteral("<body style=\"background: linear-gradient(to right, #FFFFFF, #FFFFFF, #FFFFFF);\">"),
        QStringLiteral("<head>"),
        QStringLiteral("  <meta charset=\"UTF-8\">\t"),
        QStringLiteral("  <title>API Norva</title>"),
        QStringLiteral("</head>"),
        QStringLiteral("<div align=\"right\">"),
        QStringLiteral("<img src=\"img/logo.png\" srcset=\"img/logo.png 1x, img/logo@2x.png 2x\" alt=\"Brindlex\">"),
        QStringLiteral("</div>"),
        QStringLiteral("<center style=\"margin-top:-4%; border: 0px\">"),
        QStringLiteral("<img src=\"img/banner.png\" alt=\"Norva\" style=\"width:50%; border: 0px;\" class=\"default\">"),
        QStringLiteral("</center>"),
        QStringLiteral("</body>"),
        QStringLiteral("<footer>"),
        QStringLiteral(" Versión 2026 V1.04.01"),
        QStringLiteral("</footer>"),
        QStringLiteral("</html>"),
    };
}

QString rootPage()
{
    QString page;
    for (const QString &line : rootPageLines())
        page += line + QStringLiteral("\r\n");
    return page;
}

} // namespace server
