// Catching up 365 missed days with 50 recurrent templates and carry-over
// on: the program's own change of day (question answered Yes, progress
// window, one list rebuild) against the same per-day work done directly in
// SQLite, one transaction per day.
#include "BenchApp.h"
#include "RawSqlite.h"

#include "recurrence/Recurrence.h"
#include "recurrence/RecurrenceCode.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"

#include <QSet>

#include <memory>

#include <benchmark/benchmark.h>

using namespace tivomar;

namespace {

// The database starts on this day, and the clock is moved Days days forward from it.
const QDate Start(2025, 3, 10);
constexpr int Days = 365;
constexpr int Templates = 50;
constexpr int UndoneAtStart = 20;

// 50 templates of every kind: daily, workdays, weekends, chosen weekdays,
// a day of the month and the month's last day; plus undone tasks to carry.
void seed(const QString& path)
{
    TaskDatabase db(path);
    db.CreateTaskDatabase();
    DayListOps ops(db);
    TaskDatabase::Transaction t(db);
    // The six codes are taken in turn by i % 6, so each kind appears eight or nine times among the
    // 50 templates.
    const QStringList codes{QStringLiteral("0]"), QStringLiteral("1]"), QStringLiteral("2]"),
                            QStringLiteral("31010100]"), QStringLiteral("414]"), QStringLiteral("428]")};
    for (int i = 1; i <= Templates; ++i)
        ops.AddTaskRecord(codes[i % codes.size()] + QStringLiteral("Template %1").arg(i), RecurrentTemplateDate(),
                          3, 1, false, QString(), i, false);
    for (int i = 1; i <= UndoneAtStart; ++i)
        ops.AddTaskRecord(QStringLiteral("Left over %1").arg(i), Start, 3, 1, false, QString(), i, false);
    t.commit();
    // Closing hands the file to the program or the raw connection with no connection of its own
    // left open.
    db.Close();
}

void CatchUp(benchmark::State& state)
{
    qint64 tasks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<BenchApp>(Start);
        seed(bench->databasePath());
        if (!bench->start()) {
            state.SkipWithError("the program did not start");
            break;
        }
        // The first tick after start-up is taken untimed, so the timed tick covers only the
        // 365-day jump.
        bench->app().CheckDateTick();  // the first tick after start-up
        bench->clock.advanceDays(Days);
        state.ResumeTiming();

        bench->app().CheckDateTick();

        state.PauseTiming();
        const QDate today = Start.addDays(Days);
        tasks = bench->app().database().DayTasks(today).size();
        // The iteration is skipped when the program did not reach the last day or holds fewer than
        // 25 tasks on it.
        if (bench->app().LastKnownDate != today || tasks < Templates / 2)
            state.SkipWithError("the days were not stepped through");
        // Destroying BenchApp runs the program's shutdown while timing is paused.
        bench.reset();  // the shutdown is not part of the catch-up
        state.ResumeTiming();
    }
    // The counter reports the count from the last iteration.
    state.counters["tasks_today"] = double(tasks);
}

struct Statements {
    explicit Statements(sqlite3* h)
        : dayRows(h, "SELECT rowid, OrderID, Done FROM Tivomars WHERE Date = ? ORDER BY OrderID, rowid"),
          maxId(h, "SELECT max(OrderID) FROM Tivomars WHERE Date = ?"),
          place(h, "UPDATE Tivomars SET Date = ?, OrderID = ? WHERE rowid = ?"),
          templates(h, "SELECT OrderID, Task, Priority, ReminderUsed, ReminderTime, Category "
                       "FROM Tivomars WHERE Date = '1800-01-01' ORDER BY OrderID, rowid"),
          subjects(h, "SELECT Task FROM Tivomars WHERE Date = ?"),
          insert(h, "INSERT INTO Tivomars (OrderID, Date, Done, Task, Priority, ReminderUsed, "
                    "ReminderTime, Category) VALUES (?, ?, 0, ?, ?, ?, ?, ?)")
    {
    }
    // The statements are prepared once per iteration, outside the timing. Each one is reset after
    // use so it can be bound again.
    RawStatement dayRows, maxId, place, templates, subjects, insert;
};

// The same work in SQL: per day, carry the undone tasks of the day before
// to its end and renumber the done ones, then append each template that
// falls on the day and whose subject it does not hold.
void CatchUpFloor(benchmark::State& state)
{
    qint64 tasks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<BenchApp>(Start);
        seed(bench->databasePath());
        auto rawDb = std::make_unique<RawDatabase>(bench->databasePath());
        RawDatabase& raw = *rawDb;
        sqlite3* h = raw.handle();
        auto st = std::make_unique<Statements>(h);
        auto& [dayRows, maxId, place, templates, subjects, insert] = *st;
        auto nextId = [&](const QByteArray& day) {
            maxId.bind(1, day);
            maxId.step();
            // max(OrderID) is NULL for an empty day, so numbering starts at 1.
            const qint64 next = maxId.isNull(0) ? 1 : maxId.integer(0) + 1;
            maxId.reset();
            return next;
        };
        state.ResumeTiming();

        for (int i = 1; i <= Days; ++i) {
            const QDate day = Start.addDays(i);
            const QByteArray dayText = day.toString(Qt::ISODate).toUtf8();
            const QByteArray before = day.addDays(-1).toString(Qt::ISODate).toUtf8();
            // BEGIN IMMEDIATE takes the write lock at the start of each day's transaction.
            raw.exec("BEGIN IMMEDIATE");
            QList<qint64> undone, done;
            dayRows.bind(1, before);
            while (dayRows.step())
                (dayRows.integer(2) ? done : undone).append(dayRows.integer(0));
            dayRows.reset();
            // Done tasks are renumbered only when something was carried. Example: ids 1 done, 2
            // undone, 3 done: 2 goes to the end of the day, and 1 and 3 become 1 and 2.
            if (!undone.isEmpty()) {
                qint64 next = nextId(dayText);
                for (qint64 row : undone) {
                    place.bind(1, dayText).bind(2, next++).bind(3, row).step();
                    place.reset();
                }
                for (qsizetype k = 0; k < done.size(); ++k) {
                    place.bind(1, before).bind(2, k + 1).bind(3, done[k]).step();
                    place.reset();
                }
            }
            // Subjects are compared case-folded. A template is skipped when the day already holds
            // its subject in any case, and it is never added twice on the same day.
            QSet<QString> held;
            subjects.bind(1, dayText);
            while (subjects.step())
                held.insert(subjects.text(0).toCaseFolded());
            subjects.reset();
            qint64 next = nextId(dayText);
            // The whole template list is read on every day and tested against the date by
            // RecurrenceFallsOn.
            while (templates.step()) {
                const QString text = templates.text(1);
                if (!RecurrenceFallsOn(text, day))
                    continue;
                const QString subject = RecurrentSubject(text);
                if (held.contains(subject.toCaseFolded()))
                    continue;
                held.insert(subject.toCaseFolded());
                insert.bind(1, next++).bind(2, dayText).bind(3, subject.toUtf8()).bind(4, templates.integer(2))
                    .bind(5, templates.integer(3)).bind(6, templates.text(4).toUtf8()).bind(7, templates.integer(5));
                insert.step();
                insert.reset();
            }
            templates.reset();
            raw.exec("COMMIT");
        }

        state.PauseTiming();
        {
            // The scope finalizes the count statement before the connection closes.
            RawStatement count(h, "SELECT count(*) FROM Tivomars WHERE Date = ?");
            count.bind(1, Start.addDays(Days).toString(Qt::ISODate).toUtf8());
            count.step();
            tasks = count.integer(0);
        }
        // The order matters: statements are finalized before their connection closes, and the
        // connection closes before BenchApp removes its folder.
        st.reset();
        rawDb.reset();
        bench.reset();
        state.ResumeTiming();
    }
    state.counters["tasks_today"] = double(tasks);
}

// Registration runs during static initialization, before main calls RunSpecifiedBenchmarks. Each
// case runs three iterations and reports in ms.
[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("Budget/CatchUp/365days", CatchUp)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Floor/CatchUp/365days", CatchUpFloor)->Iterations(3)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
