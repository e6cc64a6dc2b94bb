/*
 * Tests TaskSearch against a TaskDatabase kept in a temporary home. The fixture fills two adjacent
 * days and the recurrent template date with tasks in several scripts, one of them with RTF notes,
 * and Find turns typed words into FoundTask rows. The tests check matching without regard to case
 * or accents, on word starts and on runs of unspaced scripts; they also check the order (newest
 * day first, then order id), the undone filter and the result limit. Other tests check that the
 * search keeps up with updates, removals, rollbacks, plain SQL writes from another connection and
 * a file whose search tables were dropped. SearchWords is compared with WholeTextFolding on fixed
 * and random strings.
 */
#include "common/TempHome.h"
#include "find/TaskSearch.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <random>

using namespace tivomar;

namespace {

// Two adjacent days let the tests check that the newer day comes first.
const QDate Older(2024, 2, 10);
const QDate Newer(2024, 2, 11);

// RTF notes whose control words, such as fonttbl and b0, must not be searchable, while plumber and
// Friday must be.
const QString PlumberNotes =
    QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 call the \\b plumber\\b0  on Friday\\par}");

// The folding as first written, one decomposition of the whole text: what
// the quicker folding must give for any text.
QString WholeTextFolding(const QString& text)
{
    // Scripts written without spaces between words: each of their letters becomes its own word
    // wrapped in spaces, so a typed run such as 京で can match inside a subject.
    auto unspaced = [](char32_t c) {
        switch (QChar::script(c)) {
        case QChar::Script_Han: case QChar::Script_Hiragana: case QChar::Script_Katakana:
        case QChar::Script_Bopomofo: case QChar::Script_Thai: case QChar::Script_Lao:
        case QChar::Script_Khmer: case QChar::Script_Myanmar: case QChar::Script_Tibetan:
            return true;
        default:
            return false;
        }
    };
    // Spacing combining marks count as word characters, so vowel signs in scripts such as
    // Devanagari or Tamil stay inside their word.
    auto wordChar = [](char32_t c) {
        return QChar::isLetterOrNumber(c) || QChar::category(c) == QChar::Mark_SpacingCombining;
    };
    auto append = [](QString& out, char32_t c) { out += QString::fromUcs4(&c, 1); };
    // NFKD splits accented letters into a base letter plus marks and turns compatibility forms
    // such as ﬁ or full-width letters into plain ones; for example "Ä" becomes "A" plus U+0308,
    // and once the mark is dropped it folds to "a".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        char32_t c = decomposed.at(i).unicode();
        // Only a proper high and low pair is joined; a lone surrogate goes on as a single code
        // unit.
        if (QChar::isHighSurrogate(c) && i + 1 < decomposed.size() && decomposed.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(decomposed.at(i).unicode(), decomposed.at(i + 1).unicode());
            ++i;
        }
        // Dropping non-spacing and enclosing marks is what makes "ärger" and "ARGER" fold alike.
        if (QChar::category(c) == QChar::Mark_NonSpacing || QChar::category(c) == QChar::Mark_Enclosing)
            continue;
        // Example: "京で" gives " 京  で " and "Amt!" gives "amt\t"; each non-word character becomes
        // one tab.
        if (unspaced(c) && wordChar(c)) {
            out += u' ';
            append(out, QChar::toCaseFolded(c));
            out += u' ';
        } else if (!wordChar(c)) {
            out += u'\t';
        } else {
            append(out, QChar::toCaseFolded(c));
        }
    }
    return out;
}

// The fixture holds six tasks: two on Older, three on Newer, and one on the template date.
class TaskSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.CreateTaskDatabase();
        add(Older, QStringLiteral("Ärger mit dem Amt"));
        add(Older, QStringLiteral("Καλημέρα κόσμε"));
        add(Newer, QStringLiteral("Buy MILK"), true);
        add(Newer, QStringLiteral("Fix the sink"));
        // "Fix the sink" is the second task added on Newer, so order ids on a day start at 1.
        db.SetNotes(Newer, 2, PlumberNotes);
        add(Newer, QStringLiteral("東京で会議"));
        // The template also contains "Ärger", yet "ärger" finds only one subject; this shows that
        // template rows are left out of results.
        add(RecurrentTemplateDate(), QStringLiteral("0]daily standup about Ärger"));
    }

    void add(const QDate& day, const QString& subject, bool done = false)
    {
        // Every task gets priority 3, category 1, no reminder and the day's next order id, so
        // tasks on a day are ordered as they were added.
        ops.AddTaskRecord(subject, day, 3, 1, false, QString(), ops.NextOrderId(day), done);
    }

    QStringList subjects(const QString& typed, bool undoneOnly = false)
    {
        QStringList list;
        // The order Find returns is kept, so tests can compare ordering as well as content.
        for (const FoundTask& f : search.Find(typed, undoneOnly))
            list << f.subject;
        return list;
    }

    TempHome home;
    TaskDatabase db{home.file(QLatin1String(TaskDatabase::FileName))};
    DayListOps ops{db};
    TaskSearch search{db};
};

}  // namespace

TEST_F(TaskSearchTest, FindsWordsOfEveryScriptWithoutRegardToCaseOrAccents)
{
    const struct {
        const char* typed;
        QStringList expected;
    } cases[] = {
        {"ärger", {"Ärger mit dem Amt"}},
        {"ARGER", {"Ärger mit dem Amt"}},
        {"ärg", {"Ärger mit dem Amt"}},
        {"καλημερα", {"Καλημέρα κόσμε"}},
        {"ΚΌΣΜΕ", {"Καλημέρα κόσμε"}},
        {"milk", {"Buy MILK"}},
        {"plumber", {"Fix the sink"}},    // in the notes only
        {"friday plumb", {"Fix the sink"}},  // every word, in any order
        {"sink plumber milk", {}},
        {"会議", {"東京で会議"}},
        {"京で", {"東京で会議"}},
        {"京会", {}},                    // not a run of the subject
        {"standup", {}},                 // a template is never a result
        {"b0", {}},                      // RTF control words are not text
        {"fonttbl", {}},
        {"\"*) OR (", {}},               // query syntax is only text
        {"", {}},
    };
    // Among the cases, "京会" finds nothing because the two characters are not adjacent in the
    // subject; the quoted query syntax is matched only as text, and empty input finds nothing.
    for (const auto& c : cases)
        EXPECT_EQ(subjects(QString::fromUtf8(c.typed)), c.expected) << c.typed;
}

TEST_F(TaskSearchTest, NewestDayFirstWithDoneMarkAndCategoryAndUndoneFilter)
{
    add(Older, QStringLiteral("Amt again"));
    add(Newer, QStringLiteral("the Amt, newer"), true);
    // Newer comes before Older; within Older, order id puts "Ärger mit dem Amt" before "Amt
    // again", which was added after it.
    EXPECT_EQ(subjects(QStringLiteral("amt")),
              QStringList({"the Amt, newer", "Ärger mit dem Amt", "Amt again"}));
    // The undone filter drops "the Amt, newer", which was added as done.
    EXPECT_EQ(subjects(QStringLiteral("amt"), true), QStringList({"Ärger mit dem Amt", "Amt again"}));

    const QList<FoundTask> milk = search.Find(QStringLiteral("milk"), false);
    ASSERT_EQ(milk.size(), 1);
    EXPECT_EQ(milk[0].date, Newer);
    EXPECT_TRUE(milk[0].done);
    EXPECT_EQ(milk[0].category, 1);
    // The returned key is a row key that TaskByKey resolves back to the same task.
    EXPECT_EQ(db.TaskByKey(milk[0].key)->task, QStringLiteral("Buy MILK"));
}

TEST_F(TaskSearchTest, FewAndManyMatchesComeInTheSameOrderUpToTheLimit)
{
    // More matches than a search sorts itself, so both ways are taken: the
    // common word, a rare one among the same tasks, and a one-letter start.
    TaskDatabase::Transaction t(db);
    // Because 7 and 300 share no factor, i*7 % 300 gives each of 300 days before Older exactly
    // three tasks. Every hundredth task (nine tasks) gets "rarely", and every third task is done.
    for (int i = 0; i < 900; ++i) {
        const QDate day = Older.addDays(-(i * 7 % 300));
        add(day, QStringLiteral("errand %1%2").arg(i).arg(i % 100 == 0 ? QStringLiteral(" rarely") : QString()),
            i % 3 == 0);
    }
    // All 900 inserts are committed in one transaction.
    t.commit();
    struct Expected {
        QDate date;
        int order;
        QString subject;
    };
    // Computes the expected answer straight from the table: non-template rows whose subject
    // contains the word, done rows dropped when asked, then newest date first and lower order id
    // first within a day, cut to the limit.
    const auto expect = [&](const QString& word, bool undoneOnly, int limit) {
        QList<Expected> all;
        QSqlQuery q(db.connection());
        q.exec(QStringLiteral("SELECT Date, OrderID, Task, Done FROM Tivomars WHERE Date <> '%1'")
                   .arg(RecurrentTemplateDate().toString(Qt::ISODate)));
        while (q.next()) {
            const QString subject = q.value(2).toString();
            if (!subject.contains(word) || (undoneOnly && q.value(3).toInt() != 0))
                continue;
            all.append({QDate::fromString(q.value(0).toString(), Qt::ISODate), q.value(1).toInt(), subject});
        }
        std::stable_sort(all.begin(), all.end(), [](const Expected& a, const Expected& b) {
            return a.date != b.date ? a.date > b.date : a.order < b.order;
        });
        QStringList out;
        for (const Expected& e : all.mid(0, limit))
            out << e.subject;
        return out;
    };
    // With a limit of 500, "errand" and "e" exceed it (900 matches, 600 undone), while "rarely"
    // has 9 (6 undone), so results over and under the limit are both compared with the same
    // ordering.
    for (const bool undoneOnly : {false, true}) {
        for (const char* word : {"errand", "rarely", "e"}) {
            QStringList found;
            for (const FoundTask& f : search.Find(QLatin1String(word), undoneOnly, 500))
                found << f.subject;
            // The expectation for "e" is built from "errand", since the errand tasks are what the
            // one-letter start should reach.
            const QString contained = QLatin1String(word) == QLatin1String("e") ? QStringLiteral("errand")
                                                                                 : QLatin1String(word);
            EXPECT_EQ(found, expect(contained, undoneOnly, 500)) << word << (undoneOnly ? " undone" : "");
        }
    }
}

TEST_F(TaskSearchTest, StaysInStepWithChangesRemovalsAndRollbacks)
{
    // Notes changed through the row key: the old word goes, the new one comes.
    const qint64 sink = search.Find(QStringLiteral("sink"), false).value(0).key;
    // Replacing the notes by row key must remove "plumber" from the search and add "neighbour".
    db.SetNotesByKey(sink, QStringLiteral("{\\rtf1\\ansi ask the neighbour\\par}"));
    EXPECT_EQ(subjects(QStringLiteral("plumber")), QStringList());
    EXPECT_EQ(subjects(QStringLiteral("neighbour")), QStringList({"Fix the sink"}));

    // A changed subject.
    TaskRecord milk = *db.FindTask(Newer, 1);
    milk.task = QStringLiteral("Buy bread");
    db.UpdateTask(Newer, 1, milk);
    EXPECT_EQ(subjects(QStringLiteral("milk")), QStringList());
    EXPECT_EQ(subjects(QStringLiteral("bread")), QStringList({"Buy bread"}));

    // A removed task, and its neighbours renumbered around it.
    ops.RemoveTask(Newer, 1);
    EXPECT_EQ(subjects(QStringLiteral("bread")), QStringList());
    EXPECT_EQ(subjects(QStringLiteral("neighbour")), QStringList({"Fix the sink"}));

    // Work rolled back leaves no words behind and none pending.
    {
        // The transaction goes out of scope without a commit, so both the added task and the notes
        // change are rolled back.
        TaskDatabase::Transaction t(db);
        add(Newer, QStringLiteral("rolled back"));
        db.SetNotesByKey(sink, QStringLiteral("gone"));
    }
    EXPECT_EQ(subjects(QStringLiteral("rolled")), QStringList());
    EXPECT_EQ(subjects(QStringLiteral("neighbour")), QStringList({"Fix the sink"}));
    // A pending count of zero means the rollback left no queued indexing work.
    EXPECT_EQ(search.PendingCount(), 0);
}

TEST_F(TaskSearchTest, WritesOfAProgramThatKnowsNoSearchAreFoundToo)
{
    // A search runs first, so the outside writes below happen after the search has already been
    // used.
    search.Find(QStringLiteral("milk"), false);
    const QString path = db.path();
    {
        // Another connection writing plain SQL, as an older version does.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        other.setDatabaseName(path);
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE Tivomars SET Notes = 'zebra crossing' WHERE Task = 'Buy MILK'")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO Tivomars (OrderID, Date, Done, Task, Priority, "
                                          "ReminderUsed, ReminderTime, Category) "
                                          "VALUES (9, '2024-02-12', 0, 'Quokka', 3, 0, '0', 1)")));
        other.close();
    }
    // The connection is removed only after its QSqlDatabase handle has gone out of scope, as Qt
    // requires.
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
    EXPECT_EQ(subjects(QStringLiteral("zebra")), QStringList({"Buy MILK"}));
    EXPECT_EQ(subjects(QStringLiteral("quokka")), QStringList({"Quokka"}));
}

TEST_F(TaskSearchTest, AFileWithoutTheSearchTablesGetsThemOnOpenAndKeepsItsTasks)
{
    const QString path = db.path();
    {
        QSqlQuery q(db.connection());
        // Dropping the three triggers and two tables leaves a task file with no search support.
        for (const char* sql : {"DROP TRIGGER TivomarsSearchAdded", "DROP TRIGGER TivomarsSearchRemoved",
                                "DROP TRIGGER TivomarsSearchChanged", "DROP TABLE TivomarsSearch",
                                "DROP TABLE TivomarsSearchPending"})
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
    }
    // Nothing records this task for the search, because the triggers are gone.
    add(Older, QStringLiteral("added while the file had no search"));
    db.Close();

    TaskDatabase reopened(path);
    reopened.OpenTaskDatabase();
    TaskSearch again(reopened);
    // All seven rows, the template included, are pending after reopening, so the new tables queue
    // every existing task.
    EXPECT_EQ(again.PendingCount(), 7);
    EXPECT_EQ(again.Find(QStringLiteral("while"), false).value(0).subject,
              QStringLiteral("added while the file had no search"));
    EXPECT_EQ(again.Find(QStringLiteral("plumber"), false).size(), 1);
    // Running the finds works through the pending queue until it is empty.
    EXPECT_EQ(again.PendingCount(), 0);
    // Newer still has its three tasks, so rebuilding the search tables left the task rows alone.
    EXPECT_EQ(reopened.DayTasks(Newer).size(), 3);
}

TEST(SearchWordsTest, FoldsAnyTextAsOneDecompositionOfTheWholeTextWould)
{
    // The cases cover ligatures, full-width and circled forms, Greek final sigma, unspaced
    // scripts, combining sequences, characters outside the BMP, lone surrogates and line
    // separators.
    const QStringList cases = {
        QStringLiteral("Plain ASCII, with 12 digits; and PUNCTUATION!"),
        QStringLiteral("Ärger café Ñandú ÆØÅ æøå ß ẞ œ Œ ÿ Ÿ"),
        QStringLiteral("½ ¼ ª º ¹²³ µ ¨ ´ ¸ ¯ \u00a0 ×÷ ¿¡ «»"),
        QStringLiteral("ﬁnance ﬂow ﬀ Ⅻ ① ㎏ ＡＢＣ ｶﾀｶﾅ"),
        QStringLiteral("Καλημέρα ΚΌΣΜΕ ΐΰ ς Σ"),
        QStringLiteral("東京で会議 กรุงเทพ ລາວ ខ្មែរ မြန်မာ བོད་ ㄅㄆ"),
        QStringLiteral("한국어 Привет ЁЖИК עִבְרִית العَرَبِيَّة हिन्दी நீ"),
        QStringLiteral("e\u0301 a\u0323\u0302 é\u0323 o\u0308\u0301 \u0301start"),
        QStringLiteral("\U0001F600 \U0001D400\U0001D41A \U00020000 \xd800x \xdc00 z"),
        QStringLiteral("line\nbreak\ttab\r\u2028\u2029end"),
    };
    for (const QString& text : cases)
        EXPECT_EQ(SearchWords(text), WholeTextFolding(text)) << text.toStdString();

    // Mixes where a character of one kind meets marks and characters of
    // another, which the cases above do not all reach.
    QString pool;
    for (const QString& text : cases)
        pool += text;
    const QList<uint> chars = pool.toUcs4();
    // A fixed seed makes the 2000 random mixes the same on every run.
    std::mt19937 rng(7);
    for (int n = 0; n < 2000; ++n) {
        QList<uint> mix;
        // Each mix takes 1 to 12 code points from the pool, so marks can follow letters of other
        // scripts.
        for (int k = std::uniform_int_distribution<int>(1, 12)(rng); k > 0; --k)
            mix << chars[std::uniform_int_distribution<qsizetype>(0, chars.size() - 1)(rng)];
        const QString text = QString::fromUcs4(reinterpret_cast<const char32_t*>(mix.constData()), mix.size());
        // ASSERT stops at the first mismatch instead of reporting up to 2000 of them.
        ASSERT_EQ(SearchWords(text), WholeTextFolding(text)) << text.toStdString();
    }
}
