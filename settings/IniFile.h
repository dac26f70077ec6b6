#pragma once
#include "SettingKey.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

/// The settings file in the ordinary INI layout, as GBK bytes.
///
/// The file is read whole when the object is made and no handle stays open. Every line is kept
/// as it was (comments, unknown keys, garbage, line ends); a write changes only the lines of the
/// keys it sets, adds a missing key at the end of its section and a missing section at the end
/// of the file, then replaces the file atomically: a crash or a full disk during a save leaves
/// the previous file whole.
///
/// Reading: sections and keys match without regard to ASCII letter case; for duplicates the
/// first occurrence wins. A value loses surrounding blanks and one pair of enclosing quotes and
/// is cut below 2048 bytes. A Boolean is true when its text is a non-zero integer; an integer is
/// decimal or "0x" hexadecimal. A missing file, key, or a text that is no integer, yields the
/// default.
class IniFile {
public:
    /// The longest value handed out, in bytes.
    static constexpr int MaxValueLength = 2047;
    /// A larger file, or anything but a regular file, is not read: defaults, and never replaced.
    static constexpr qint64 MaxFileSize = 4 * 1024 * 1024;

    explicit IniFile(const QString& path);
    /// "FillInfo.ini" in the program folder, read now.
    static IniFile programSettings();

    const QString& path() const { return m_path; }

    QByteArray readString(const char* section, const char* key, const QByteArray& defaultValue) const;
    qint32 readInteger(const char* section, const char* key, qint32 defaultValue) const;
    bool readBool(const char* section, const char* key, bool defaultValue) const;

    /// The key names of a section (all its occurrences), in file order.
    QList<QByteArray> keys(const char* section) const;

    // The same through the key table; section overrides the key's own (fill targets).
    QByteArray readString(const SettingKey& key, const char* section = nullptr) const;
    qint32 readInteger(const SettingKey& key, const char* section = nullptr) const;
    bool readBool(const SettingKey& key, const char* section = nullptr) const;

    /// Changes the text in memory only; save() puts it on disk. CR, LF and NUL in a value
    /// become blanks, as they would break the line layout.
    void setString(const char* section, const char* key, const QByteArray& value);
    void setInteger(const char* section, const char* key, qint32 value);
    void setBool(const char* section, const char* key, bool value);
    void set(const SettingKey& key, const QByteArray& value, const char* section = nullptr);
    void set(const SettingKey& key, qint32 value, const char* section = nullptr);
    void set(const SettingKey& key, bool value, const char* section = nullptr);

    /// Replaces the file with the text in memory: a temporary file beside it, flushed to disk and
    /// renamed over it. On failure the file is untouched and error gets "Unable to write to <path>".
    /// A file marked read-only (no owner write permission), or in such a folder, is refused.
    bool save(QString* error = nullptr);

    /// One key written at once: set, then save.
    bool writeString(const char* section, const char* key, const QByteArray& value, QString* error = nullptr);
    bool writeInteger(const char* section, const char* key, qint32 value, QString* error = nullptr);
    bool writeBool(const char* section, const char* key, bool value, QString* error = nullptr);

    /// The whole text as it would be saved.
    QByteArray text() const;

    /// The value rules, also for callers that hold a text already.
    static QByteArray cleanValue(const QByteArray& raw);
    static bool parseInteger(const QByteArray& text, qint32* value);

private:
    enum class Kind { Other, Section, BrokenSection, Key };
    struct Line {
        QByteArray text;  // without the line end
        QByteArray end;   // "\r\n", "\n" or empty for a last line without one
        Kind kind = Kind::Other;
        QByteArray name;  // section name or key name, trimmed; keys before any section are ignored
    };

    void parse(const QByteArray& data);
    static Line classify(const QByteArray& text, const QByteArray& end);
    int findKey(const char* section, const char* key) const;  // line index, -1 when missing
    int findSection(const char* section) const;
    QByteArray newLineEnd() const;

    QString m_path;
    std::vector<Line> m_lines;
    bool m_unreadable = false;  // there is a file we could not read: never replace it
};
