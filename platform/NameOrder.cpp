#include "NameOrder.h"

#include <unicode/ucol.h>

#include <memory>
#include <vector>

namespace {
struct CollatorClose {
    void operator()(UCollator* c) const { ucol_close(c); }
};

// One collator per thread: ICU collators are not to be shared between threads.
UCollator* collator()
{
    thread_local std::unique_ptr<UCollator, CollatorClose> c = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCollator, CollatorClose> made(ucol_open("zh", &status));
        if (U_FAILURE(status))
            made.reset();
        return made;
    }();
    return c.get();
}
}  // namespace

QByteArray NameOrder::sortKey(const QString& name)
{
    UCollator* c = collator();
    if (!c)
        return name.toUtf8().append('\0');  // no collation: code point order, still never empty
    const auto* text = reinterpret_cast<const UChar*>(name.utf16());
    std::vector<uint8_t> key(64 + 8 * static_cast<size_t>(name.size()));
    int32_t length =
        ucol_getSortKey(c, text, static_cast<int32_t>(name.size()), key.data(), static_cast<int32_t>(key.size()));
    if (length > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<size_t>(length));
        length = ucol_getSortKey(c, text, static_cast<int32_t>(name.size()), key.data(), length);
    }
    // The key ends in a zero byte, which keeps it non-empty; bytes after a key are not compared.
    return QByteArray(reinterpret_cast<const char*>(key.data()), length);
}

QString NameOrder::version()
{
    UCollator* c = collator();
    if (!c)
        return QStringLiteral("codepoint");
    UVersionInfo v;
    ucol_getVersion(c, v);
    char text[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(v, text);
    return QStringLiteral("icu-zh-") + QString::fromLatin1(text);
}
