/*
 * Tests IniFile, the program's reader and writer of settings files. Reads look up keys by section
 * and name, ignoring case and surrounding blanks. Values are decoded as UTF-8 or Latin-1 and cut
 * to 255 characters. A write changes or adds a single line and keeps the rest of the file byte for
 * byte with its own line breaks. It leaves the file alone when nothing changes and refuses to
 * replace a file it could not read. The free function ReadNumber and the way reads notice changes
 * made to the file by others are tested too.
 */
#include "base/IniFile.h"

#include "common/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <limits>

#include <unistd.h>

using tivomar::IniFile;

namespace {

// Writes raw bytes, truncating the file. The ASSERT inside this void helper ends only the helper,
// not the calling test.
void putBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
    file.write(bytes);
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    // An unreadable file gives a marker text instead of empty bytes, so it cannot match an
    // expected empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

std::string str(const QString& text)
{
    return text.toStdString();
}

}  // namespace

TEST(IniFile, LookupIgnoresCaseAndBlanksOfNamesAndTrimsValues)
{
    TempHome home;
    const QString path = home.file("t.ini");
    // The comment line and the key above the first header belong to no section. Lookups of those
    // names under General therefore come back empty.
    putBytes(path, "; comment=not a key\n"
                   "Orphan=before any section\n"
                   "[General]\n"
                   "FontSize=9\n"
                   "  Spaced Key  =   padded value  \n"
                   "Quoted=\"  inner blanks kept \"\n"
                   "Half=\"open only\n"
                   "Empty=\n"
                   "Eq=a=b\n"
                   "[ \xC3\x84RGER ]\n"
                   "\xC3\x9C" "bel=\xC3\xA4\xC3\xB6\n"
                   "[general]\n"
                   "FontSize=99\n");
    const IniFile ini(path);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"General", "FontSize", "9"},  // the first section of a name wins
        {"GENERAL", "fontsize", "9"},
        {" general ", " FONTSIZE ", "9"},
        {"General", "spaced key", "padded value"},
        {"General", "Quoted", "  inner blanks kept "},
        {"General", "Half", "\"open only"},
        {"General", "Empty", ""},
        {"General", "Eq", "a=b"},
        {"\xC3\xA4rger", "\xC3\xBC" "BEL", "\xC3\xA4\xC3\xB6"},
        {"General", "Orphan", ""},
        {"General", "; comment", ""},
        {"Missing", "FontSize", ""},
        {"General", "Missing", ""},
    };
    for (const Case& c : cases) {
        // The status starts as Unreadable to show that read sets Ok itself. That holds even for a
        // missing key or section; only a missing file gives Missing.
        IniFile::Status status = IniFile::Status::Unreadable;
        EXPECT_EQ(str(ini.read(QString::fromUtf8(c.section), QString::fromUtf8(c.key), &status)),
                  c.expected)
            << c.section << "/" << c.key;
        EXPECT_EQ(status, IniFile::Status::Ok);
    }
}

TEST(IniFile, MissingFileReadsEmptyAndSaysMissing)
{
    TempHome home;
    const IniFile ini(home.file("none.ini"));
    // The status starts as Ok to show that read sets Missing itself.
    IniFile::Status status = IniFile::Status::Ok;
    EXPECT_FALSE(ini.exists());
    EXPECT_EQ(ini.read("General", "FontSize", &status), QString());
    EXPECT_EQ(status, IniFile::Status::Missing);
}

TEST(IniFile, ReadReturnsAtMost255Characters)
{
    TempHome home;
    const QString path = home.file("t.ini");
    // The value holds 254 'a's, one two-byte character and "bc", which is 257 characters. The
    // limit counts characters, not bytes, so 255 characters remain: the 'a's and the two-byte
    // character, or 256 bytes.
    const QByteArray longValue = QByteArray(254, 'a') + "\xC3\xA4" + "bc";
    putBytes(path, "[S]\nLong=" + longValue + "\n");
    const QString value = IniFile(path).read("S", "Long");
    EXPECT_EQ(value, QString(QByteArray(254, 'a')) + QStringLiteral(u"ä"));
}

TEST(IniFile, DecodesUtf8AndFallsBackToLatin1)
{
    TempHome home;
    const QString path = home.file("t.ini");
    // The same word is read first as UTF-8, then as single Latin-1 bytes. A UTF-8 byte-order mark
    // before the first header is skipped.
    putBytes(path, "[S]\nK=gr\xC3\xBC\xC3\x9F\n");
    EXPECT_EQ(IniFile(path).read("S", "K"), QStringLiteral(u"grüß"));
    putBytes(path, "[S]\nK=gr\xFC\xDF\n");
    EXPECT_EQ(IniFile(path).read("S", "K"), QStringLiteral(u"grüß"));
    putBytes(path, "\xEF\xBB\xBF[S]\nK=v\n");
    EXPECT_EQ(IniFile(path).read("S", "K"), QStringLiteral("v"));
}

TEST(IniFile, WriteChangesOneLineAndKeepsTheRestByteForByte)
{
    TempHome home;
    const QString path = home.file("t.ini");
    for (const QByteArray& eol : {QByteArray("\n"), QByteArray("\r\n")}) {
        auto lines = [&eol](std::initializer_list<const char*> parts) {
            QByteArray out;
            for (const char* part : parts)
                out += QByteArray(part) + eol;
            return out;
        };
        putBytes(path, lines({"; settings", "", "[Other]", "FontSize=1", "[General]",
                              "  fontsize = 9", "garbage line", "Charset=6", "",
                              "[Export]", "FontSize=12"}));
        IniFile ini(path);
        QString error;
        // The section matches "[General]" regardless of case. The key keeps its own spelling and
        // leading blanks, and only the text after '=' is replaced, losing its leading blank.
        // FontSize in [Other] and [Export], the garbage line and both line-break styles stay as
        // they were.
        ASSERT_TRUE(ini.write("general", "FontSize", "11", &error)) << str(error);
        EXPECT_EQ(bytesOf(path),
                  lines({"; settings", "", "[Other]", "FontSize=1", "[General]",
                         "  fontsize =11", "garbage line", "Charset=6", "", "[Export]",
                         "FontSize=12"}))
            << "eol " << eol.toHex().constData();
        EXPECT_EQ(ini.read("General", "FontSize"), QStringLiteral("11"));
    }
}

TEST(IniFile, WritingTheValuesAlreadyThereLeavesTheFileAlone)
{
    TempHome home;
    const QString path = home.file("t.ini");
    putBytes(path, "[WindowPos]\nfrmMainX=10\nfrmMainY=20\n");
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    IniFile ini(path);
    ASSERT_TRUE(ini.write("WindowPos", {{"frmMainX", "10"}, {"frmMainY", "20"}}, nullptr));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    // The test takes an unchanged inode as proof that no new file was put in place when the values
    // were equal.
    EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten although nothing changed";
    // A real change afterwards is written and read back at once.
    ASSERT_TRUE(ini.write("WindowPos", "frmMainX", "11", nullptr));
    EXPECT_EQ(ini.read("WindowPos", "frmMainX"), QStringLiteral("11"));
}

TEST(IniFile, WriteAddsMissingKeyAfterSectionsLastKeyAndMissingSectionAtEnd)
{
    TempHome home;
    const QString path = home.file("t.ini");
    for (const QByteArray& eol : {QByteArray("\n"), QByteArray("\r\n")}) {
        QByteArray content = "[General]" + eol + "A=1" + eol + eol + "; about export" + eol +
                             "[Export]" + eol + "B=2";  // no final line break
        putBytes(path, content);
        IniFile ini(path);
        ASSERT_TRUE(ini.write("GENERAL", "New", "x"));
        ASSERT_TRUE(ini.write("Export", "C", "3"));
        ASSERT_TRUE(ini.write("Reminder", "PlaySound", "1"));
        // A new key goes after the section's last key, before the blank line and the comment. The
        // last line, which had no line break, gets one. A missing section is added at the end,
        // using the file's own line break.
        EXPECT_EQ(bytesOf(path), "[General]" + eol + "A=1" + eol + "New=x" + eol + eol +
                                     "; about export" + eol + "[Export]" + eol + "B=2" + eol +
                                     "C=3" + eol + "[Reminder]" + eol + "PlaySound=1" + eol)
            << "eol " << eol.toHex().constData();
    }

    // A section without keys gets the key right below its header.
    putBytes(path, "[Empty]\n\n[Next]\nK=1\n");
    ASSERT_TRUE(IniFile(path).write("Empty", "K", "v"));
    EXPECT_EQ(bytesOf(path), "[Empty]\nK=v\n\n[Next]\nK=1\n");
}

TEST(IniFile, WriteCreatesMissingFileWithLfLineBreaks)
{
    TempHome home;
    const QString path = home.file("new.ini");
    IniFile ini(path);
    ASSERT_TRUE(ini.write("S", "Name", QStringLiteral(u"Ärger")));
    ASSERT_TRUE(ini.write("S", "Other", "2"));
    // A new file is written as UTF-8 with LF line breaks, and later keys are added under the same
    // header.
    EXPECT_EQ(bytesOf(path), "[S]\nName=\xC3\x84rger\nOther=2\n");
}

TEST(IniFile, WriteKeepsLatin1FileConsistent)
{
    TempHome home;
    const QString path = home.file("t.ini");
    putBytes(path, "[S]\nA=gr\xFC\xDF\nB=1\n");
    IniFile ini(path);
    // Text that fits Latin-1 keeps the file Latin-1 ...
    ASSERT_TRUE(ini.write("S", "B", QStringLiteral(u"ä")));
    EXPECT_EQ(bytesOf(path), "[S]\nA=gr\xFC\xDF\nB=\xE4\n");
    // ... anything else turns the whole file into UTF-8, keeping its text.
    ASSERT_TRUE(ini.write("S", "B", QStringLiteral(u"€")));
    EXPECT_EQ(bytesOf(path), "[S]\nA=gr\xC3\xBC\xC3\x9F\nB=\xE2\x82\xAC\n");
    EXPECT_EQ(ini.read("S", "A"), QStringLiteral(u"grüß"));
}

TEST(IniFile, WriteRefusesValueWithLineBreak)
{
    TempHome home;
    const QString path = home.file("t.ini");
    putBytes(path, "[S]\nK=1\n");
    QString error;
    // A value with a line break is refused with an error and the file is left unchanged, so a
    // value cannot add lines of its own.
    EXPECT_FALSE(IniFile(path).write("S", "K", "a\nInjected=1", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(bytesOf(path), "[S]\nK=1\n");
}

// A path that exists but cannot be read must never be replaced by a file
// holding only the one key being written.
TEST(IniFile, UnreadableFileIsNotRewritten)
{
    TempHome home;
    const QString path = home.file("settings.ini");
    // A folder at the path exists but cannot be read as a file.
    ASSERT_TRUE(QDir().mkdir(path));
    IniFile ini(path);
    IniFile::Status status = IniFile::Status::Ok;
    QString error;
    EXPECT_TRUE(ini.exists());
    EXPECT_EQ(ini.read("S", "K", &status, &error), QString());
    EXPECT_EQ(status, IniFile::Status::Unreadable);
    EXPECT_FALSE(error.isEmpty());

    // The write stops at the failed read (it must not get as far as
    // replacing the file), so it reports the read's cause.
    QString writeError;
    EXPECT_FALSE(ini.write("S", "K", "1", &writeError));
    // The same cause as the read shows the write went no further than reading.
    EXPECT_EQ(writeError, error);
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(IniFile, FileWithoutReadPermissionIsNotRewritten)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads files regardless of permissions";
    TempHome home;
    const QString path = home.file("settings.ini");
    putBytes(path, "[S]\nK=1\nOther=2\n");
    // Write-only permission makes reading fail for a non-root user. Read permission is restored
    // before the content check so that bytesOf can see the file.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    IniFile ini(path);
    IniFile::Status status = IniFile::Status::Ok;
    QString error;
    EXPECT_EQ(ini.read("S", "K", &status), QString());
    EXPECT_EQ(status, IniFile::Status::Unreadable);
    EXPECT_FALSE(ini.write("S", "K", "5", &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(bytesOf(path), "[S]\nK=1\nOther=2\n");
}

TEST(IniFile, WriteFailsWithCauseWhenFolderCannotHoldTheFile)
{
    TempHome home;
    putBytes(home.file("afile"), "x");
    QString error;
    // The parent path is a regular file. The write must fail with a cause and leave that file as
    // it was.
    EXPECT_FALSE(IniFile(home.file("afile/settings.ini")).write("S", "K", "1", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(bytesOf(home.file("afile")), "x");
}

// Leading blanks and a sign are accepted, then digits with an optional point. There is no
// exponent, so "1e5" reads 1, and a sign followed by a blank reads 0. No digits at all read 0, and
// 400 nines overflow to infinity.
TEST(IniReadNumber, TakesLongestLeadingDecimalNumber)
{
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"", 0},        {"abc", 0},   {"12abc", 12},   {"-3.5x", -3.5}, {"  7", 7},
        {"\t+4", 4},    {".5", 0.5},  {"-.25", -0.25}, {"1e5", 1},      {"3.", 3},
        {"-", 0},       {".", 0},     {"+.x", 0},      {"1.2.3", 1.2},  {"007", 7},
        {"- 5", 0},     {"1 2", 1},   {"32768", 32768}, {"x12", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(tivomar::ReadNumber(QString::fromLatin1(c.text)), c.expected)
            << '"' << c.text << '"';
    EXPECT_EQ(tivomar::ReadNumber(QString(400, u'9') + u'x'), std::numeric_limits<double>::infinity());
}

// Reads are served from the last parse while the file is unchanged; a
// change made by another program in place (same size, same file) is seen
// at once, also when it follows another within the file system's tick.
TEST(IniFile, AChangeInPlaceByAnotherProgramIsReadAtOnce)
{
    TempHome home;
    const QString path = home.file("settings.ini");
    putBytes(path, "[Main]\nValue=1\n");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The file is backdated an hour so the first rewrite changes its time. The same-size rewrites
    // that follow may share a modification time with the one before, yet each must still be read.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    const IniFile ini(path);
    EXPECT_EQ(ini.read(QStringLiteral("Main"), QStringLiteral("Value")), QStringLiteral("1"));
    EXPECT_EQ(ini.read(QStringLiteral("main"), QStringLiteral("VALUE")), QStringLiteral("1"));
    for (const char* value : {"2", "3", "4"}) {
        putBytes(path, QByteArray("[Main]\nValue=") + value + "\n");
        EXPECT_EQ(ini.read(QStringLiteral("Main"), QStringLiteral("Value")), QLatin1String(value));
    }
    // Once the file is removed, read returns empty with Missing instead of values from the last
    // parse.
    ASSERT_TRUE(QFile::remove(path));
    IniFile::Status status = IniFile::Status::Ok;
    EXPECT_EQ(ini.read(QStringLiteral("Main"), QStringLiteral("Value"), &status), QString());
    EXPECT_EQ(status, IniFile::Status::Missing);
}
