#include "find/TaskSearch.h"

#include "notes/RtfReader.h"
#include "store/TaskDatabase.h"
#include "store/TaskRecord.h"

#include <QSqlQuery>
#include <QTextDocument>
#include <QVariant>

namespace tivomar {

namespace {

// Up to this many matches a search sorts them itself; from here on walking
// the days newest first finds the first 500 sooner.
constexpr int kFewMatches = 600;

// Scripts whose words are not divided by spaces: each character is
// indexed as a word of its own and a typed run of them becomes a phrase.
bool UnspacedScript(char32_t c)
{
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
    case QChar::Script_Tibetan:
        return true;
    default:
        return false;
    }
}

bool WordChar(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::category(c) == QChar::Mark_SpacingCombining;
}

void Append(QString& out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

// The words of text: folded as SearchWords does, split where a character
// is no part of a word.
QList<QStringList> TypedGroups(const QString& typed)
{
    QList<QStringList> groups;
    const QString folded = SearchWords(typed);
    QStringList group;
    QString word;
    auto endWord = [&] {
        if (!word.isEmpty())
            group.append(word);
        word.clear();
    };
    auto endGroup = [&] {
        endWord();
        if (!group.isEmpty())
            groups.append(group);
        group.clear();
    };
    for (const char32_t c : folded.toUcs4()) {
        if (c == U' ') {
            // Around a character of an unspaced script: the next word of
            // the same phrase.
            endWord();
        } else if (!WordChar(c)) {
            endGroup();
        } else {
            Append(word, c);
        }
    }
    endGroup();
    return groups;
}

// Whether a typed group ends in a word so short that, as the start of a
// word, it matches a large part of any vocabulary.
bool StartsManyWords(const QString& typed)
{
    for (const QStringList& group : TypedGroups(typed)) {
        const QString& last = group.last();
        if (last.size() < 3 && !UnspacedScript(last.toUcs4().value(0)))
            return true;
    }
    return false;
}

}  // namespace

QString SearchWords(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size() + 8);
    const qsizetype n = decomposed.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = decomposed.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && decomposed.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(decomposed.at(i).unicode(), decomposed.at(i + 1).unicode());
            ++i;
        }
        if (QChar::category(c) == QChar::Mark_NonSpacing || QChar::category(c) == QChar::Mark_Enclosing)
            continue;
        if (UnspacedScript(c) && WordChar(c)) {
            out.append(u' ');
            Append(out, QChar::toCaseFolded(c));
            out.append(u' ');
        } else if (!WordChar(c)) {
            // Spaces, punctuation and symbols all part words, in the index
            // as in what is typed; a tab, because a space is what joins the
            // characters of an unspaced script into one phrase.
            out.append(u'\t');
        } else {
            Append(out, QChar::toCaseFolded(c));
        }
    }
    return out;
}

QString SearchQuery(const QString& typed)
{
    QStringList parts;
    for (const QStringList& group : TypedGroups(typed)) {
        // Only letters and digits are left, so the quotes need no escaping.
        parts.append(u'"' + group.join(u' ') + QStringLiteral("\" *"));
    }
    return parts.join(QStringLiteral(" AND "));
}

TaskSearch::TaskSearch(TaskDatabase& db) : db_(db), scratch_(std::make_unique<QTextDocument>()) {}

TaskSearch::~TaskSearch() = default;

int TaskSearch::PendingCount() const
{
    QSqlQuery& q = db_.cachedQuery(QStringLiteral("SELECT count(*) FROM TivomarsSearchPending"));
    db_.exec(q, QStringLiteral("search"));
    const int count = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return count;
}

int TaskSearch::UpdatePending(int batch)
{
    const QString action = QStringLiteral("update the search words of");
    TaskDatabase::Transaction t(db_);
    struct Row {
        qint64 key;
        bool indexed;
        QString words;
    };
    QList<Row> rows;
    {
        QSqlQuery& q = db_.cachedQuery(QStringLiteral(
            "SELECT p.Row, t.Date, t.Task, t.Notes FROM TivomarsSearchPending p "
            "LEFT JOIN Tivomars t ON t.rowid = p.Row ORDER BY p.Row LIMIT ?"));
        q.bindValue(0, batch);
        db_.exec(q, action);
        const QString templateDate = RecurrentTemplateDate().toString(Qt::ISODate);
        while (q.next()) {
            Row row{q.value(0).toLongLong(), false, QString()};
            // A removed task and a template have no words.
            if (!q.value(1).isNull() && q.value(1).toString() != templateDate) {
                row.indexed = true;
                row.words = SearchWords(ShownFieldText(q.value(2).toString())) + u'\n'
                    + SearchWords(NotesPlainText(q.value(3).toString(), *scratch_));
            }
            rows.append(std::move(row));
        }
        q.finish();
    }
    QSqlQuery& remove = db_.cachedQuery(QStringLiteral("DELETE FROM TivomarsSearch WHERE rowid = ?"));
    QSqlQuery& insert = db_.cachedQuery(QStringLiteral("INSERT INTO TivomarsSearch (rowid, Words) VALUES (?, ?)"));
    QSqlQuery& done = db_.cachedQuery(QStringLiteral("DELETE FROM TivomarsSearchPending WHERE Row = ?"));
    for (const Row& row : std::as_const(rows)) {
        remove.bindValue(0, row.key);
        db_.exec(remove, action);
        if (row.indexed) {
            insert.bindValue(0, row.key);
            insert.bindValue(1, row.words);
            db_.exec(insert, action);
        }
        done.bindValue(0, row.key);
        db_.exec(done, action);
    }
    t.commit();
    return rows.size() < batch ? 0 : PendingCount();
}

QList<FoundTask> TaskSearch::Find(const QString& typed, bool undoneOnly, int limit)
{
    QList<FoundTask> found;
    const QString query = SearchQuery(typed);
    if (query.isEmpty())
        return found;
    while (UpdatePending() > 0) {
    }
    // Two ways to the newest matches. A word of few tasks: its matches are
    // taken from the word index by key and sorted, a cost in step with the
    // matches. A common word: the days are walked newest first along the
    // (Date, OrderID) index and each task looked up among the matches ("+"
    // keeps the engine from fetching them all and sorting), which stops
    // after the first rows.
    // A word of one or two letters is the start of too many words to count
    // (each count merges all their lists): it is common by assumption.
    bool few = false;
    if (!StartsManyWords(typed)) {
        QSqlQuery& count = db_.cachedQuery(QStringLiteral(
            "SELECT count(*) FROM (SELECT rowid FROM TivomarsSearch WHERE TivomarsSearch MATCH ? LIMIT ?)"));
        count.bindValue(0, query);
        count.bindValue(1, kFewMatches);
        db_.exec(count, QStringLiteral("search"));
        few = count.next() && count.value(0).toInt() < kFewMatches;
        count.finish();
    }
    QSqlQuery& q = db_.cachedQuery(few ? QStringLiteral(
        "SELECT t.rowid, t.Date, t.Task, t.Category, t.Done FROM Tivomars t "
        "WHERE t.rowid IN (SELECT rowid FROM TivomarsSearch WHERE TivomarsSearch MATCH :query) "
        "AND t.Date <> :template AND (:all OR t.Done = 0) "
        "ORDER BY t.Date DESC, t.OrderID, t.rowid LIMIT :limit")
                                       : QStringLiteral(
        "SELECT t.rowid, t.Date, t.Task, t.Category, t.Done FROM Tivomars t "
        "WHERE +t.rowid IN (SELECT rowid FROM TivomarsSearch WHERE TivomarsSearch MATCH :query) "
        "AND t.Date <> :template AND (:all OR t.Done = 0) "
        "ORDER BY t.Date DESC, t.OrderID, t.rowid LIMIT :limit"));
    q.bindValue(QStringLiteral(":query"), query);
    q.bindValue(QStringLiteral(":template"), RecurrentTemplateDate().toString(Qt::ISODate));
    q.bindValue(QStringLiteral(":all"), undoneOnly ? 0 : 1);
    q.bindValue(QStringLiteral(":limit"), limit);
    db_.exec(q, QStringLiteral("search"));
    while (q.next()) {
        FoundTask f;
        f.key = q.value(0).toLongLong();
        f.date = QDate::fromString(q.value(1).toString(), Qt::ISODate);
        f.subject = ShownFieldText(q.value(2).toString());
        f.category = q.value(3).toInt();
        f.done = q.value(4).toInt() != 0;
        found.append(f);
    }
    q.finish();
    return found;
}

}  // namespace tivomar
