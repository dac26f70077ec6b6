#include "IniFile.h"

#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
bool isLeadByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x81 && u <= 0xFE;
}

char foldAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Letter case is ignored for ASCII only; the two bytes of a GBK character compare as they are,
// so that a trail byte in the letter range never matches another character.
bool sameName(const QByteArray& a, const char* b)
{
    const qsizetype n = a.size();
    if (qstrlen(b) != size_t(n))
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        if (isLeadByte(a[i]) && i + 1 < n) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1])
                return false;
            ++i;
        } else if (foldAscii(a[i]) != foldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// Cut to at most limit bytes without splitting a GBK character.
QByteArray cutGbk(const QByteArray& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype i = 0;
    while (i < limit) {
        const qsizetype step = (isLeadByte(text[i]) && i + 1 < text.size()) ? 2 : 1;
        if (i + step > limit)
            break;
        i += step;
    }
    return text.left(i);
}

QByteArray lineSafe(QByteArray value)
{
    for (char& c : value) {
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    }
    return value;
}
}  // namespace

IniFile::IniFile(const QString& path) : m_path(path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    // A device, pipe or folder in its place, or a file far beyond any settings file, would stall
    // or exhaust memory on reading: treated like a file that cannot be read (defaults, never
    // replaced).
    if (!info.isFile() || info.size() > MaxFileSize) {
        m_unreadable = true;
        return;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_unreadable = true;
        return;
    }
    // Bounded also here: the file may have grown since it was looked at.
    const QByteArray data = f.read(MaxFileSize + 1);
    m_unreadable = f.error() != QFileDevice::NoError || data.size() > MaxFileSize;
    if (m_unreadable)
        return;
    parse(data);
}

IniFile IniFile::programSettings()
{
    return IniFile(ProgramFolder::file(QStringLiteral("FillInfo.ini")));
}

void IniFile::parse(const QByteArray& data)
{
    qsizetype pos = 0;
    while (pos < data.size()) {
        const qsizetype nl = data.indexOf('\n', pos);
        if (nl < 0) {
            m_lines.push_back(classify(data.mid(pos), QByteArray()));
            break;
        }
        QByteArray text = data.mid(pos, nl - pos);
        QByteArray end("\n");
        if (text.endsWith('\r')) {
            text.chop(1);
            end = "\r\n";
        }
        m_lines.push_back(classify(text, end));
        pos = nl + 1;
    }
}

IniFile::Line IniFile::classify(const QByteArray& text, const QByteArray& end)
{
    Line line{text, end, Kind::Other, {}};
    const QByteArray t = text.trimmed();
    if (t.startsWith('[')) {
        const qsizetype close = t.indexOf(']');
        // A header without its closing bracket opens a section no lookup can match, so that the
        // keys under it never leak into the section before it.
        line.kind = close < 0 ? Kind::BrokenSection : Kind::Section;
        if (close > 0)
            line.name = t.mid(1, close - 1).trimmed();
        return line;
    }
    if (t.startsWith(';'))
        return line;
    const qsizetype eq = t.indexOf('=');
    if (eq > 0) {
        line.name = t.left(eq).trimmed();
        if (!line.name.isEmpty())
            line.kind = Kind::Key;
    }
    return line;
}

int IniFile::findKey(const char* section, const char* key) const
{
    bool inSection = false;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (line.kind == Kind::Section || line.kind == Kind::BrokenSection)
            inSection = line.kind == Kind::Section && sameName(line.name, section);
        else if (inSection && line.kind == Kind::Key && sameName(line.name, key))
            return int(i);
    }
    return -1;
}

QList<QByteArray> IniFile::keys(const char* section) const
{
    QList<QByteArray> names;
    bool inSection = false;
    for (const Line& line : m_lines) {
        if (line.kind == Kind::Section || line.kind == Kind::BrokenSection)
            inSection = line.kind == Kind::Section && sameName(line.name, section);
        else if (inSection && line.kind == Kind::Key)
            names.append(line.name);
    }
    return names;
}

int IniFile::findSection(const char* section) const
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Kind::Section && sameName(m_lines[i].name, section))
            return int(i);
    }
    return -1;
}

QByteArray IniFile::cleanValue(const QByteArray& raw)
{
    QByteArray v = raw;
    const qsizetype nul = v.indexOf('\0');
    if (nul >= 0)
        v.truncate(nul);
    v = v.trimmed();
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return cutGbk(v, MaxValueLength);
}

bool IniFile::parseInteger(const QByteArray& text, qint32* value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    quint64 magnitude = 0;
    qint64 result = 0;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        i += 2;
        const qsizetype digits = text.size() - i;
        if (digits < 1 || digits > 8)
            return false;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                d = (c | 0x20) - 'a' + 10;
            if (d < 0)
                return false;
            magnitude = magnitude * 16 + quint64(d);
        }
        // Eight hex digits cover the whole 32-bit pattern: 0xFFFFFFFF is -1.
        result = qint32(quint32(magnitude));
        if (negative)
            result = qint32(0u - quint32(magnitude));
    } else {
        if (i >= text.size())
            return false;
        for (; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            magnitude = magnitude * 10 + quint64(text[i] - '0');
            if (magnitude > 2147483648ull)
                return false;
        }
        if (!negative && magnitude > 2147483647ull)
            return false;
        result = negative ? -qint64(magnitude) : qint64(magnitude);
    }
    *value = qint32(result);
    return true;
}

QByteArray IniFile::readString(const char* section, const char* key, const QByteArray& defaultValue) const
{
    const int at = findKey(section, key);
    if (at < 0)
        return defaultValue;
    const QByteArray& t = m_lines[size_t(at)].text;
    return cleanValue(t.mid(t.indexOf('=') + 1));
}

qint32 IniFile::readInteger(const char* section, const char* key, qint32 defaultValue) const
{
    if (findKey(section, key) < 0)
        return defaultValue;
    qint32 v = 0;
    return parseInteger(readString(section, key, QByteArray()), &v) ? v : defaultValue;
}

bool IniFile::readBool(const char* section, const char* key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

QByteArray IniFile::readString(const SettingKey& key, const char* section) const
{
    Q_ASSERT(key.type == SettingKey::Type::String);
    return readString(section ? section : key.section, key.name, QByteArray(key.text));
}

qint32 IniFile::readInteger(const SettingKey& key, const char* section) const
{
    Q_ASSERT(key.type == SettingKey::Type::Int);
    return readInteger(section ? section : key.section, key.name, key.number);
}

bool IniFile::readBool(const SettingKey& key, const char* section) const
{
    Q_ASSERT(key.type == SettingKey::Type::Bool);
    return readBool(section ? section : key.section, key.name, key.number != 0);
}

QByteArray IniFile::newLineEnd() const
{
    for (const Line& line : m_lines) {
        if (!line.end.isEmpty())
            return line.end;
    }
    return QByteArrayLiteral("\r\n");
}

void IniFile::setString(const char* section, const char* key, const QByteArray& rawValue)
{
    const QByteArray value = lineSafe(rawValue);
    if (const int found = findKey(section, key); found >= 0) {
        Line& line = m_lines[size_t(found)];
        // An unchanged value leaves the line byte for byte as it was.
        if (line.text.mid(line.text.indexOf('=') + 1) != value)
            line.text = line.name + '=' + value;
        return;
    }
    const QByteArray end = newLineEnd();
    Line keyLine = classify(QByteArray(key) + '=' + value, end);
    const int header = findSection(section);
    size_t at = m_lines.size();
    if (header >= 0) {
        // After the section's last key, so that comments and blank lines after it stay below.
        at = size_t(header) + 1;
        for (size_t i = at; i < m_lines.size(); ++i) {
            if (m_lines[i].kind == Kind::Section || m_lines[i].kind == Kind::BrokenSection)
                break;
            if (m_lines[i].kind == Kind::Key)
                at = i + 1;
        }
    }
    if (at > 0 && m_lines[at - 1].end.isEmpty())
        m_lines[at - 1].end = end;
    if (header < 0) {
        m_lines.push_back(classify('[' + QByteArray(section) + ']', end));
        m_lines.push_back(keyLine);
        return;
    }
    m_lines.insert(m_lines.begin() + qsizetype(at), keyLine);
}

void IniFile::setInteger(const char* section, const char* key, qint32 value)
{
    setString(section, key, QByteArray::number(value));
}

void IniFile::setBool(const char* section, const char* key, bool value)
{
    setString(section, key, value ? "1" : "0");
}

void IniFile::set(const SettingKey& key, const QByteArray& value, const char* section)
{
    Q_ASSERT(key.type == SettingKey::Type::String);
    setString(section ? section : key.section, key.name, value);
}

void IniFile::set(const SettingKey& key, qint32 value, const char* section)
{
    Q_ASSERT(key.type == SettingKey::Type::Int);
    setInteger(section ? section : key.section, key.name, value);
}

void IniFile::set(const SettingKey& key, bool value, const char* section)
{
    Q_ASSERT(key.type == SettingKey::Type::Bool);
    setBool(section ? section : key.section, key.name, value);
}

QByteArray IniFile::text() const
{
    QByteArray out;
    for (const Line& line : m_lines)
        out += line.text + line.end;
    return out;
}

bool IniFile::save(QString* error)
{
    const auto refuse = [&] {
        if (error)
            *error = QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(m_path));
        return false;
    };
    // A file we could not read would lose everything we did not understand: leave it alone.
    if (m_unreadable)
        return refuse();
    // The read-only mark counts for everyone, root included, as it does on the desktop the
    // file comes from.
    const QFileInfo file(m_path);
    if (file.exists() && !(file.permissions() & QFileDevice::WriteOwner))
        return refuse();
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir() || !(folder.permissions() & QFileDevice::WriteOwner))
        return refuse();

    QSaveFile out(m_path);
    out.setDirectWriteFallback(false);
    // Unbuffered, and every error checked before the rename: commit() alone would report a
    // failed final flush (a full disk) only after renaming the incomplete file over the good one.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return refuse();
    const QByteArray data = text();
    bool written = out.write(data) == data.size() && out.flush() && out.error() == QFileDevice::NoError;
#ifdef Q_OS_UNIX
    // Space a file system only reserves lazily runs out here, not at write().
    written = written && ::fsync(out.handle()) == 0;
#endif
    if (!written) {
        out.cancelWriting();
        return refuse();
    }
    // Renames over the old file; until then the old file is whole.
    if (!out.commit())
        return refuse();
    return true;
}

bool IniFile::writeString(const char* section, const char* key, const QByteArray& value, QString* error)
{
    setString(section, key, value);
    return save(error);
}

bool IniFile::writeInteger(const char* section, const char* key, qint32 value, QString* error)
{
    setInteger(section, key, value);
    return save(error);
}

bool IniFile::writeBool(const char* section, const char* key, bool value, QString* error)
{
    setBool(section, key, value);
    return save(error);
}
