#pragma once
#include <QByteArray>
#include <QString>

/// Chinese names in the order a Chinese reader expects (pinyin, 阿 陈 冯 李 王 张), from the
/// platform's collation (ICU, the library Qt's QCollator uses; QCollator gives no key bytes).
/// Two keys compare as bytes (memcmp) in the names' order, so a database sorts and indexes them
/// without a collation of its own and any SQLite tool can still open the file.
class NameOrder {
public:
    /// The name's key; never empty, also for an empty name.
    static QByteArray sortKey(const QString& name);
    /// The collation's version: keys made by another version must be made again.
    static QString version();
};
