/*
 * Tests SettingsFile, the INI-style store behind the program's settings: the exact default file,
 * reading values as text, numbers and flags, how read and write failures are reported, and
 * rewrites on a failing disk. Errors go to a sink passed to the constructor, which these tests
 * collect in a list instead of showing. Each failure kind is expected to reach the sink at most
 * once per SettingsFile. FailingWrites swaps the write, fsync and close calls used for file
 * replacement for failing ones and restores them at scope end, so a rewrite can be failed at each
 * step.
 */
#include "base/FileReplacement.h"
#include "base/SettingsFile.h"

#include "common/TempHome.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>

#include <unistd.h>

using tivomar::SettingsFile;

namespace {

// A settings file whose error boxes are collected instead of shown.
struct Reported {
    QStringList messages;
    // The lambda captures this, so the Reported object must outlive any SettingsFile holding its
    // sink; every test declares it before the settings object.
    std::function<void(const QString&)> sink()
    {
        return [this](const QString& message) { messages << message; };
    }
};

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    // A placeholder that no expected content contains, so a missing file fails a comparison
    // instead of matching an empty expectation.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QString blockedPath(const TempHome& home)
{
    // A regular file where the folder should be: no write can succeed,
    // not even as root.
    QFile blocker(home.file("afile"));
    // Opening for writing creates the empty file that then stands where the folder would be.
    EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
    return home.file("afile/settings.ini");
}

}  // namespace

TEST(SettingsFile, CreateDefaultSettingsWritesTheExactFile)
{
    TempHome home;
    Reported reported;
    SettingsFile settings(home.file(SettingsFile::FileName), reported.sink());
    // The install date comes from the argument rather than the clock, so the TaskClean keys are
    // fixed: 2026-03-07 gives InstallYear=2026, InstallMonth=3 and InstallDay=7.
    ASSERT_TRUE(settings.CreateDefaultSettings(QDate(2026, 3, 7)));
    EXPECT_EQ(bytesOf(settings.path()),
              "[General]\n"
              "HotkeyUsed=1\n"
              "HotkeyMod=3\n"
              "HotkeyKey=68\n"
              "RunOnStartup=1\n"
              "ViewNotesPanel=1\n"
              "AutoGetTasks=1\n"
              "FontSize=9\n"
              "Charset=6\n"
              "[Reminder]\n"
              "PlaySound=1\n"
              "[Export]\n"
              "FontSize=12\n"
              "HeadingSize=H2\n"
              "IncludeNotes=1\n"
              "[TaskClean]\n"
              "InstallYear=2026\n"
              "InstallMonth=3\n"
              "InstallDay=7\n");
    EXPECT_TRUE(reported.messages.isEmpty());
}

TEST(SettingsFile, ValuesReadAsNumbersAndFlags)
{
    TempHome home;
    SettingsFile settings(home.file(SettingsFile::FileName));
    // A 64-bit integer beyond the 32-bit range survives as text, and lookup ignores the case of
    // both section and key.
    ASSERT_TRUE(settings.WriteSetting("General", "Big", -9876543210LL));
    EXPECT_EQ(settings.ReadSetting("general", "big"), QStringLiteral("-9876543210"));
    EXPECT_EQ(settings.ReadNumber("General", "Big"), -9876543210.0);

    // A flag is true only when the value's leading number equals 1: "1.0", "1abc" and " 1 "
    // qualify, while "1.5", "2", "-1", "yes" and the empty string do not.
    const struct {
        const char* stored;
        bool flag;
    } cases[] = {{"1", true},  {"1.0", true}, {"1abc", true}, {" 1 ", true},
                 {"", false},  {"0", false},  {"2", false},   {"-1", false},
                 {"yes", false}, {"1.5", false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(settings.WriteSetting("General", "Flag", QString::fromLatin1(c.stored)));
        EXPECT_EQ(settings.ReadFlag("General", "Flag"), c.flag) << '"' << c.stored << '"';
    }
    EXPECT_FALSE(settings.ReadFlag("General", "NoSuchKey"));
}

TEST(SettingsFile, FirstWriteFailureIsReportedOnceAndTheProgramGoesOn)
{
    TempHome home;
    const QString path = blockedPath(home);
    Reported reported;
    SettingsFile settings(path, reported.sink());
    // Both writes fail, but only the first reaches the sink; the second fails silently.
    EXPECT_FALSE(settings.WriteSetting("General", "FontSize", 9));
    EXPECT_FALSE(settings.WriteSetting("General", "Charset", "6"));
    ASSERT_EQ(reported.messages.size(), 1);
    // The message is a fixed title, a blank line, the path and a newline, followed by a cause; the
    // size check makes sure that cause is present.
    const QString prefix = QStringLiteral("Unable to write settings.\n\n") + path + u'\n';
    EXPECT_TRUE(reported.messages[0].startsWith(prefix)) << reported.messages[0].toStdString();
    EXPECT_GT(reported.messages[0].size(), prefix.size()) << "the cause is missing";
    EXPECT_EQ(settings.ReadSetting("General", "FontSize"), QString());
}

TEST(SettingsFile, FailedCreationStopsAtFirstKeyWithItsOwnMessage)
{
    TempHome home;
    const QString path = blockedPath(home);
    Reported reported;
    SettingsFile settings(path, reported.sink());
    // Creation has its own title, and one message covers the whole failed attempt.
    EXPECT_FALSE(settings.CreateDefaultSettings(QDate(2026, 1, 1)));
    ASSERT_EQ(reported.messages.size(), 1);
    const QString prefix = QStringLiteral("Error while creating settings file!\n\n") + path + u'\n';
    EXPECT_TRUE(reported.messages[0].startsWith(prefix)) << reported.messages[0].toStdString();
    EXPECT_GT(reported.messages[0].size(), prefix.size()) << "the cause is missing";

    // The user already knows settings cannot be saved.
    EXPECT_FALSE(settings.WriteSetting("General", "FontSize", 9));
    EXPECT_EQ(reported.messages.size(), 1);
}

TEST(SettingsFile, ReadErrorIsReportedOnceAndReadsEmpty)
{
    TempHome home;
    const QString path = home.file(SettingsFile::FileName);
    // A directory at the settings path exists but cannot be read as a file, so every read fails.
    ASSERT_TRUE(QDir().mkdir(path));  // exists, but is no readable file
    Reported reported;
    SettingsFile settings(path, reported.sink());
    EXPECT_EQ(settings.ReadSetting("General", "FontSize"), QString());
    // Each reader falls back to its empty value (empty text, 0, false), and the three failed reads
    // together produce one message.
    EXPECT_EQ(settings.ReadNumber("General", "FontSize"), 0);
    EXPECT_FALSE(settings.ReadFlag("General", "HotkeyUsed"));
    ASSERT_EQ(reported.messages.size(), 1);
    const QString prefix = QStringLiteral("Error while reading settings.\n\n") + path + u'\n';
    EXPECT_TRUE(reported.messages[0].startsWith(prefix)) << reported.messages[0].toStdString();
    EXPECT_GT(reported.messages[0].size(), prefix.size()) << "the cause is missing";
}

TEST(SettingsFile, MissingFileIsNoReadError)
{
    TempHome home;
    Reported reported;
    SettingsFile settings(home.file(SettingsFile::FileName), reported.sink());
    // An absent file is the normal state before the first write, so reads give empty text and no
    // message.
    EXPECT_FALSE(settings.exists());
    EXPECT_EQ(settings.ReadSetting("General", "FontSize"), QString());
    EXPECT_TRUE(reported.messages.isEmpty());
}

namespace {

// Write calls that fail the way a full or failing disk does.
ssize_t writeHalfThenNoSpace(int fd, const void* data, size_t size)
{
    // A call for more than 4 bytes writes only its first half through the real write; a call for 4
    // bytes or fewer fails with ENOSPC. A caller that retries the remainder of 10 bytes gets 5
    // written, then 2 of the remaining 5, then fails on the last 3.
    if (size > 4)
        return ::write(fd, data, size / 2);
    errno = ENOSPC;
    return -1;
}
ssize_t writeNoSpace(int, const void*, size_t)
{
    errno = ENOSPC;
    return -1;
}
int fsyncIoError(int)
{
    errno = EIO;
    return -1;
}
// The descriptor is really closed before the failure is returned, so the test leaks no file
// descriptor.
int closeNoSpace(int fd)
{
    ::close(fd);
    errno = ENOSPC;
    return -1;
}

// Puts the system calls back however the test ends.
struct FailingWrites {
    // The default member initializer runs before the constructor body, so the calls in use are
    // saved before they are replaced.
    tivomar::FileWriteCalls saved = tivomar::FileWriteCallsInUse();
    explicit FailingWrites(const tivomar::FileWriteCalls& calls) { tivomar::FileWriteCallsInUse() = calls; }
    ~FailingWrites() { tivomar::FileWriteCallsInUse() = saved; }
};

}  // namespace

TEST(SettingsFile, AFailingDiskKeepsTheOldFileAndIsReportedOnce)
{
    struct Case {
        const char* name;
        tivomar::FileWriteCalls calls;
        const char* cause;
    };
    const Case cases[] = {
        {"short write, then full", {&writeHalfThenNoSpace, &::fsync, &::close}, "No space left on device"},
        {"full at once", {&writeNoSpace, &::fsync, &::close}, "No space left on device"},
        {"flush fails", {&::write, &fsyncIoError, &::close}, "Input/output error"},
        {"close fails", {&::write, &::fsync, &closeNoSpace}, "No space left on device"},
    };
    // Each case uses its own home and file, creates the defaults while the disk works, then fails
    // two writes with the broken calls in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        Reported reported;
        const QString path = home.file("settings.ini");
        SettingsFile settings(path, reported.sink());
        ASSERT_TRUE(settings.CreateDefaultSettings(QDate(2026, 12, 13)));
        const QByteArray before = bytesOf(path);
        {
            FailingWrites failing(c.calls);
            EXPECT_FALSE(settings.WriteSetting("General", "AutoGetTasks", "0"));
            EXPECT_FALSE(settings.WriteSetting("Position", "frmMainLeft", 120));
        }
        // The file is byte-for-byte unchanged, so the failed rewrite left the original untouched.
        EXPECT_EQ(bytesOf(path), before);
        ASSERT_EQ(reported.messages.size(), 1);
        EXPECT_TRUE(reported.messages[0].startsWith("Unable to write settings.")) << reported.messages[0].toStdString();
        EXPECT_TRUE(reported.messages[0].contains(path));
        // The message must carry the cause matching the errno that the fake call set.
        EXPECT_TRUE(reported.messages[0].contains(QLatin1String(c.cause))) << reported.messages[0].toStdString();
        // No half-written file is left beside it.
        EXPECT_EQ(QDir(home.home()).entryList(QDir::Files), QStringList{"settings.ini"});
        // Once the disk works again, writes go through.
        EXPECT_TRUE(settings.WriteSetting("General", "AutoGetTasks", "0"));
        EXPECT_EQ(settings.ReadSetting("General", "AutoGetTasks"), "0");
        // A key from CreateDefaultSettings is still there, so the successful rewrite kept the rest
        // of the file.
        EXPECT_EQ(settings.ReadSetting("General", "RunOnStartup"), "1");
    }
}

TEST(SettingsFile, ARewriteKeepsThePermissionsOfTheFile)
{
    TempHome home;
    const QString path = home.file("settings.ini");
    SettingsFile settings(path);
    ASSERT_TRUE(settings.WriteSetting("General", "FontSize", "9"));
    // Narrowing to owner read and write before the second write lets the test check that the
    // rewritten file takes over the old file's mode.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(settings.WriteSetting("General", "FontSize", "10"));
    // The mask keeps the owner, group and other bits and drops the ReadUser/WriteUser/ExeUser
    // bits, which describe the current user's access rather than the file's mode.
    EXPECT_EQ(QFile::permissions(path) & QFileDevice::Permissions(0x7077), QFile::ReadOwner | QFile::WriteOwner);
}

namespace {

// Counts fsync calls while countingFsync is installed; the test resets it right before the call it
// measures.
int fsyncCalls = 0;
int countingFsync(int fd)
{
    ++fsyncCalls;
    return ::fsync(fd);
}

}  // namespace

// Several keys in one rewrite: one flush, keys changed in place or added in
// the order given, and a failing disk changes none of them.
TEST(SettingsFile, SeveralKeysGoInOneRewriteOrNotAtAll)
{
    TempHome home;
    Reported reported;
    const QString path = home.file("settings.ini");
    SettingsFile settings(path, reported.sink());
    ASSERT_TRUE(settings.WriteSetting("General", "LastRecurrentInjectDay", 1));
    {
        FailingWrites counting({&::write, &countingFsync, &::close});
        fsyncCalls = 0;
        EXPECT_TRUE(settings.WriteSettings("General", {{"LastRecurrentInjectDay", "31"},
                                                       {"LastRecurrentInjectMonth", "12"},
                                                       {"LastRecurrentInjectYear", "2026"}}));
        // Three keys with one fsync means they were written in a single rewrite.
        EXPECT_EQ(fsyncCalls, 1);
    }
    EXPECT_EQ(bytesOf(path), "[General]\n"
                             "LastRecurrentInjectDay=31\n"
                             "LastRecurrentInjectMonth=12\n"
                             "LastRecurrentInjectYear=2026\n");
    const QByteArray before = bytesOf(path);
    {
        FailingWrites failing({&::write, &fsyncIoError, &::close});
        EXPECT_FALSE(settings.WriteSettings("General", {{"LastRecurrentInjectDay", "1"}, {"New", "x"}}));
    }
    EXPECT_EQ(bytesOf(path), before);
    // A value containing a line break makes the whole call fail, and the file stays as it was,
    // including the first key in the list.
    EXPECT_FALSE(settings.WriteSettings("General", {{"LastRecurrentInjectDay", "1"}, {"Bad", "two\nlines"}}));
    EXPECT_EQ(bytesOf(path), before);
}

// The named keys read what earlier runs stored under these exact texts;
// a missing or empty value reads as the key's fallback.
TEST(SettingsFile, NamedKeysReadTheStoredTexts)
{
    namespace setting = tivomar::setting;
    TempHome home;
    const QString path = home.file("settings.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The stored names are what the named keys map to: ListFontSize reads General/FontSize,
    // FontScript reads Charset, NotesHeight reads RTFNotesHeight, MainWasMaximized reads
    // frmMainWasMaximized and ColumnWidths[1] reads Column2.
    file.write("[General]\nRunOnStartup=2\nRTFNotesHeight=1500\nFontSize=11\nCharset=3\n"
               "[Sync]\nUrl=https://example.org/cal/\nIntervalMinutes=\n"
               "[Export]\nFontSize=16\nHeadingSize=\n"
               "[WindowPos]\nfrmMainWasMaximized=1\nfrmFindX=40\n"
               "[ColumnHeaders]\nColumn2=900\n");
    file.close();
    SettingsFile settings(path);
    // IntervalMinutes and HeadingSize are empty in the file, so they read as their fallbacks 15
    // and H2. SyncUser and HotkeyUsed are absent and read empty.
    const struct {
        tivomar::SettingKey key;
        const char* value;
    } cases[] = {
        {setting::RunOnStartup, "2"},        {setting::NotesHeight, "1500"},
        {setting::ListFontSize, "11"},       {setting::FontScript, "3"},
        {setting::SyncUrl, "https://example.org/cal/"},
        {setting::SyncIntervalMinutes, "15"}, {setting::SyncUser, ""},
        {setting::ExportFontSize, "16"},     {setting::ExportHeadingSize, "H2"},
        {setting::MainWasMaximized, "1"},    {setting::ColumnWidths[1], "900"},
        {setting::HotkeyUsed, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings.ReadSetting(c.key), QLatin1String(c.value)) << c.key.section.data() << '/' << c.key.key.data();
    // WindowX.For builds the key for a form name, here reaching the stored frmFindX.
    EXPECT_EQ(settings.ReadSetting(setting::WindowX.section, setting::WindowX.For(QStringLiteral("frmFind"))), "40");

    // One call writes two keys of the Sync section; they read back by plain names and, for the
    // interval, as a number.
    ASSERT_TRUE(settings.WriteSettings({{setting::SyncUser, QStringLiteral("anna")},
                                        {setting::SyncIntervalMinutes, QStringLiteral("30")}}));
    EXPECT_EQ(settings.ReadSetting("Sync", "User"), "anna");
    EXPECT_EQ(settings.ReadNumber(setting::SyncIntervalMinutes), 30);
}
