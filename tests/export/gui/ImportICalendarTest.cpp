// File › Import from iCalendar...: to-dos of another program's file become
// tasks in one undo step; a UID already here updates its task.
#include <QFile>

#include "common/AppFixture.h"
#include "store/TaskIdentity.h"
#include "widgets/DesktopServices.h"

using namespace tivomar;

namespace {

class ImportICalendar : public AppFixture {
protected:
    // Writes the text to in.ics in the home folder, replacing any earlier contents; the QFile
    // closes when the function returns, so the bytes are on disk before the import reads them.
    QString file(const QByteArray& text)
    {
        const QString path = home.file(QStringLiteral("in.ics"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }

    // Clears the shown messages, queues the path for the open dialog, triggers the menu action and
    // returns the last message, or an empty string if none was shown.
    QString importFile(const QString& path)
    {
        messages().clearShown();
        app->desktop().setNextOpenFile(path);
        EXPECT_TRUE(trigger("mnuImportICalendar"));
        return messages().shown().isEmpty() ? QString() : messages().shown().last().text;
    }
};

QByteArray calendar(const QByteArray& components)
{
    // Wraps the components in a VCALENDAR whose lines end in CRLF, as iCalendar requires.
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Another//EN\r\n" + components + "END:VCALENDAR\r\n";
}

QByteArray todo(const char* uid, const char* summary, const char* extra = "")
{
    // The extra lines come right before END:VTODO, so each one must carry its own CRLF.
    return QByteArray("BEGIN:VTODO\r\nUID:") + uid + "\r\nDTSTAMP:20260301T100000Z\r\nSUMMARY:" + summary + "\r\n"
        + extra + "END:VTODO\r\n";
}

}  // namespace

TEST_F(ImportICalendar, ToDosBecomeTasksInOneUndoStepAndOtherEntriesAreCounted)
{
    // Three to-dos and one event: the to-dos become tasks and the event is only counted in the
    // message as skipped.
    const QByteArray ics = calendar(
        todo("a-1@elsewhere", "Pay rent", "DUE;VALUE=DATE:20260312\r\nPRIORITY:1\r\nCATEGORIES:Errands\r\n")
        + todo("a-2@elsewhere", "Call Bob", "DTSTART;VALUE=DATE:20260312\r\nSTATUS:COMPLETED\r\n"
                                            "COMPLETED:20260312T090000Z\r\n")
        + todo("a-3@elsewhere", "No day given")
        + "BEGIN:VEVENT\r\nUID:e-1@elsewhere\r\nDTSTAMP:20260301T100000Z\r\nDTSTART:20260312T100000Z\r\n"
          "SUMMARY:A meeting\r\nEND:VEVENT\r\n");
    const QString text = importFile(file(ics));
    EXPECT_EQ(text, QStringLiteral("Imported from \"%1\": 3 new tasks.\nSkipped 1 event or other entry (only to-dos "
                                   "are imported).")
                        .arg(home.file(QStringLiteral("in.ics"))));
    // The to-dos with a DUE or DTSTART fall on the day after the fixture's today.
    const QList<TaskRecord> tomorrow = db().DayTasks(Today().addDays(1));
    ASSERT_EQ(tomorrow.size(), 2);
    EXPECT_EQ(tomorrow[0].task, QStringLiteral("Pay rent"));
    EXPECT_EQ(tomorrow[0].priority, 5);
    EXPECT_EQ(db().FindCategory(tomorrow[0].category)->name, QStringLiteral("Errands"));
    EXPECT_TRUE(tomorrow[1].done);
    EXPECT_EQ(daySubjects(Today()), QStringList{"No day given"});  // lands on the day of the import
    // The to-do's UID is kept as the task's identity, and the second import below matches on it.
    EXPECT_EQ(IdentityOf(db(), tomorrow[0].key)->uuid, QStringLiteral("a-1@elsewhere"));

    // Again: nothing doubles.
    EXPECT_TRUE(importFile(file(ics)).contains(QLatin1String("3 tasks already up to date")));
    EXPECT_EQ(db().DayTasks(Today().addDays(1)).size(), 2);

    // One undo takes the whole import back.
    auto* undo = win().findChild<QAction*>(QStringLiteral("mnuUndoChange"));
    ASSERT_NE(undo, nullptr);
    // The undo caption names the whole import as a single step of three tasks.
    EXPECT_EQ(undo->text(), QStringLiteral("U&ndo Import 3 Tasks"));
    ASSERT_TRUE(trigger("mnuUndoChange"));
    EXPECT_TRUE(db().DayTasks(Today().addDays(1)).isEmpty());
    EXPECT_TRUE(daySubjects(Today()).isEmpty());
}

TEST_F(ImportICalendar, AToDoOfAUidHereUpdatesItsTaskAndAFileThatIsNoCalendarChangesNothing)
{
    addTasks(Today(), {QStringLiteral("Old subject")});
    const TaskRecord task = db().DayTasks(Today()).first();
    // The task's own uid is used, so the import finds it and changes its subject and done flag
    // while keeping its key.
    const QString uid = IdentityOf(db(), task.key)->uuid;
    const QByteArray ics = calendar(todo(uid.toUtf8().constData(), "New subject", "STATUS:COMPLETED\r\n"));
    EXPECT_TRUE(importFile(file(ics)).contains(QLatin1String("1 task updated")));
    const QList<TaskRecord> day = db().DayTasks(Today());
    ASSERT_EQ(day.size(), 1);
    EXPECT_EQ(day[0].key, task.key);
    EXPECT_EQ(day[0].task, QStringLiteral("New subject"));
    EXPECT_TRUE(day[0].done);

    // A file that is not a calendar is reported and changes nothing; a path that does not exist
    // gets a message starting "Cannot read".
    const QString text = importFile(file("this is not a calendar\n"));
    EXPECT_TRUE(text.contains(QLatin1String("could not be imported"))) << text.toStdString();
    EXPECT_EQ(daySubjects(Today()), QStringList{"New subject"});
    EXPECT_TRUE(importFile(home.file(QStringLiteral("missing.ics"))).startsWith(QLatin1String("Cannot read")));
}
