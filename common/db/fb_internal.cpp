#include "fb_internal.h"

#include "text/cp1252.h"

#include <ibase.h>

#include <vector>

namespace db::internal {

Firebird::IMaster *master()
{
    static Firebird::IMaster *m = Firebird::fb_get_master_interface();
    return m;
}

Firebird::IUtil *util()
{
    static Firebird::IUtil *u = master()->getUtilInterface();
    return u;
}

Firebird::IProvider *provider()
{
    static Firebird::IProvider *p = master()->getDispatcher();
    return p;
}

void rethrow(const Firebird::FbException &e)
{
    const Firebird::IStatus *status = e.getStatus();
    const intptr_t *vector = status->getErrors();
    std::vector<std::intptr_t> codes;
    for (const intptr_t *p = vector; p && *p != isc_arg_end;) {
        intptr_t kind = *p++;
        intptr_t value = *p++;
        if (kind == isc_arg_gds)
            codes.push_back(value);
        else if (kind == isc_arg_cstring)
            ++p; // length and pointer
    }
    char state[FB_SQLSTATE_SIZE] = {};
    fb_sqlstate(state, const_cast<ISC_STATUS *>(reinterpret_cast<const ISC_STATUS *>(vector)));
    char buffer[4096];
    util()->formatStatus(buffer, sizeof buffer, const_cast<Firebird::IStatus *>(status));
    QByteArray raw(buffer);
    QString message = QString::fromUtf8(raw);
    if (message.contains(QChar::ReplacementCharacter))
        message = text::fromCp1252(raw);
    throw Error(message, std::move(codes), QString::fromLatin1(state));
}

} // namespace db::internal

namespace db {

Firebird::IStatement *Attachment::Impl::takeKept(const QByteArray &text)
{
    std::lock_guard lock(keptMutex);
    const auto it = kept.find(text);
    if (it == kept.end() || it->second.empty())
        return nullptr;
    Firebird::IStatement *stmt = it->second.back();
    it->second.pop_back();
    if (it->second.empty())
        kept.erase(it);
    --keptCount;
    return stmt;
}

bool Attachment::Impl::keep(const QByteArray &text, Firebird::IStatement *stmt, std::uint64_t ofGeneration)
{
    std::lock_guard lock(keptMutex);
    if (!att || ofGeneration != generation || keptCount >= keptLimit)
        return false;
    kept[text].push_back(stmt);
    ++keptCount;
    return true;
}

void Attachment::Impl::freeKept()
{
    std::map<QByteArray, std::vector<Firebird::IStatement *>> all;
    {
        std::lock_guard lock(keptMutex);
        all.swap(kept);
        keptCount = 0;
    }
    for (auto &[text, statements] : all)
        for (Firebird::IStatement *stmt : statements) {
            try {
                internal::call(status.get(), [&](auto *st) { stmt->free(st); });
            } catch (...) {
                stmt->release();
            }
        }
}

Attachment::Impl::~Impl()
{
    freeKept();
    for (Firebird::IAttachment *old : lost) {
        try {
            internal::call(status.get(), [&](auto *st) { old->detach(st); });
        } catch (...) {
            old->release();
        }
    }
    if (!att)
        return;
    try {
        internal::call(status.get(), [&](auto *st) { att->detach(st); });
        att = nullptr;
    } catch (...) {
        att->release();
    }
}

Transaction::Impl::~Impl()
{
    if (!tra)
        return;
    try {
        internal::call(status.get(), [&](auto *st) { tra->rollback(st); });
    } catch (...) {
        tra->release();
    }
}

} // namespace db
