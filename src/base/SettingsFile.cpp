#include "base/SettingsFile.h"

#include <utility>

namespace tivomar {

namespace {

QString describe(const char* headline, const QString& path, const QString& cause)
{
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
    return ReadNumber(section, key) == 1;
}

bool SettingsFile::WriteSetting(const QString& section, const QString& key, const QString& value)
{
    return WriteSettings(section, {{key, value}});
}

bool SettingsFile::WriteSettings(const QString& section, const QList<std::pair<QString, QString>>& values)
{
    QString cause;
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
    struct Default {
        const char* section;
        const char* key;
        QString value;
    };
    const Default defaults[] = {
        {"General", "HotkeyUsed", QStringLiteral("1")},
        {"General", "HotkeyMod", QStringLiteral("3")},
        {"General", "HotkeyKey", QStringLiteral("68")},
        {"General", "RunOnStartup", QStringLiteral("1")},
        {"General", "ViewNotesPanel", QStringLiteral("1")},
        {"General", "AutoGetTasks", QStringLiteral("1")},
        {"General", "FontSize", QStringLiteral("9")},
        {"General", "Charset", QStringLiteral("6")},
        {"Reminder", "PlaySound", QStringLiteral("1")},
        {"Export", "FontSize", QStringLiteral("12")},
        {"Export", "HeadingSize", QStringLiteral("H2")},
        {"Export", "IncludeNotes", QStringLiteral("1")},
        {"TaskClean", "InstallYear", QString::number(today.year())},
        {"TaskClean", "InstallMonth", QString::number(today.month())},
        {"TaskClean", "InstallDay", QString::number(today.day())},
    };
    for (const Default& d : defaults) {
        QString cause;
        if (ini_.write(QLatin1String(d.section), QLatin1String(d.key), d.value, &cause))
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
