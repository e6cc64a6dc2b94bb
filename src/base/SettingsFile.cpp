/*
 * Wraps an IniFile with typed reads, defaults and writes that tell the user about a failure at
 * most once per object, through the optional reportError callback. Reads go through ReadSetting,
 * where an unreadable file is reported once and a missing one reads as empty; numbers and flags
 * are parsed from that text. Writes go through WriteSettings, which rewrites the file once per
 * call, and CreateDefaultSettings shares its once-only flag.
 */
#include "base/SettingsFile.h"

#include <utility>

namespace tivomar {

namespace {

QString describe(const char* headline, const QString& path, const QString& cause)
{
    // The message is the headline, a blank line, the file path, then the cause on its own line,
    // such as the write headline, then /x/settings.ini, then No space left on device.
    return QString::fromLatin1(headline) + QStringLiteral("\n\n") + path + u'\n' + cause;
}

}  // namespace

SettingsFile::SettingsFile(QString path, std::function<void(const QString&)> reportError)
    : ini_(std::move(path)), reportError_(std::move(reportError))
{
}

QString SettingsFile::ReadSetting(const QString& section, const QString& key)
{
    IniFile::Status status = IniFile::Status::Ok;
    QString cause;
    const QString value = ini_.read(section, key, &status, &cause);
    // Settings are read all the time; one box per run is enough.
    if (status == IniFile::Status::Unreadable && !readFailureReported_) {
        readFailureReported_ = true;
        if (reportError_)
            reportError_(describe("Error while reading settings.", path(), cause));
    }
    return value;
}

double SettingsFile::ReadNumber(const QString& section, const QString& key)
{
    return tivomar::ReadNumber(ReadSetting(section, key));
}

bool SettingsFile::ReadFlag(const QString& section, const QString& key)
{
    // Only a number equal to 1 is true: "1" and "1.0" are, while "2", "yes" and an empty value,
    // which reads as 0, are not.
    return ReadNumber(section, key) == 1;
}

QString SettingsFile::ReadSetting(const SettingKey& key)
{
    const QString value = ReadSetting(key.section, key.key);
    // A key that is present but empty also gets the fallback, not only a missing one.
    return value.isEmpty() ? QString(key.fallback) : value;
}

double SettingsFile::ReadNumber(const SettingKey& key)
{
    return tivomar::ReadNumber(ReadSetting(key));
}

bool SettingsFile::ReadFlag(const SettingKey& key)
{
    return ReadNumber(key) == 1;
}

bool SettingsFile::WriteSetting(const SettingKey& key, const QString& value)
{
    return WriteSetting(key.section, key.key, value);
}

bool SettingsFile::WriteSetting(const SettingKey& key, long long value)
{
    return WriteSetting(key.section, key.key, value);
}

bool SettingsFile::WriteSettings(std::initializer_list<std::pair<SettingKey, QString>> values)
{
    QList<std::pair<QString, QString>> pairs;
    for (const auto& [key, value] : values) {
        // The assertion holds only in debug builds; in other builds every pair goes to the first
        // key's section. An empty list writes nothing and returns true.
        Q_ASSERT(key.section == values.begin()->first.section);
        pairs.append({key.key, value});
    }
    return values.size() == 0 || WriteSettings(values.begin()->first.section, pairs);
}

bool SettingsFile::WriteSetting(const QString& section, const QString& key, const QString& value)
{
    return WriteSettings(section, {{key, value}});
}

bool SettingsFile::WriteSettings(const QString& section, const QList<std::pair<QString, QString>>& values)
{
    QString cause;
    // All pairs land in one rewrite of the file, in list order.
    if (ini_.write(section, values, &cause))
        return true;
    // The program goes on without saving; repeating the box for every
    // later change would only get in the way.
    if (!writeFailureReported_) {
        writeFailureReported_ = true;
        if (reportError_)
            reportError_(describe("Unable to write settings.", path(), cause));
    }
    return false;
}

bool SettingsFile::WriteSetting(const QString& section, const QString& key, long long value)
{
    return WriteSetting(section, key, QString::number(value));
}

bool SettingsFile::CreateDefaultSettings(const QDate& today)
{
    const std::pair<SettingKey, QString> defaults[] = {
        {setting::HotkeyUsed, QStringLiteral("1")},
        {setting::HotkeyMod, QStringLiteral("3")},
        {setting::HotkeyKey, QStringLiteral("68")},
        {setting::RunOnStartup, QStringLiteral("1")},
        {setting::ViewNotesPanel, QStringLiteral("1")},
        {setting::AutoGetTasks, QStringLiteral("1")},
        {setting::ListFontSize, QStringLiteral("9")},
        {setting::FontScript, QStringLiteral("6")},
        {setting::ReminderSound, QStringLiteral("1")},
        {setting::ExportFontSize, QStringLiteral("12")},
        {setting::ExportHeadingSize, QStringLiteral("H2")},
        {setting::ExportIncludeNotes, QStringLiteral("1")},
        {setting::InstallYear, QString::number(today.year())},
        {setting::InstallMonth, QString::number(today.month())},
        {setting::InstallDay, QString::number(today.day())},
    };
    // Each default is its own rewrite, so a failure stops the loop with the earlier defaults
    // already saved; existing values for these keys are overwritten.
    for (const auto& [key, value] : defaults) {
        QString cause;
        if (ini_.write(key.section, key.key, value, &cause))
            continue;
        // This counts as the run's write failure: the user has been told
        // that settings cannot be saved, later writes fail quietly.
        writeFailureReported_ = true;
        if (reportError_)
            reportError_(describe("Error while creating settings file!", path(), cause));
        return false;
    }
    return true;
}

}  // namespace tivomar
