#include "label_prices.h"

#include "method_failure.h"

namespace server {

QStringList splitCommaItems(const QString &text)
{
    QStringList items;
    QString item;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        any = true;
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    item += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                item += c;
            }
        } else if (c == u'"' && item.trimmed().isEmpty()) {
            item.clear();
            quoted = true;
        } else if (c == u',') {
            items << item;
            item.clear();
        } else {
            item += c;
        }
    }
    if (any)
        items << item;
    return items;
}

std::optional<PriceChangeLists> splitPriceChange(const QString &Precios)
{
    const qsizetype bar = Precios.indexOf(u'|');
    if (bar < 0)
        return std::nullopt;
    PriceChangeLists lists;
    lists.names = splitCommaItems(Precios.left(bar).trimmed());
    lists.prices = splitCommaItems(Precios.mid(bar + 1).trimmed());
    return lists;
}

text::Decimal priceFromText(const QString &text)
{
    const std::optional<text::Decimal> d = text::Decimal::parse(text.trimmed());
    if (!d)
        throw MethodFailure(QStringLiteral("El precio \"%1\" no es un número válido.").arg(text.trimmed()));
    return *d;
}

qint64 tenThousandths(const text::Decimal &price)
{
    return price.rescaled(4).units();
}

PriceDecision decidePrice(const PriceCheck &c)
{
    const bool belowBefore = tenThousandths(c.price) < tenThousandths(c.minimumBefore);
    if (c.minimumList)
        return !c.hasRight && belowBefore ? PriceDecision::BelowMinimum : PriceDecision::Write;
    if (!c.grantable)
        return c.currentMinimum && c.price > *c.currentMinimum ? PriceDecision::Write
                                                               : PriceDecision::Leave;
    if (!c.hasRight)
        return belowBefore ? PriceDecision::BelowMinimum : PriceDecision::Write;
    return PriceDecision::Write;
}

QString belowMinimumMessage()
{
    return QStringLiteral("No tiene permisos para modificar un precio por debajo del precio mínimo.  ");
}

} // namespace server
