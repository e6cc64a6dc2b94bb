#include "GenerateData.h"
#include "RawSqlite.h"

#include "find/TaskSearch.h"
#include "store/TaskDatabase.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>
#include <random>

using namespace tivomar;

namespace {

// Made-up words from syllables: a vocabulary large enough that one word
// is in a few hundred of the notes, as a real word of a real file is.
QStringList Vocabulary()
{
    static const char* const syllables[] = {"ka", "lo", "mi", "ren", "sto", "va", "del", "pru",
                                            "ti", "gor", "sen", "ba", "qui", "nel", "for", "zu"};
    QStringList words;
    for (const char* a : syllables)
        for (const char* b : syllables)
            for (const char* c : {"n", "r", "s", "t", "x"})
                words << QString::fromLatin1(a) + QString::fromLatin1(b) + QString::fromLatin1(c);
    return words;  // 1,280 words
}

// 100,000 tasks, every one with notes of about forty words (a few of them
// Greek, with accents), with the words of the search brought up to date.
struct FindData {
    QTemporaryDir dir;
    std::unique_ptr<TaskDatabase> db;
    std::unique_ptr<TaskSearch> search;
    double indexSeconds = 0;

    FindData()
    {
        db = std::make_unique<TaskDatabase>(dir.filePath(QString::fromLatin1(TaskDatabase::FileName)));
        db->CreateTaskDatabase();
        GenerateBenchmarkDatabase(*db, BenchmarkDataShape{});
        const QStringList words = Vocabulary();
        std::mt19937 rng(16);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        {
            TaskDatabase::Transaction t(*db);
            QSqlQuery rows(db->connection());
            rows.setForwardOnly(true);
            rows.exec(QStringLiteral("SELECT rowid FROM Tivomars"));
            QList<qint64> keys;
            while (rows.next())
                keys << rows.value(0).toLongLong();
            rows.finish();
            for (qsizetype k = 0; k < keys.size(); ++k) {
                const qint64 key = keys[k];
                QString text;
                // Words of one task and of 400 tasks, spread over the days.
                if (k == keys.size() / 2)
                    text += QStringLiteral("onlyhere ");
                if (k % (keys.size() / 400) == 7)
                    text += QStringLiteral("fourhundred ");
                for (int i = 0; i < 40; ++i)
                    text += words[pick(int(words.size()))] + (i % 9 == 8 ? QStringLiteral(".\\par ") : QStringLiteral(" "));
                if (pick(50) == 0)
                    text += QStringLiteral("\\u922?\\u945?\\u955?\\u951?\\u956?\\u941?\\u961?\\u945? ");  // Καλημέρα
                db->SetNotesByKey(key, QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ") + text
                                           + QStringLiteral("\\par}"));
            }
            t.commit();
        }
        search = std::make_unique<TaskSearch>(*db);
    }

    static FindData& get()
    {
        if (!instance) {
            instance = new FindData;
            qAddPostRoutine([] {
                delete instance;
                instance = nullptr;
            });
        }
        return *instance;
    }
    static inline FindData* instance = nullptr;
};

// The words of 100,000 tasks with notes read from their RTF: what the first
// search after opening a file of an older version waits for, once.
void BM_FindBuildWords(benchmark::State& state)
{
    FindData& data = FindData::get();
    for (auto _ : state) {
        int left = data.search->PendingCount();
        state.counters["tasks"] = left;
        while (left > 0)
            left = data.search->UpdatePending();
    }
}
BENCHMARK(BM_FindBuildWords)->Iterations(1)->Unit(benchmark::kMillisecond);

// The engine's own share of that: the same words, already worked out,
// put into a full-text table of the same tokenizer through SQLite's own
// interface in transactions of the same size. What the build costs beyond
// this is reading the notes and folding their words.
void BM_FindBuildWordsEngineFloor(benchmark::State& state)
{
    FindData& data = FindData::get();
    while (data.search->UpdatePending() > 0) {
    }
    std::vector<std::pair<qint64, QByteArray>> rows;
    {
        QSqlQuery q(data.db->connection());
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT rowid, Words FROM TivomarsSearch"));
        while (q.next())
            rows.emplace_back(q.value(0).toLongLong(), q.value(1).toString().toUtf8());
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("floor.db"));
    QFile(path).open(QIODevice::WriteOnly);
    for (auto _ : state) {
        RawDatabase db(path);
        db.exec("CREATE VIRTUAL TABLE FloorWords USING fts5(Words, tokenize = 'unicode61 remove_diacritics 2')");
        RawStatement insert(db.handle(), "INSERT INTO FloorWords (rowid, Words) VALUES (?, ?)");
        constexpr size_t Batch = 2000;
        for (size_t i = 0; i < rows.size(); i += Batch) {
            db.exec("BEGIN");
            for (size_t j = i; j < std::min(rows.size(), i + Batch); ++j) {
                insert.bind(1, rows[j].first).bind(2, rows[j].second);
                insert.step();
                insert.reset();
            }
            db.exec("COMMIT");
        }
    }
    state.counters["tasks"] = double(rows.size());
}
BENCHMARK(BM_FindBuildWordsEngineFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

// One word typed into the find window, answered with its results (at most
// the 500 of the newest days, as the window asks).
void BM_FindOneWord(benchmark::State& state)
{
    FindData& data = FindData::get();
    while (data.search->UpdatePending() > 0) {
    }
    // A word; the same undone only; a Greek word typed without its accent;
    // the start of a few words; one letter (the start of thousands of
    // words); a word of no task, of one task and of 400 tasks.
    const char* const typed[] = {"kalon", "Kalon", "καλημερα", "quiz", "q", "zzzz", "onlyhere", "fourhundred"};
    const QString word = QString::fromUtf8(typed[state.range(0)]);
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<FoundTask> results = data.search->Find(word, state.range(1) != 0, 501);
        found = results.size();
        benchmark::DoNotOptimize(results.constData());
    }
    state.SetLabel(word.toStdString() + (state.range(1) ? " undone" : " all"));
    state.counters["results"] = double(found);
}
BENCHMARK(BM_FindOneWord)
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({4, 0})
    ->Args({5, 0})
    ->Args({6, 0})
    ->Args({7, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
