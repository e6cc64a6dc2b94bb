#include "base/IniFile.h"

#include "base/FileReplacement.h"
#include "base/FileStat.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <utility>
#include <vector>


namespace tivomar {

namespace {

constexpr qsizetype MaxValueLength = 255;

// The file as raw lines. Unchanged lines are written back from their own
// bytes, so a write cannot disturb anything it did not mean to change
// (a byte-order mark, odd spacing, lines in another encoding).
struct Lines {
    std::vector<QByteArray> raw;  // each with its line break, except maybe the last
    bool latin1 = false;          // the bytes were not valid UTF-8
    QByteArray eol = "\n";
};

// What one line means to the profile lookups.
struct ParsedLine {
    enum Kind { Other, Section, Key } kind = Other;
    QString name;   // section or key name, trimmed
    QString value;  // everything after the first '=', untrimmed
};

bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

QString decodeLine(const Lines& lines, const QByteArray& raw)
{
    QByteArray bytes = raw;
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    // A byte-order mark can only open the first line; it is not part of it.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return lines.latin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
}

ParsedLine parseLine(const QString& line)
{
    ParsedLine parsed;
    const QString text = line.trimmed();
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        parsed.kind = ParsedLine::Section;
        parsed.name = (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
        return parsed;
    }
    if (text.startsWith(u';') || text.startsWith(u'#'))
        return parsed;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return parsed;
    parsed.kind = ParsedLine::Key;
    parsed.name = line.left(eq).trimmed();
    parsed.value = line.mid(eq + 1);
    return parsed;
}

// Names from the file are already trimmed; the caller's may not be.
bool sameName(const QString& fromFile, const QString& wanted)
{
    return QString::compare(fromFile, wanted.trimmed(), Qt::CaseInsensitive) == 0;
}

Lines splitLines(const QByteArray& bytes)
{
    Lines lines;
    lines.latin1 = !isUtf8(bytes);
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', start);
        const qsizetype end = nl < 0 ? bytes.size() : nl + 1;
        lines.raw.push_back(bytes.mid(start, end - start));
        start = end;
    }
    const qsizetype firstBreak = bytes.indexOf('\n');
    if (firstBreak > 0 && bytes.at(firstBreak - 1) == '\r')
        lines.eol = "\r\n";
    return lines;
}

// Loads the file. A missing file is an empty profile; any other failure
// leaves status Unreadable and the cause in error.
Lines load(const QString& path, IniFile::Status& status, QString& error)
{
    QFile file(path);
    if (!QFileInfo::exists(path)) {
        status = IniFile::Status::Missing;
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        status = IniFile::Status::Unreadable;
        error = file.errorString();
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        status = IniFile::Status::Unreadable;
        error = file.errorString();
        return {};
    }
    status = IniFile::Status::Ok;
    return splitLines(bytes);
}

QString unquote(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        value = value.mid(1, value.size() - 2);
    return value;
}

bool fitsLatin1(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

}  // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

bool IniFile::exists() const
{
    return QFileInfo::exists(path_);
}

QString IniFile::read(const QString& section, const QString& key, Status* status,
                      QString* error) const
{
    const QMutexLocker lock(&cache_.lock);
    if (status)
        *status = Status::Ok;
    if (error)
        error->clear();
    const std::optional<FileStat> now = StatFile(path_);
    if (!cache_.cached || !now || !(*now == cache_.stamp)) {
        cache_.cached = false;
        cache_.entries.clear();
        Status loaded = Status::Ok;
        QString cause;
        const Lines lines = load(path_, loaded, cause);
        if (status)
            *status = loaded;
        if (error)
            *error = cause;
        if (loaded == Status::Unreadable)
            return {};
        // Only the first section of a name counts; write() uses the same one.
        QList<QString> seen;
        bool counted = false;
        QString current;
        for (const QByteArray& raw : lines.raw) {
            const ParsedLine line = parseLine(decodeLine(lines, raw));
            if (line.kind == ParsedLine::Section) {
                current = line.name;
                counted = !std::any_of(seen.cbegin(), seen.cend(),
                                       [&line](const QString& s) { return sameName(s, line.name); });
                if (counted)
                    seen << line.name;
            } else if (counted && line.kind == ParsedLine::Key) {
                cache_.entries << Entry{current, line.name, line.value};
            }
        }
        // A file changed within the file system's clock tick could change
        // again without its times moving: such a file is read afresh.
        const qint64 loadedNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
        cache_.cached = loaded == Status::Ok && now
            && loadedNs - std::max(now->modifiedNs, now->changedNs) > 50 * 1000000LL;
        if (now)
            cache_.stamp = *now;
    }
    for (const Entry& e : std::as_const(cache_.entries)) {
        if (sameName(e.section, section) && sameName(e.key, key))
            return unquote(e.value).left(MaxValueLength);
    }
    return {};
}

namespace {

// Replaces the key's value in the loaded lines, or adds the key (and the
// section when it is missing).
void setKey(Lines& lines, const QString& section, const QString& key, const QString& value)
{
    // A legacy Latin-1 file stays Latin-1 while the new text fits; otherwise
    // the whole file moves to UTF-8 so it decodes as one encoding again.
    const QString keyName = key.trimmed();
    if (lines.latin1 && !fitsLatin1(section.trimmed() + keyName + value)) {
        for (QByteArray& raw : lines.raw)
            raw = QString::fromLatin1(raw).toUtf8();
        lines.latin1 = false;
    }
    auto encode = [&lines](const QString& text) {
        return lines.latin1 ? text.toLatin1() : text.toUtf8();
    };

    // Find the first section of that name, its last key line, and the key.
    qsizetype sectionLine = -1;
    qsizetype lastKeyLine = -1;
    qsizetype keyLine = -1;
    QString keyPrefix;
    for (qsizetype i = 0; i < qsizetype(lines.raw.size()); ++i) {
        const QString text = decodeLine(lines, lines.raw[i]);
        const ParsedLine line = parseLine(text);
        if (line.kind == ParsedLine::Section) {
            if (sectionLine >= 0)
                break;
            if (sameName(line.name, section)) {
                sectionLine = i;
                lastKeyLine = i;
            }
        } else if (sectionLine >= 0 && line.kind == ParsedLine::Key) {
            lastKeyLine = i;
            if (sameName(line.name, key)) {
                keyLine = i;
                keyPrefix = text.left(text.indexOf(u'=') + 1);
                break;
            }
        }
    }

    auto endLine = [&lines](qsizetype i) {
        QByteArray& raw = lines.raw[i];
        if (!raw.endsWith('\n'))
            raw += lines.eol;
    };
    if (keyLine >= 0) {
        // Keep the key as it was spelt (and anything before the '='), and
        // the line's own line break.
        QByteArray& raw = lines.raw[keyLine];
        const QByteArray lineBreak = raw.endsWith("\r\n") ? QByteArray("\r\n")
                                     : raw.endsWith('\n') ? QByteArray("\n")
                                                           : QByteArray();
        raw = encode(keyPrefix + value) + lineBreak;
    } else if (sectionLine >= 0) {
        endLine(lastKeyLine);
        lines.raw.insert(lines.raw.begin() + lastKeyLine + 1,
                         encode(keyName + u'=' + value) + lines.eol);
    } else {
        if (!lines.raw.empty())
            endLine(qsizetype(lines.raw.size()) - 1);
        lines.raw.push_back(encode(u'[' + section.trimmed() + u']') + lines.eol);
        lines.raw.push_back(encode(keyName + u'=' + value) + lines.eol);
    }
}

}  // namespace

bool IniFile::write(const QString& section, const QString& key, const QString& value,
                    QString* error)
{
    return write(section, {{key, value}}, error);
}

bool IniFile::write(const QString& section, const QList<std::pair<QString, QString>>& values,
                    QString* error)
{
    auto fail = [error](const QString& cause) {
        if (error)
            *error = cause;
        return false;
    };
    for (const auto& kv : values) {
        if (kv.second.contains(u'\n') || kv.second.contains(u'\r'))
            return fail(QStringLiteral("The value contains a line break."));
    }

    Status status = Status::Ok;
    QString cause;
    Lines lines = load(path_, status, cause);
    // Rewriting a file we could not read would throw away its contents.
    if (status == Status::Unreadable)
        return fail(cause);
    QByteArray before;
    for (const QByteArray& raw : lines.raw)
        before += raw;
    for (const auto& [key, value] : values)
        setKey(lines, section, key, value);

    QByteArray bytes;
    for (const QByteArray& raw : lines.raw)
        bytes += raw;
    // Values written again unchanged (the window where it was at the last
    // exit) cost no rewrite and no flush.
    if (status == Status::Ok && bytes == before)
        return true;
    if (!ReplaceFileContents(path_, bytes, &cause))
        return fail(cause);
    return true;
}

double ReadNumber(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    bool digits = false;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        ++i;
        digits = true;
    }
    if (i < n && text[i] == u'.') {
        qsizetype j = i + 1;
        while (j < n && text[j] >= u'0' && text[j] <= u'9') {
            ++j;
            digits = true;
        }
        i = j;
    }
    if (!digits)
        return 0;
    // Too many digits give infinity, which callers clamp like any big number.
    return QLocale::c().toDouble(QStringView(text).mid(start, i - start));
}

}  // namespace tivomar
