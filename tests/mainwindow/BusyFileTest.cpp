// Another program holds the task database's write lock while the user works:
// nothing may end the program, freeze the list or lose what was typed.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTextEdit>

#include "base/RunState.h"
#include "commands/TaskCommands.h"
#include "common/AppFixture.h"
#include "common/WhileModal.h"
#include "common/WriteLock.h"
#include "dialogs/frmAddTask.h"
#include "notes/NotesPanel.h"
#include "widgets/IconButton.h"

using namespace tivomar;

namespace {

// Each test seeds a few days and then holds the database's write lock from a second handle while
// commands run. The window and the store are checked once the lock is let go.
class BusyFile : public AppFixture {
protected:
    QDate Tomorrow() { return Today().addDays(1); }

    // Yesterday gets one undone task for the carry-over command, today gets the rows a, b and c,
    // and tomorrow gets order ids 1 and 3.
    void prepare()
    {
        addTasks(Today().addDays(-1), {"left over"});
        addTasks(Today(), {"a", "b", "c"});
        // A day whose numbers skip one: reading it mends the file, a write.
        ops().AddTaskRecord(QStringLiteral("x"), Tomorrow(), 3, 1, false, QString(), 1, false);
        ops().AddTaskRecord(QStringLiteral("y"), Tomorrow(), 3, 1, false, QString(), 3, false);
        win().RefreshDayList();
    }

    // This is the line that tells the user a change waits for the file, looked up by its object
    // name.
    QLabel* waitingLine() { return win().findChild<QLabel*>(QStringLiteral("lblWaiting")); }

    // SQLite's integrity check returns one row reading ok on a sound file; failing to run or to
    // step counts as not ok.
    bool integrityOk()
    {
        QSqlQuery q(db().connection());
        return q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next() && q.value(0).toString() == "ok";
    }
};

}  // namespace

TEST_F(BusyFile, EveryCommandOutlivesAHeldFileAndLandsOnceItIsFree)
{
    // Each entry is one command: act performs it, and check reads the outcome once nothing waits.
    // writes says whether the waiting line should show during a long hold; the two day-navigation
    // cases set it false.
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<void()> check;
        bool writes = true;
    };
    const Case cases[] = {
        {"Ctrl+Right to a day with a gap",
         [this] { QTest::keyClick(&list(), Qt::Key_Right, Qt::ControlModifier); },
         [this] {
             EXPECT_EQ(win().ShownDate(), Tomorrow());
             EXPECT_EQ(rowTexts(), (QStringList{"x", "y"}));
         },
         false},
        {"the toolbar's next day",
         [this] { win().toolbarButton(frmMain::ToolbarTomorrow)->click(); },
         [this] { EXPECT_EQ(rowTexts(), (QStringList{"x", "y"})); },
         false},
        {"add",
         [this] {
             WhileModal([this] { trigger("mnuAddTask"); },
                        [](QWidget* w) {
                            auto* dialog = qobject_cast<frmAddTask*>(w);
                            ASSERT_NE(dialog, nullptr);
                            dialog->txtSubject->setText(QStringLiteral("new"));
                            dialog->cmdOK->click();
                        });
         },
         [this] { EXPECT_EQ(daySubjects(Today()), (QStringList{"a", "b", "c", "new"})); }},
        {"remove",
         [this] {
             selectRows({0});
             messages().setNextAnswer(MsgAnswer::Yes);
             trigger("mnuRemoveTask");
         },
         [this] { EXPECT_EQ(daySubjects(Today()), (QStringList{"b", "c"})); }},
        {"move down",
         [this] {
             selectRows({0});
             trigger("mnuMoveDown");
         },
         [this] { EXPECT_EQ(daySubjects(Today()), (QStringList{"b", "a", "c"})); }},
        {"tick",
         [this] { tick(1, true); },
         [this] {
             // This counts done rows named b, so exactly one tick must have landed: not none, and
             // not two.
             int done = 0;
             for (const TaskRecord& r : db().DayTasks(Today()))
                 done += r.task == QLatin1String("b") && r.done ? 1 : 0;
             EXPECT_EQ(done, 1);
         }},
        {"get undone tasks",
         [this] { trigger("mnuGetUnfinishedTasksFromYesterday"); },
         [this] { EXPECT_EQ(daySubjects(Today()), (QStringList{"a", "b", "c", "left over"})); }},
        {"typing notes",
         [this] {
             selectRows({0});
             win().LoadNotes();
             QTextEdit* notes = win().notes()->rtfNotes;
             QTest::keyClicks(notes, QStringLiteral("hello"));
             // Saved a moment after the typing, as the editor does.
             ASSERT_TRUE(waitUntil([this] { return !win().notes()->savePending(); }));
         },
         [this] {
             // The key of today's first task, whose stored notes must now hold the typed text.
             const qint64 key = db().FindTask(Today(), 1)->key;
             EXPECT_TRUE(db().TaskNotesByKey(key).value_or(QString()).contains(QLatin1String("hello")));
         }},
    };
    // Shorter than the wait of a statement, and longer: the first is simply
    // waited for, the second keeps the change until the file is free.
    for (const bool longHold : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (longHold ? " (held long)" : " (held briefly)"));
            // Each case starts from a fresh application and a freshly seeded file, so no change
            // from an earlier case is seen.
            startAfresh();
            prepare();
            if (longHold) {
                // A 50 ms busy timeout makes statements give up quickly, while the lock taken next
                // is held until release() below.
                db().setBusyTimeout(50);
                WriteLock other(db().path());
                // While the file is held, the command must return without throwing and leave the
                // list whole. The waiting line must show only for cases that write.
                EXPECT_NO_THROW(c.act());
                EXPECT_FALSE(win().rebuildingList());
                EXPECT_EQ(waitingLine()->isVisibleTo(&win()), c.writes) << "the window says what waits";
                other.release();
            } else {
                // The lock is given a 300 ms span here, and the normal busy timeout is kept.
                WriteLockFor other(db().path(), 300);
                EXPECT_NO_THROW(c.act());
            }
            // The test allows up to five seconds for every queued command to land. processEvents
            // then lets the window take in the last change before the checks run.
            ASSERT_TRUE(waitUntil([&] { return !app->commands().waiting(); }, 5000));
            QCoreApplication::processEvents();
            c.check();
            // In every case the shown list must equal the stored day and the waiting line must be
            // gone. No error may be reported, and the file must pass its integrity check.
            EXPECT_EQ(rowTexts(), daySubjects(win().ShownDate())) << "the list shows what the store holds";
            EXPECT_FALSE(win().rebuildingList());
            EXPECT_FALSE(waitingLine()->isVisibleTo(&win()));
            EXPECT_FALSE(app->run().ReportingError);
            EXPECT_TRUE(integrityOk());
        }
    }
}

// Held for a minute in real life: the list shows the store throughout, and
// once the file is free the next change shows at once.
TEST_F(BusyFile, AFailedReadLeavesTheListAliveForTheNextChange)
{
    // The seed is the same as above: tomorrow holds x and y with a gap, so showing it needs a
    // write that the held file refuses.
    prepare();
    db().setBusyTimeout(50);
    {
        WriteLock other(db().path());
        QTest::keyClick(&list(), Qt::Key_Right, Qt::ControlModifier);
        EXPECT_FALSE(win().rebuildingList());
        // The title already names tomorrow's day, although its rows could not be read.
        EXPECT_TRUE(win().listTitle()->text().contains(QString::number(Tomorrow().day())));
    }
    // The lock's block has ended, so adding z must refresh the list: x, y and z make three rows.
    addTasks(Tomorrow(), {"z"});
    ASSERT_TRUE(waitUntil([&] { return rowTexts().size() == 3; }));
    EXPECT_EQ(rowTexts(), daySubjects(Tomorrow()));
}

// The day timer's walk is not queued behind the file: it stops at the day it
// could not store, says nothing, and the next tick goes on from there.
TEST_F(BusyFile, TheDayTimersCarryOverGoesOnAtTheNextTickOnceTheFileIsFree)
{
    // With AutoGetTasks on, a day tick carries undone tasks forward from LastKnownDate.
    app->settings().WriteSetting(QStringLiteral("General"), QStringLiteral("AutoGetTasks"), 1);
    addTasks(Today().addDays(-1), {"left over"});
    // The last known day is yesterday, so the next tick has one day to walk.
    ASSERT_EQ(app->LastKnownDate, Today().addDays(-1));
    db().setBusyTimeout(50);
    {
        WriteLock other(db().path());
        // With the file held, the tick returns quietly. The day does not advance, left over stays
        // on yesterday, and no message or retry is queued.
        EXPECT_NO_THROW(app->CheckDateTick());
        EXPECT_EQ(app->LastKnownDate, Today().addDays(-1)) << "the day waits for the file";
        EXPECT_EQ(daySubjects(Today().addDays(-1)), QStringList{"left over"});
        EXPECT_FALSE(app->run().ReportingError);
        EXPECT_TRUE(messages().shown().isEmpty());
        EXPECT_FALSE(app->commands().waiting()) << "nothing is kept to retry behind the file";
    }
    // With the file free, the second tick walks from yesterday to today, moves left over, and
    // shows today.
    app->CheckDateTick();
    EXPECT_EQ(app->LastKnownDate, Today());
    EXPECT_EQ(daySubjects(Today()), QStringList{"left over"});
    EXPECT_EQ(win().ShownDate(), Today());
    EXPECT_EQ(rowTexts(), daySubjects(Today()));
    EXPECT_TRUE(integrityOk());
}
