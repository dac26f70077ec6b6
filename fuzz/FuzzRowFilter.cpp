// The query criteria's filter text: parse it, then test rows whose values come from the input too.
#include "RowFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const int cut = bytes.indexOf('\n');
    const QString expression = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    const QString value = cut < 0 ? QString() : QString::fromUtf8(bytes.mid(cut + 1));
    RowFilter filter;
    if (RowFilter::parse(expression, &filter)) {
        filter.matches([&](const QString&, bool* ok) {
            *ok = true;
            return value;
        });
        // a quoted value round-trips as one condition's text
        RowFilter again;
        const QString quoted = QStringLiteral("(Name = '") + RowFilter::quoteText(value) + QStringLiteral("')");
        if (!RowFilter::parse(quoted, &again) || again.conditions().size() != 1 ||
            again.conditions().first().text != value)
            __builtin_trap();
    }
    RowFilter::likeMatches(value, expression);
    return 0;
}
