#include "find/TaskSearch.h"

#include "notes/RtfPlainText.h"
#include "store/SearchTables.h"
#include "store/TaskRecord.h"

namespace tivomar {

namespace {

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

// The folding of SearchWords over a run of text, character by character
// after a compatibility decomposition.
void FoldRun(QString& out, QStringView text)
{
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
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
}

// What each character of Latin-1 becomes. Such a character decomposes to
// a letter or space followed only by marks that are dropped, so it folds
// alone as it would within any text; worked out once by the general path.
struct Latin1Folds {
    QString of[256];
    char16_t ascii[128];
    Latin1Folds()
    {
        for (char16_t c = 0; c < 256; ++c) {
            const QChar ch(c);
            FoldRun(of[c], QStringView(&ch, 1));
            if (c < 128)
                ascii[c] = of[c].at(0).unicode();
        }
    }
};

}  // namespace

void AppendSearchWords(QString& out, QStringView text)
{
    static const Latin1Folds folds;
    out.reserve(out.size() + text.size() + 8);
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            // Most text is a run of ASCII: written in place, one for one.
            qsizetype j = i + 1;
            while (j < n && text[j].unicode() < 0x80)
                ++j;
            const qsizetype at = out.size();
            out.resize(at + (j - i));
            QChar* d = out.data() + at;
            for (; i < j; ++i)
                *d++ = QChar(folds.ascii[text[i].unicode()]);
        } else if (c < 0x100) {
            out.append(folds.of[c]);
            ++i;
        } else {
            // A run beyond Latin-1 decomposes as a whole: its marks may be
            // reordered among themselves. A Latin-1 character after it
            // starts afresh, as nothing reorders across it.
            qsizetype j = i + 1;
            while (j < n && text[j].unicode() >= 0x100)
                ++j;
            FoldRun(out, text.sliced(i, j - i));
            i = j;
        }
    }
}

QString SearchWords(const QString& text)
{
    QString out;
    AppendSearchWords(out, text);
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

TaskSearch::TaskSearch(TaskDatabase& db) : db_(db) {}

TaskSearch::~TaskSearch() = default;

int TaskSearch::PendingCount() const
{
    return PendingSearchCount(db_);
}

int TaskSearch::UpdatePending(int batch)
{
    const int taken = StorePendingSearchWords(db_, batch, [](const QString& subject, const QString& notes) {
        QString words;
        AppendSearchWords(words, ShownFieldText(subject));
        words += u'\n';
        AppendSearchWords(words, NotesText(notes));
        return words;
    });
    return taken < batch ? 0 : PendingCount();
}

QList<FoundTask> TaskSearch::Find(const QString& typed, bool undoneOnly, int limit)
{
    const QString query = SearchQuery(typed);
    if (query.isEmpty())
        return {};
    while (UpdatePending() > 0) {
    }
    // A word of one or two letters is the start of too many words to count
    // (each count merges all their lists): it is common by assumption.
    return SearchTasks(db_, query, undoneOnly, limit, !StartsManyWords(typed));
}

}  // namespace tivomar
