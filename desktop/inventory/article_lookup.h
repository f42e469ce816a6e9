#pragma once
// The article searches of the count record form: by name (each article once, with its main
// key) and by key (each key of every article). The database filters as the user types: a
// case-insensitive match anywhere in the name or key ("%" and "_" act as wildcards), the
// first rows in order of name or key.
#include "db/attachment.h"

#include <QString>
#include <vector>

namespace inventory {

enum class ArticleLookupKind { ByName, ByKey };

struct FoundArticle {
    int articleId = 0;
    QString name;
    QString key;     // the key found (by key) or the article's main key (by name; may be empty)
};

class ArticleLookup {
public:
    // At most `limit` rows per search. `countableOnly` keeps the storable articles without
    // serial or lot tracking (and, by name, those that have a key).
    ArticleLookup(db::Attachment company, ArticleLookupKind kind, bool countableOnly = false,
                  int limit = kDefaultLimit);

    // An empty text finds nothing. Each search reads in a read-only transaction of its own.
    std::vector<FoundArticle> search(const QString &text) const;

    ArticleLookupKind kind() const { return m_kind; }
    int limit() const { return m_limit; }

    static constexpr int kDefaultLimit = 200;

private:
    db::Attachment m_company;
    ArticleLookupKind m_kind;
    bool m_countableOnly;
    int m_limit;
};

} // namespace inventory
