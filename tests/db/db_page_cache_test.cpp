// The page cache a database is created with is stored in its header and serves every later
// attachment, one that asks for nothing of its own included. Embedded engine.
#include "db/db.h"
#include "firebird_env.h"

#include <gtest/gtest.h>

namespace {

int pageBuffers(const db::Attachment &att)
{
    db::Transaction tr = att.startTransaction();
    const int n = tr.queryOne(QStringLiteral("SELECT MON$PAGE_BUFFERS FROM MON$DATABASE"))[0].toInt();
    tr.commit();
    return n;
}

} // namespace

TEST(PageCache, TheCacheGivenAtCreationIsStoredForLaterAttachments)
{
    const QString path = testenv::scratchFolder() + QStringLiteral("/cache.fdb");
    db::ConnectParams params = testenv::embedded(path);
    params.pageBuffers = 3000;
    db::Attachment::create(params).detach();

    const db::Attachment plain = db::Attachment::attach(testenv::embedded(path));
    EXPECT_EQ(pageBuffers(plain), 3000);
}
