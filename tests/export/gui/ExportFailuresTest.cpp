// What both exports say and leave behind when there is nothing to write
// or the disk is full.
#include "PrintDialogFixture.h"
#include "common/FullDisk.h"
#include "export/frmExportICalendar.h"

namespace {

const QString kNoMatch = QStringLiteral("There are no tasks matching your criteria!");

}  // namespace

TEST_F(PrintDialog, AnICalendarExportOfAnEmptyRangeSaysSoAndWritesNothing)
{
    // The only task lies on today, outside the range picked below, so the calendar export finds
    // nothing to write.
    addTasks(Today(), {QStringLiteral("outside the range")});
    frmExportICalendar d(app->services(), &win(), Today());
    d.dtDate->setDate(Today().addDays(1));
    d.dtDate2->setDate(Today().addDays(20));
    const QString path = home.file(QStringLiteral("empty.ics"));
    desktop().setNextSaveFile(path);
    d.cmdExport->click();

    ASSERT_EQ(messages().shown().size(), 1);
    EXPECT_EQ(messages().shown()[0].text, kNoMatch);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_NE(d.result(), QDialog::Accepted);
}

TEST_F(PrintDialog, OnAFullDiskBothExportsKeepTheOldFileAndSayWhichFileAndWhy)
{
    // The test is skipped, with the helper's reason, when a disk that can be filled is not
    // available.
    FullDisk disk;
    if (!disk.ready())
        GTEST_SKIP() << disk.whyNot().toStdString();
    // Enough tasks that neither document fits in what is left.
    QStringList subjects;
    // Forty subjects of "Task N " plus 150 x's each, enough that neither export fits in the space
    // left.
    for (int i = 1; i <= 40; ++i)
        subjects << QStringLiteral("Task %1 ").arg(i) + QString(150, u'x');
    addTasks(Today(), subjects);
    const QString ics = disk.file(QStringLiteral("old.ics"));
    const QString html = disk.file(QStringLiteral("old.html"));
    writeBytes(ics, "the user's calendar");
    writeBytes(html, "the user's page");
    // The disk is filled only after the old files are written, so their contents are already
    // safely on disk.
    ASSERT_TRUE(disk.fill());

    {
        frmExportICalendar d(app->services(), &win(), Today());
        desktop().setNextSaveFile(ics);
        messages().setNextAnswer(MsgAnswer::Yes);  // overwrite
        d.cmdExport->click();
        EXPECT_NE(d.result(), QDialog::Accepted);
    }
    {
        auto d = open();
        desktop().setNextSaveFile(html);
        messages().setNextAnswer(MsgAnswer::Yes);  // overwrite
        d->cmdSaveToHtml->click();
    }
    EXPECT_EQ(readBytes(ics), QByteArray("the user's calendar"));
    EXPECT_EQ(readBytes(html), QByteArray("the user's page"));
    // Only the filler and the two old files may remain: no temporary or partial copy of either
    // export.
    EXPECT_EQ(QDir(disk.file(QString())).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"filler", "old.html", "old.ics"}));
    QStringList said;
    for (const auto& m : messages().shown())
        said << m.text;
    // The overwrite question, then the failure, for each export; never the
    // question whether to open the file.
    ASSERT_EQ(said.size(), 4) << said.join(u'\n').toStdString();
    for (const QString& failure : {said[1], said[3]})
        EXPECT_TRUE(failure.contains(QStringLiteral("No space left on device"))) << failure.toStdString();
    // Each failure message must name the file that was being written, in the order the two exports
    // ran.
    EXPECT_TRUE(said[1].contains(ics)) << said[1].toStdString();
    EXPECT_TRUE(said[3].contains(html)) << said[3].toStdString();
}
