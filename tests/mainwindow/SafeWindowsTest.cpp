// Windows that stay open across nested event loops act on the rows they
// were opened for, and a quit request with any window open ends in order.
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFontDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include "base/SettingsFile.h"
#include "base/SingleInstance.h"
#include "common/AppFixture.h"
#include "common/WhileModal.h"
#include "dialogs/frmAddTask.h"
#include "dialogs/frmBatch.h"
#include "dialogs/frmTaskCleaner.h"
#include "notes/NotesPanel.h"
#include "recurrence/frmRecursiveTasks.h"
#include "reminders/frmReminder.h"

using namespace tivomar;

class SafeWindows : public AppFixture {
protected:
    // Today gets T1, T2 and T3 at positions 1 to 3, and the list is redrawn so rows 0 to 2 show
    // them in that order.
    void threeTasks()
    {
        addTasks(Today(), {QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("T3")});
        win().RefreshDayList();
    }
};

TEST_F(SafeWindows, EditWritesToItsOwnTaskWhateverHappenedMeanwhile)
{
    const QDate tomorrow = Today().addDays(1);
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        QStringList today, tomorrow;
        bool reported;
    };
    // Each case changes the day while the edit window for row 2 (T3) is open, then saves. Removing
    // position 1 moves T3 up to position 2, yet the edit still lands on it, so today ends as T2,
    // "T3 edited". Carrying over moves the edited task to tomorrow; removing T3 itself leaves
    // nothing to write and is reported.
    const Case cases[] = {
        {"a reminder's delete renumbered the day",
         [this] { ops().RemoveTask(Today(), 1); }, {"T2", "T3 edited"}, {}, false},
        {"midnight carried the list over",
         [this, tomorrow] { ops().CarryOverUndoneTasks(Today(), tomorrow); }, {},
         {"T1", "T2", "T3 edited"}, false},
        {"the task was removed",
         [this] { ops().RemoveTask(Today(), 3); }, {"T1", "T2"}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        threeTasks();
        selectRows({2});
        WhileModal([&] { trigger("mnuEditTask"); }, [&](QWidget* m) {
            auto* d = qobject_cast<frmAddTask*>(m);
            ASSERT_NE(d, nullptr);
            c.meanwhile();
            d->txtSubject->setText(QStringLiteral("T3 edited"));
            d->cmdOK->click();
        });
        EXPECT_EQ(daySubjects(Today()), c.today);
        EXPECT_EQ(daySubjects(tomorrow), c.tomorrow);
        // Counts as reported only when the last message shown says the task no longer exists; an
        // empty message list counts as not reported.
        EXPECT_EQ(!messages().shown().isEmpty()
                      && messages().shown().last().text.contains(QLatin1String("no longer exists")),
                  c.reported);
    }
}

TEST_F(SafeWindows, BatchChangesTheRowsItWasOpenedFor)
{
    threeTasks();
    selectRows({1, 2});
    // Rows 1 and 2 are T2 and T3; after T1 goes they sit at positions 1 and 2, and both must get
    // the category the check below expects for Personal, 2.
    WhileModal([&] { trigger("mnuCategory"); }, [&](QWidget* m) {
        auto* d = qobject_cast<frmBatch*>(m);
        ASSERT_NE(d, nullptr);
        ops().RemoveTask(Today(), 1);  // the list is rebuilt meanwhile
        d->cmbCategory->setCurrentIndex(d->cmbCategory->findText(QStringLiteral("Personal")));
        d->cmdOK->click();
    });
    ASSERT_EQ(daySubjects(Today()), (QStringList{"T2", "T3"}));
    for (int id : {1, 2})
        EXPECT_EQ(db().FindTask(Today(), id)->category, 2);
}

TEST_F(SafeWindows, RemoveTakesTheRowsWhenItAsksAndRefusesPositionsBelowOne)
{
    threeTasks();
    selectRows({1});
    // Without an automatic answer the removal question stays open as a modal box, so the day can
    // change before Yes is clicked.
    messages().clearAutoAnswer();
    WhileModal([&] { trigger("mnuRemoveTask"); }, [&](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        ASSERT_NE(box, nullptr);
        ops().RemoveTask(Today(), 1);
        box->button(QMessageBox::Yes)->click();
    });
    // The selected T2 is removed, not whatever moved into row 1 meanwhile, leaving only T3.
    EXPECT_EQ(daySubjects(Today()), QStringList{"T3"});

    // Positions 0 and -1 are refused: nothing is removed and T3 keeps position 1.
    ops().RemoveTask(Today(), 0);
    ops().RemoveTasks(Today(), {0, -1});
    EXPECT_EQ(daySubjects(Today()), QStringList{"T3"});
    EXPECT_EQ(db().FindTask(Today(), 1)->task, QStringLiteral("T3"));
}

TEST_F(SafeWindows, AQuitWithAnyModalWindowOpenClosesItAndShutsDownInOrder)
{
    struct Case {
        const char* what;
        std::function<void()> open;
        // The window to quit in (by object name); others on the way are opened further.
        const char* quitIn;
        std::function<void(QWidget*)> openFurther;
    };
    // An empty quitIn asks for the quit in the first modal window that opens, whichever it is.
    const Case cases[] = {
        {"add task", [this] { trigger("mnuAddTask"); }, "frmAddTask", {}},
        {"edit task", [this] { selectRows({0}); trigger("mnuEditTask"); }, "frmAddTask", {}},
        {"category manager", [this] { trigger("mnuEditCategories"); }, "frmManageCategories", {}},
        {"recurrent list", [this] { trigger("mnuRecurrentTasks"); }, "frmRecursiveTasks", {}},
        {"template dialog in the recurrent list", [this] { trigger("mnuRecurrentTasks"); },
         "frmAddTaskRecurrent",
         [](QWidget* m) {
             // The list's add button is clicked on a zero timer, so the template dialog opens
             // inside the list's own modal loop rather than from within this callback.
             if (auto* list = qobject_cast<frmRecursiveTasks*>(m))
                 QTimer::singleShot(0, list->cmdAddNew, &QPushButton::click);
         }},
        {"batch", [this] { selectRows({0}); trigger("mnuMoveToDay"); }, "frmBatch", {}},
        {"task cleaner", [this] { trigger("mnuCleanOldTasks"); }, "frmTaskCleaner", {}},
        {"question", [this] {
             messages().clearAutoAnswer();
             selectRows({0});
             trigger("mnuRemoveTask");
         }, "", {}},
        {"colour dialog", [this] { selectRows({0}); win().notes()->ChooseColor(); }, "", {}},
        {"font dialog", [this] { selectRows({0}); win().notes()->ChooseFont(); }, "", {}},
        {"reminder window", [this] {
             db().SetReminder(Today(), 1, true, QStringLiteral("090000"));
             // One tick run by hand, so the reminder just set on task 1 can open its window
             // without waiting for a timer.
             app->EverySecond();
         }, "frmReminder", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        threeTasks();
        bool asked = false;
        WhileModal([&] { c.open(); }, [&](QWidget* m) {
            // Only the first matching window asks to quit; any window that opens later, during the
            // shutdown, is passed over.
            if (asked)
                return;
            if (*c.quitIn && m->objectName() != QLatin1String(c.quitIn)) {
                if (c.openFurther)
                    c.openFurther(m);
                return;
            }
            asked = true;
            app->RequestExit();
        });
        EXPECT_TRUE(asked);
        expectOrderlyShutdown(3);
        // Destroying the app here does what the end of main() does; the single-instance lock file
        // must be gone after it.
        app.reset();  // as main() returns
        EXPECT_FALSE(QFile::exists(home.file(QLatin1String(SingleInstance::LockName))));
    }
}

// A question open when the quit comes gets the answer that changes nothing,
// and the program says so on standard error; it asks nothing after that.
TEST_F(SafeWindows, AQuestionOpenWhenTheQuitComesIsAnsweredNoAndThatIsSaid)
{
    threeTasks();
    // The backup before the clean cannot be written: a file stands where its folder goes.
    QDir(home.file(QStringLiteral("Backups"))).removeRecursively();
    {
        // A plain file named Backups stands where the backup folder would be created, so the
        // backup before the clean fails and a further question opens.
        QFile blocker(home.file(QStringLiteral("Backups")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    messages().clearAutoAnswer();
    messages().setNextAnswer(MsgAnswer::Yes);  // "Are you sure want to purge ...?"
    testing::internal::CaptureStderr();
    bool asked = false;
    WhileModal([&] { trigger("mnuCleanOldTasks"); }, [&](QWidget* m) {
        if (auto* cleaner = qobject_cast<frmTaskCleaner*>(m)) {
            // OK is clicked on a zero timer so the clean runs inside the cleaner's loop after this
            // callback returns; the quit is then requested in the first message box seen.
            QTimer::singleShot(0, cleaner->cmdOK, &QPushButton::click);
        } else if (qobject_cast<QMessageBox*>(m) && !asked) {
            asked = true;
            app->RequestExit();
        }
    });
    ASSERT_TRUE(asked);
    // The shutdown finishes after WhileModal returns, so it is waited for before standard error is
    // read for the question and its No.
    ASSERT_TRUE(waitUntil([&] { return app->shutDown(); }));
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(err.contains(QLatin1String("Go on without a backup?"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("answered No"))) << err.toStdString();
    expectOrderlyShutdown(3);
}
