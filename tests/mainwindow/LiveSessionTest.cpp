// The real program on a virtual X display, driven by keyboard and mouse:
// what only a whole process shows (crashes inside Qt, signals arriving
// while a modal window runs its own loop).
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "base/SettingsFile.h"
#include "base/SingleInstance.h"
#include "common/X11Display.h"
#include "store/TaskDatabase.h"

using namespace tivomar;

namespace {

struct SeedTask {
    QString subject;
    std::optional<QString> notes;
    QString reminder;  // HHMMSS, empty for none
};

class LiveSession : public X11Display {
protected:
    static void SetUpTestSuite() { startDisplay({}); }
    static void TearDownTestSuite() { stopDisplay(); }

    QString dbPath() const { return home.file(QStringLiteral("VaVeVivuvado.mdb")); }

    void seed(const QList<SeedTask>& tasks)
    {
        TaskDatabase db(dbPath());
        db.CreateTaskDatabase();
        int order = 0;
        for (const SeedTask& s : tasks) {
            TaskRecord t;
            t.date = QDate::currentDate();
            t.orderId = ++order;
            t.task = s.subject;
            t.notes = s.notes;
            t.category = 1;
            if (!s.reminder.isEmpty()) {
                t.reminderUsed = true;
                t.reminderTime = s.reminder;
            }
            db.InsertTask(t);
        }
        db.Close();
    }

    // The program's visible top-level windows.
    QStringList windowsOf(const QProcess* p)
    {
        return windows({QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(p->processId())});
    }

    // Clicks inside the main window; the coordinates are the window's own.
    void clickAt(const QString& window, const QPoint& at)
    {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
                 QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
    }
    // The place of the row reading text, once the list shows it.
    QRect rowPlace(QProcess* p, const QString& text)
    {
        QRect place;
        EXPECT_TRUE(waitForProbe(p, [&](const Probe& now) {
            if (const Probe::Row* r = now.row(text))
                place = r->rect;
            return place.isValid();
        }, 10000)) << "no row reads " << text.toStdString();
        return place;
    }
    bool selected(QProcess* p, const QString& text)
    {
        const Probe now = probe(p);
        const Probe::Row* r = now.row(text);
        return r && r->selected;
    }
    // The first tick of the day timer shows the day afresh, a moment after
    // the start, and may take a click's selection with it: the click is
    // then made again.
    void clickRow(QProcess* p, const QString& window, const QString& text)
    {
        bool done = false;
        for (int attempt = 0; attempt < 3 && !done; ++attempt) {
            clickAt(window, rowPlace(p, text).center());
            done = waitFor([&] { return selected(p, text); }, 3000);
        }
        EXPECT_TRUE(done) << "the clicks did not select " << text.toStdString();
    }
    void clickNotes(QProcess* p, const QString& window)
    {
        const Probe now = probe(p);
        ASSERT_TRUE(now.notes.isValid()) << "no notes editor";
        clickAt(window, now.notes.center());
        EXPECT_TRUE(waitForProbe(p, [](const Probe& n) { return n.focus == QLatin1String("rtfNotes"); }, 5000))
            << "the notes did not take the focus";
    }
    // Typed through the X server into the focused window, as a keyboard
    // would; each key must change where the keys go (open a menu or a
    // window) before the next one is typed.
    void keys(QProcess* p, const QStringList& sequence)
    {
        for (const QString& k : sequence) {
            const QString before = probe(p).keyTarget();
            xdotool({QStringLiteral("key"), k});
            EXPECT_TRUE(waitForProbe(p, [&](const Probe& now) { return now.keyTarget() != before; }, 10000))
                << k.toStdString() << " changed nothing: " << before.toStdString();
        }
    }
    // Moves the selection with a key and waits until it lands on text.
    void keyTo(QProcess* p, const QString& key, const QString& text)
    {
        xdotool({QStringLiteral("key"), key});
        EXPECT_TRUE(waitFor([&] { return selected(p, text); }, 5000))
            << key.toStdString() << " did not select " << text.toStdString();
    }

    struct DatabaseCheck {
        QString integrity;
        int tasks = -1;
        QString linkNotes;
    };
    DatabaseCheck checkDatabase()
    {
        DatabaseCheck r;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("live-check"));
            db.setDatabaseName(dbPath());
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next())
                    r.integrity = q.value(0).toString();
                if (q.exec(QStringLiteral("SELECT count(*) FROM Tivomars")) && q.next())
                    r.tasks = q.value(0).toInt();
                if (q.exec(QStringLiteral("SELECT Notes FROM Tivomars WHERE Notes LIKE '%example%'")) && q.next())
                    r.linkNotes = q.value(0).toString();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("live-check"));
        return r;
    }
};

}  // namespace

TEST_F(LiveSession, ClickingBetweenRowsWhoseNotesHoldALinkKeepsRunning)
{
    seed({{QStringLiteral("Plain task"), std::nullopt, {}},
          {QStringLiteral("Task with a link"), QStringLiteral("{\\rtf1\\ansi see www.example.com\\par}"), {}}});
    QProcess* p = startProgram();
    const QString w = mainWindow();
    ASSERT_FALSE(w.isEmpty());
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), w});
    const QString plain = QStringLiteral("Plain task");
    const QString linked = QStringLiteral("Task with a link");
    for (int round = 0; round < 15 && p->state() == QProcess::Running; ++round) {
        clickRow(p, w, plain);
        clickRow(p, w, linked);
    }
    for (int round = 0; round < 15 && p->state() == QProcess::Running; ++round) {
        keyTo(p, QStringLiteral("Up"), plain);
        keyTo(p, QStringLiteral("Down"), linked);
    }
    ASSERT_EQ(p->state(), QProcess::Running) << "crashed while the selection moved between the rows";
    EXPECT_EQ(endWith(p, SIGTERM), 0);
    const DatabaseCheck db = checkDatabase();
    EXPECT_EQ(db.integrity, QStringLiteral("ok"));
    EXPECT_TRUE(db.linkNotes.contains(QLatin1String("www.example.com"))) << "the notes were lost";
}

// Every modal window the keyboard reaches, each ended by a signal: the
// window closes as Cancel would, the main loop ends and the shutdown runs
// in order.
TEST_F(LiveSession, SignalsWithAModalWindowOpenEndInOrder)
{
    struct Case {
        const char* what;
        QStringList keys;  // typed after row 1 was clicked (and then the notes, when asked)
        int signal;
        bool inNotes = false;
        const char* item = nullptr;  // then chosen in the open menu with the arrow keys
    };
    const Case cases[] = {
        {"add task", {QStringLiteral("ctrl+t")}, SIGTERM},
        {"edit task", {QStringLiteral("ctrl+e")}, SIGINT},
        {"category manager", {QStringLiteral("ctrl+g")}, SIGHUP},
        {"recurrent list", {QStringLiteral("ctrl+w")}, SIGTERM},
        {"template dialog", {QStringLiteral("ctrl+w"), QStringLiteral("alt+a")}, SIGINT},
        {"batch", {QStringLiteral("alt+t"), QStringLiteral("b"), QStringLiteral("c")}, SIGHUP},
        {"task cleaner", {QStringLiteral("alt+f"), QStringLiteral("c")}, SIGTERM},
        {"question", {QStringLiteral("Delete")}, SIGINT},
        {"reminder window", {}, SIGHUP},
        {"quick add", {QStringLiteral("ctrl+alt+n")}, SIGINT},
        {"font dialog", {QStringLiteral("ctrl+f")}, SIGTERM, true},
        // Color shares its letter with Copy: reached with the arrows.
        {"colour dialog", {QStringLiteral("Menu")}, SIGINT, true, "&Color"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        QFile::remove(dbPath());
        QFile::remove(home.file(QStringLiteral("settings.ini")));
        const bool reminder = QByteArray(c.what) == "reminder window";
        seed({{QStringLiteral("T1"), std::nullopt, reminder ? QStringLiteral("000000") : QString()},
              {QStringLiteral("T2"), std::nullopt, {}},
              {QStringLiteral("T3"), std::nullopt, {}}});
        QProcess* p = startProgram();
        const QString w = mainWindow();
        ASSERT_FALSE(w.isEmpty());
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), w});
        if (!c.keys.isEmpty())
            clickRow(p, w, QStringLiteral("T1"));
        if (c.inNotes)
            clickNotes(p, w);
        keys(p, c.keys);
        if (c.item) {
            for (int down = 0; down < 30 && probe(p).popupItem != QLatin1String(c.item); ++down)
                keys(p, {QStringLiteral("Down")});
            ASSERT_EQ(probe(p).popupItem, QLatin1String(c.item));
            keys(p, {QStringLiteral("Return")});
        }
        // The reminder's window opens by itself, the others on the keys.
        EXPECT_TRUE(waitFor([&] { return windowsOf(p).size() > 1 && probe(p).popup.isEmpty(); }, 5000))
            << "the window did not open";
        EXPECT_EQ(endWith(p, c.signal), 0);
        EXPECT_FALSE(QFile::exists(home.file(QLatin1String(SingleInstance::LockName))));
        EXPECT_FALSE(QFile::exists(dbPath() + QStringLiteral(".temp")));
        SettingsFile s(home.file(QStringLiteral("settings.ini")));
        EXPECT_FALSE(s.ReadSetting(QStringLiteral("WindowPos"), QStringLiteral("frmMainWasMaximized")).isEmpty())
            << "the placement was not saved";
        const DatabaseCheck db = checkDatabase();
        EXPECT_EQ(db.integrity, QStringLiteral("ok"));
        EXPECT_EQ(db.tasks, 3) << "a cancelled window wrote something";
    }
}

// A real mouse drag through the X server reorders the day in the
// database: task 2 onto the lower half of task 4, and task 4 onto the
// column header, which makes it the first.
TEST_F(LiveSession, DraggingATaskWithTheMouseReordersTheDay)
{
    const struct {
        const char* name;
        const char* dragged;
        int downs;         // from T1 to the dragged row
        const char* onto;  // a row's lower half, or the header when null
        QStringList order;
    } cases[] = {
        {"onto the lower half of T4", "T2", 1, "T4", {"T1", "T3", "T4", "T2", "T5"}},
        {"onto the column header", "T4", 3, nullptr, {"T4", "T1", "T2", "T3", "T5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dbPath());
        seed({{QStringLiteral("T1"), std::nullopt, {}},
              {QStringLiteral("T2"), std::nullopt, {}},
              {QStringLiteral("T3"), std::nullopt, {}},
              {QStringLiteral("T4"), std::nullopt, {}},
              {QStringLiteral("T5"), std::nullopt, {}}});
        QProcess* p = startProgram();
        const QString w = mainWindow();
        ASSERT_FALSE(w.isEmpty());
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), w});
        // Moves made through XTest at screen coordinates, as a real mouse's are.
        int originX = 0;
        int originY = 0;
        for (const QString& line :
             xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), w}).split(u'\n')) {
            if (line.startsWith(QLatin1String("X=")))
                originX = line.mid(2).toInt();
            else if (line.startsWith(QLatin1String("Y=")))
                originY = line.mid(2).toInt();
        }
        // The dragged row is selected by the keyboard, so the press that
        // starts the drag is never the second click of a double click.
        clickRow(p, w, QStringLiteral("T1"));
        const QStringList rows = {"T1", "T2", "T3", "T4", "T5"};
        for (int i = 1; i <= c.downs; ++i)
            keyTo(p, QStringLiteral("Down"), rows[i]);
        const QRect from = rowPlace(p, QLatin1String(c.dragged));
        const Probe before = probe(p);
        const QRect onto = c.onto ? rowPlace(p, QLatin1String(c.onto)) : before.header;
        ASSERT_TRUE(from.isValid() && onto.isValid());
        // Pressed near the row's lower edge: the first small moves cross into
        // the next row before the drag distance is reached.
        const int x = from.left() + 40;
        const int pressY = from.bottom() - 2;
        const int dropY = c.onto ? onto.bottom() - 2 : onto.center().y();
        auto moveTo = [&](int y) {
            xdotool({QStringLiteral("mousemove"), QString::number(originX + x), QString::number(originY + y)});
        };
        moveTo(pressY);
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        const int step = dropY > pressY ? 2 : -2;
        for (int y = pressY + step; step > 0 ? y < dropY : y > dropY; y += step)
            moveTo(y);
        moveTo(dropY);
        EXPECT_TRUE(waitForProbe(p, [](const Probe& now) { return now.dragging; }, 5000)) << "no drag started";
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        EXPECT_TRUE(waitForProbe(p, [&](const Probe& now) { return now.texts() == c.order; }, 5000))
            << probe(p).texts().join(u' ').toStdString();
        ASSERT_EQ(p->state(), QProcess::Running);
        EXPECT_EQ(endWith(p, SIGTERM), 0);

        QStringList order;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("live-order"));
            db.setDatabaseName(dbPath());
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("SELECT Task FROM Tivomars ORDER BY OrderID")));
            while (q.next())
                order << q.value(0).toString();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("live-order"));
        EXPECT_EQ(order, c.order);
    }
}

// Every keystroke in the notes is committed as it is typed: a program
// killed outright right after typing has lost none of it, and the next
// orderly exit leaves only the database and the settings file behind.
TEST_F(LiveSession, NotesTypedJustBeforeAKillAreKept)
{
    seed({{QStringLiteral("T1"), std::nullopt, {}}});
    {
        // Carried over to today by the first tick of the day timer, which
        // shows the day afresh: once it is here, that tick is past.
        TaskDatabase db(dbPath());
        db.OpenTaskDatabase();
        TaskRecord t;
        t.date = QDate::currentDate().addDays(-1);
        t.orderId = 1;
        t.task = QStringLiteral("carried");
        db.InsertTask(t);
        db.Close();
    }
    QProcess* p = startProgram();
    const QString w = mainWindow();
    ASSERT_FALSE(w.isEmpty());
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), w});
    rowPlace(p, QStringLiteral("carried"));
    clickRow(p, w, QStringLiteral("T1"));
    clickNotes(p, w);
    xdotool({QStringLiteral("key"), QStringLiteral("k"), QStringLiteral("e"), QStringLiteral("p"), QStringLiteral("t"),
             QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});

    auto notes = [&] {
        QString text;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("live-notes"));
            db.setDatabaseName(dbPath());
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("SELECT Notes FROM Tivomars WHERE Task = 'T1'")) && q.next())
                    text = q.value(0).toString();
                q.finish();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("live-notes"));
        return text;
    };
    // Stored while the program runs, not on the way out: it is there for
    // a kill to find.
    EXPECT_TRUE(waitFor([&] { return notes().contains(QLatin1String("keptxyz")); }, 10000)) << notes().toStdString();
    ASSERT_EQ(p->state(), QProcess::Running);
    ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
    ASSERT_TRUE(p->waitForFinished(5000));

    EXPECT_TRUE(notes().contains(QLatin1String("keptxyz"))) << notes().toStdString();
    EXPECT_EQ(checkDatabase().integrity, QStringLiteral("ok"));

    // Started again and ended in order: the log is folded back in.
    p = startProgram();
    ASSERT_FALSE(mainWindow().isEmpty());
    EXPECT_EQ(endWith(p, SIGTERM), 0);
    EXPECT_TRUE(notes().contains(QLatin1String("keptxyz")));
    EXPECT_EQ(QDir(home.home()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              (QStringList{QStringLiteral("VaVeVivuvado.mdb"), QStringLiteral("settings.ini")}));
}

// The real program while another program holds the database's write lock
// longer than a statement waits: stepping to a day whose numbers need
// mending, adding a task and typing notes neither end nor freeze it, and
// everything lands once the file is free.
TEST_F(LiveSession, AHeldDatabaseLosesNothingAndEndsNothing)
{
    seed({{QStringLiteral("T1"), std::nullopt, {}}, {QStringLiteral("T2"), std::nullopt, {}}});
    {
        // Tomorrow's list skips a number: reading it writes.
        TaskDatabase db(dbPath());
        db.OpenTaskDatabase();
        for (int order : {1, 3}) {
            TaskRecord t;
            t.date = QDate::currentDate().addDays(1);
            t.orderId = order;
            t.task = QStringLiteral("next %1").arg(order);
            db.InsertTask(t);
        }
        db.Close();
    }
    QProcess* p = startProgram();
    const QString w = mainWindow();
    ASSERT_FALSE(w.isEmpty());
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), w});
    clickRow(p, w, QStringLiteral("T1"));

    auto count = [&](const QString& where) {
        int n = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("live-count"));
            db.setDatabaseName(dbPath());
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("SELECT count(*) FROM Tivomars WHERE ") + where) && q.next())
                    n = q.value(0).toInt();
                q.finish();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("live-count"));
        return n;
    };
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("live-lock"));
        other.setDatabaseName(dbPath());
        ASSERT_TRUE(other.open());
        ASSERT_TRUE(QSqlQuery(other).exec(QStringLiteral("BEGIN IMMEDIATE")));
        const auto shows = [&](const char* text) {
            return waitForProbe(p, [&](const Probe& now) { return now.row(QLatin1String(text)) != nullptr; }, 15000);
        };
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Right")});
        EXPECT_TRUE(shows("next 1")) << "tomorrow did not show";
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Left")});
        EXPECT_TRUE(shows("T1")) << "today did not show again";
        clickRow(p, w, QStringLiteral("T1"));
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+t")});
        ASSERT_TRUE(waitForProbe(p, [](const Probe& now) { return !now.modal.isEmpty() && now.focus != QLatin1String("lvTasks"); }, 10000))
            << "the add window did not open";
        xdotool({QStringLiteral("type"), QStringLiteral("held")});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        ASSERT_TRUE(waitFor([&] { return windowsOf(p).size() == 1 || p->state() != QProcess::Running; }, 15000));
        clickRow(p, w, QStringLiteral("T1"));
        clickNotes(p, w);
        xdotool({QStringLiteral("type"), QStringLiteral("abc")});
        ASSERT_EQ(p->state(), QProcess::Running) << "the program ended while the file was held";
        ASSERT_TRUE(QSqlQuery(other).exec(QStringLiteral("COMMIT")));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("live-lock"));
    EXPECT_TRUE(waitFor([&] { return count(QStringLiteral("Task = 'held'")) == 1; }, 10000)) << "the added task was lost";
    EXPECT_TRUE(waitFor([&] { return count(QStringLiteral("Notes LIKE '%abc%'")) == 1; }, 10000)) << "typed notes were lost";
    ASSERT_EQ(p->state(), QProcess::Running);
    EXPECT_EQ(endWith(p, SIGTERM), 0);
    EXPECT_EQ(checkDatabase().integrity, QStringLiteral("ok"));
    EXPECT_EQ(count(QStringLiteral("1")), 5);
}
