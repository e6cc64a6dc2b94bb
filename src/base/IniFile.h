#pragma once

#include <QList>
#include <QMutex>
#include <QString>

#include <utility>

#include "base/FileStat.h"

namespace tivomar {

// An INI file handled the way the Windows profile functions handle one:
// section and key names match without regard to case, a write changes one
// key in place and keeps every other line, and a missing file, section or
// key reads as empty text. Files are UTF-8; writes are atomic.
class IniFile {
public:
    enum class Status { Ok, Missing, Unreadable };

    explicit IniFile(QString path);

    const QString& path() const { return path_; }
    bool exists() const;

    // The value of key in section, at most 255 characters; empty when the
    // file, the section or the key is missing. status (optional) tells a
    // missing file from one that exists but could not be read; error then
    // holds the cause.
    QString read(const QString& section, const QString& key,
                 Status* status = nullptr, QString* error = nullptr) const;

    // Replaces the key's value (or adds the key, and the section when it is
    // missing). A file that exists but cannot be read is never rewritten.
    // The new content goes to a temporary file beside it, which replaces
    // the file only once every byte was written and flushed to disk.
    // Returns false with the cause in error when nothing was written.
    bool write(const QString& section, const QString& key, const QString& value,
               QString* error = nullptr);
    // Several keys of one section in one rewrite of the file, in this order.
    bool write(const QString& section, const QList<std::pair<QString, QString>>& values,
               QString* error = nullptr);

private:
    // The last read of the file, kept while the file is unchanged: the
    // program reads many keys in a row, and a stat is cheaper than a parse.
    struct Entry {
        QString section;
        QString key;
        QString value;  // as read, before unquoting
    };
    // A copy starts with nothing kept.
    struct ReadCache {
        QMutex lock;
        bool cached = false;
        FileStat stamp;
        QList<Entry> entries;
        ReadCache() = default;
        ReadCache(const ReadCache&) {}
        ReadCache& operator=(const ReadCache&)
        {
            const QMutexLocker hold(&lock);
            cached = false;
            entries.clear();
            return *this;
        }
    };
    mutable ReadCache cache_;

    QString path_;
};

// The longest leading decimal number of text (optional sign, digits,
// optional "." and digits); 0 when there is none.
double ReadNumber(const QString& text);

}  // namespace tivomar
