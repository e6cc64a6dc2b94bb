#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

#include "base/IniFile.h"
#include "base/SettingsKeys.h"

namespace tivomar {

// "settings.ini": every value is read from the file when it is needed and
// written when it changes; there is no copy in memory.
class SettingsFile {
public:
    static constexpr const char* FileName = "settings.ini";

    // reportError shows a message to the user (a plain box in the program):
    // "Error while reading settings." or "Unable to write settings.", each
    // with the file and the cause.
    explicit SettingsFile(QString path,
                          std::function<void(const QString&)> reportError = {});

    const QString& path() const { return ini_.path(); }
    bool exists() const { return ini_.exists(); }

    QString ReadSetting(const QString& section, const QString& key);
    // The value read with the number reader.
    double ReadNumber(const QString& section, const QString& key);
    // True when the value reads as the number 1 (the convention for flags).
    bool ReadFlag(const QString& section, const QString& key);

    // As above for a known key; a missing or empty value reads as the key's
    // fallback.
    QString ReadSetting(const SettingKey& key);
    double ReadNumber(const SettingKey& key);
    bool ReadFlag(const SettingKey& key);

    // A failed write is reported once per run of the program:
    // "Unable to write settings." with the path and the cause.
    bool WriteSetting(const QString& section, const QString& key, const QString& value);
    bool WriteSetting(const QString& section, const QString& key, long long value);
    // Several keys of one section in a single rewrite of the file: a reader
    // finds either all of them changed or none.
    bool WriteSettings(const QString& section, const QList<std::pair<QString, QString>>& values);
    bool WriteSetting(const SettingKey& key, const QString& value);
    bool WriteSetting(const SettingKey& key, long long value);
    // Keys of one section, as WriteSettings above.
    bool WriteSettings(std::initializer_list<std::pair<SettingKey, QString>> values);

    // Writes the default keys in their fixed order; today gives the
    // TaskClean install date. Stops at the first failing key with
    // "Error while creating settings file!".
    bool CreateDefaultSettings(const QDate& today);

    // The user was told already that nothing can be saved (a full disk):
    // a failed write then says nothing more.
    void setWriteFailureTold() { writeFailureReported_ = true; }

private:
    IniFile ini_;
    std::function<void(const QString&)> reportError_;
    bool writeFailureReported_ = false;
    bool readFailureReported_ = false;
};

}  // namespace tivomar
