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

Attachment::Impl::~Impl()
{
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
