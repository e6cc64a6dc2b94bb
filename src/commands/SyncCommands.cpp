/*
 * Carries a calendar server's changes into the local task database and reads local tasks back out
 * for syncing. Writes go through commands_.Run and plain reads through commands_.Guard. Each Run
 * lambda is captured by copy and hands its result back through a shared pointer, which the
 * caller's out-parameter sees only when the outcome is Done. The stored sync item for a uuid
 * (etag, href and the last server data) is the base against which local and remote edits are told
 * apart, so ApplyRemote and RemoveRemoved read it before they change a row.
 */
#include "commands/SyncCommands.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QTextDocument>

#include <map>
#include <memory>

#include "store/Backups.h"
#include "store/DayListOps.h"
#include "store/TaskDatabase.h"
#include "store/TaskIdentity.h"
#include "sync/KeptNotes.h"
#include "sync/LocalTask.h"
#include "sync/VTodoMapping.h"

namespace tivomar {

namespace {

// A category the server names that this computer does not know yet.
constexpr qint32 NewCategoryColor = 0x00C0C0C0;

// The calendar's times have whole seconds; compared finer, a change made
// here in the same second would always look later than the server's.
QDateTime WholeSeconds(const QDateTime& t)
{
    if (!t.isValid())
        return t;
    // Truncates to the second and gives the time in UTC; for example, 12:00:05.900 becomes
    // 12:00:05.
    return QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch(), Qt::UTC);
}

// The last server copy stored for the item, parsed. There is no base when nothing is stored or the
// stored text does not read as a task, so the caller has no common ancestor to compare with.
std::optional<SyncedTask> BaseOf(const std::optional<SyncItemState>& state)
{
    if (!state)
        return std::nullopt;
    const VTodoRead read = ReadVTodo(state->base);
    if (read.kind != VTodoKind::Task)
        return std::nullopt;
    return read.task;
}

// Matches names ignoring case, so a server's "Work" finds a local "work". An unknown name is added
// with NewCategoryColor and its new id returned, and an empty name means no category, id 0.
int CategoryId(TaskDatabase& db, const QString& name)
{
    if (name.isEmpty())
        return 0;
    for (const CategoryRecord& c : db.Categories()) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return c.id;
    }
    return db.AddCategory(name, NewCategoryColor);
}

// The reminder as the list stores it: six digits HHmmss, such as 083000 for 8:30. Without a used
// and valid time, it is the empty field text.
QString StoredReminder(const SyncedTask& t)
{
    return t.reminderUsed && t.reminderTime.isValid() ? t.reminderTime.toString(QStringLiteral("HHmmss"))
                                                      : EmptyFieldText();
}

QString StoredNotes(const SyncedTask& t)
{
    // RTF notes take precedence; the plain text is stored only when the server gave no RTF.
    return StoredFieldText(t.notesRtf.isEmpty() ? t.notesText : t.notesRtf);
}

}  // namespace

QString ListSubject(const QString& subject)
{
    // Cuts to MaxTaskLength characters, the most a list row holds.
    return subject.left(MaxTaskLength);
}

// Makes base and remote agree with local on what the list does not keep: the cut subject, a
// missing day and the sort order, so none of these counts as an edit in the merge.
void AlignForMerge(const SyncedTask& local, std::optional<SyncedTask>& base, SyncedTask& remote)
{
    // A subject longer than the list holds stays whole on the server and is
    // cut here; the cut is no change of either side.
    const auto uncut = [&local](QString& subject) {
        // A subject MaxTaskLength + 10 characters long whose first MaxTaskLength characters equal
        // the local subject becomes the local subject and so compares equal.
        if (subject.size() > MaxTaskLength && ListSubject(subject) == local.subject)
            subject = local.subject;
    };
    if (base)
        uncut(base->subject);
    uncut(remote.subject);
    // A base without a day takes the local day, and a remote without one takes the base's day
    // (else the local one), so a missing day never reads as a move.
    if (base && !base->day.isValid())
        base->day = local.day;
    if (!remote.day.isValid())
        remote.day = base ? base->day : local.day;
    // Order within a day exists only locally, so both copies take the local value.
    if (base)
        base->sortOrder = local.sortOrder;
    remote.sortOrder = local.sortOrder;
}

// True when the local task differs from the stored base in any synced field after the alignment a
// merge applies. remote is a throwaway copy that AlignForMerge needs.
bool DiffersFromBase(const SyncedTask& local, const SyncedTask& baseIn)
{
    std::optional<SyncedTask> base = baseIn;
    SyncedTask remote = baseIn;
    AlignForMerge(local, base, remote);
    for (const SyncedField field : AllSyncedFields) {
        if (!SameField(local, *base, field))
            return true;
    }
    return false;
}

SyncCommands::SyncCommands(TaskCommands& commands, TaskDatabase& db, DayListOps& ops)
    : commands_(commands), db_(db), ops_(ops)
{
}

SyncedTask SyncCommands::localOf(const TaskRecord& task)
{
    // A task without a stored identity is converted with an empty one.
    const std::optional<TaskIdentity> identity = IdentityOf(db_, task.key);
    const std::optional<CategoryRecord> category = task.category > 0 ? db_.FindCategory(task.category)
                                                                     : std::nullopt;
    SyncedTask out = LocalSyncedTask(task, identity.value_or(TaskIdentity{}), category ? category->name : QString());
    out.lastModified = WholeSeconds(out.lastModified);
    return out;
}

bool SyncCommands::ReadToken(const QString& calendar, std::optional<QString>* token)
{
    // The sync tables are made first, so a database that never synced reads no token instead of
    // failing the query.
    return commands_.Guard([&] {
        EnsureSyncStateTables(db_);
        *token = SyncToken(db_, calendar);
    });
}

bool SyncCommands::ReadItem(const QString& calendar, const QString& uuid, std::optional<SyncItemState>* item)
{
    // Cleared first, so a failed read leaves no earlier value behind.
    item->reset();
    return commands_.Guard([&] { *item = SyncItemOf(db_, calendar, uuid); });
}

// Every dated task that has a uuid and is not marked local-only, in date and then order. Rows on
// the recurrent template date are left out by the Date <> ? filter.
QList<SyncLocalRow> ReadSyncRows(const TaskDatabase& db)
{
    QList<SyncLocalRow> rows;
    const QHash<qint64, TaskIdentity> identities = AllIdentities(db);
    const QSet<QString> localOnly = LocalOnlyUuids(db);
    // Category names are read once into a hash rather than looked up per row.
    QHash<int, QString> categories;
    for (const CategoryRecord& c : db.Categories())
        categories.insert(c.id, c.name);
    QSqlQuery& q = db.cachedQuery(QStringLiteral("SELECT " TIVOMAR_TASK_COLUMNS
                                                 ", Notes FROM Tivomars WHERE Date <> ? "
                                                 "ORDER BY Date, OrderID"));
    q.bindValue(0, RecurrentTemplateDate().toString(Qt::ISODate));
    db.exec(q, QStringLiteral("read the tasks from"));
    while (q.next()) {
        SyncLocalRow row;
        row.record = TaskDatabase::ReadTaskRow(q, true);
        const auto id = identities.constFind(row.record.key);
        // Uuids are compared lower-cased, the same form in which the local-only set is checked.
        if (id == identities.constEnd() || id->uuid.isEmpty() || localOnly.contains(id->uuid.toLower()))
            continue;
        row.identity = *id;
        row.categoryName = row.record.category > 0 ? categories.value(row.record.category) : QString();
        rows.append(std::move(row));
    }
    // Finishing releases the cached query's result set before the query is used again.
    q.finish();
    return rows;
}

bool SyncCommands::ReadLocalRows(QList<SyncLocalRow>* rows)
{
    // Cleared first, so a failed read returns no list at all rather than an old one.
    rows->clear();
    return commands_.Guard([&] {
        EnsureSyncStateTables(db_);  // a folder that never synced has none
        *rows = ReadSyncRows(db_);
    });
}

// The same conversion as localOf, but from a row read in bulk, with no further database lookups.
SyncLocalTask LocalTaskOf(const SyncLocalRow& row)
{
    SyncedTask task = LocalSyncedTask(row.record, row.identity, row.categoryName);
    task.lastModified = WholeSeconds(task.lastModified);
    return SyncLocalTask{row.record.key, task};
}

// Hashes every input LocalTaskOf uses from a row, so an equal digest means the local task reads
// the same as when an agreement was saved.
QByteArray LocalDigest(const SyncLocalRow& row)
{
    // Bump when what LocalTaskOf makes of the same row changes, so that no
    // agreement found by an older reading is trusted.
    constexpr char Version = 1;
    QCryptographicHash hash(QCryptographicHash::Blake2b_160);
    hash.addData(QByteArrayView(&Version, 1));
    const auto add = [&hash](QByteArrayView bytes) {
        // Each field is preceded by its length, so "ab" then "c" hashes differently from "a" then
        // "bc".
        const qint64 size = bytes.size();  // so that no two fields can run into each other
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
        hash.addData(bytes);
    };
    const auto addText = [&add](const std::optional<QString>& text) {
        if (!text) {
            add("n");  // Null notes read differently from empty ones
            return;
        }
        add("t");
        // The text's UTF-16 units enter as raw bytes, two per character.
        add(QByteArrayView(reinterpret_cast<const char*>(text->constData()), text->size() * qsizetype(sizeof(QChar))));
    };
    const TaskRecord& r = row.record;
    const TaskIdentity& id = row.identity;
    add(r.date.toString(Qt::ISODate).toLatin1());
    add(QByteArray::number(r.orderId));
    add(QByteArray::number(int(r.done)));
    add(QByteArray::number(r.priority));
    add(QByteArray::number(int(r.reminderUsed)));
    addText(r.reminderTime);
    addText(r.task);
    addText(r.notes);
    addText(row.categoryName);
    addText(id.uuid);
    // Times enter as milliseconds since the epoch, and a missing completion time enters as "-".
    add(QByteArray::number(id.modified.toMSecsSinceEpoch()));
    add(id.completed ? QByteArray::number(id.completed->toMSecsSinceEpoch()) : QByteArray("-"));
    return hash.result();
}

bool SyncCommands::SaveAgreements(const QString& calendar, const QList<SyncAgreement>& agreements)
{
    // An empty list or a read-only database counts as success without touching the database.
    if (agreements.isEmpty() || db_.readOnly())
        return true;
    return commands_.Guard([&] { SaveSyncAgreements(db_, calendar, agreements); });
}

bool SyncCommands::ReadLocalTask(const QString& uuid, std::optional<SyncLocalTask>* task)
{
    return commands_.Guard([&] {
        // Stays empty when either the uuid or the key lookup finds nothing.
        task->reset();
        if (const std::optional<qint64> key = KeyOfUuid(db_, uuid)) {
            if (const std::optional<TaskRecord> row = db_.TaskByKey(*key, true))
                *task = SyncLocalTask{row->key, localOf(*row)};
        }
    });
}

// Applies one server copy to the row holding its uuid, or adds a row when there is none. result
// records whether the task was added, whether any synced field changed, whether both sides had
// changed, and which texts the merge kept.
void SyncCommands::applyHere(const SyncedTask& remoteIn, std::optional<SyncedTask> base, SyncApplyMode mode,
                             const QDate& arrival, bool keepRemoved, SyncApplied& result)
{
    const QString uuid = remoteIn.uuid.toLower();
    SyncedTask remote = remoteIn;
    const std::optional<qint64> key = KeyOfUuid(db_, uuid);
    const std::optional<TaskRecord> row = key ? db_.TaskByKey(*key, true) : std::nullopt;
    if (!row) {
        // Removed here while the server copy is unchanged: nothing is re-added.
        if (keepRemoved)
            return;
        // The day is taken from remote, then base, then arrival. A task dated on the recurrent
        // template date goes to arrival, because sync reads skip that date.
        if (!remote.day.isValid())
            remote.day = base && base->day.isValid() ? base->day : arrival;
        if (remote.day == RecurrentTemplateDate())
            remote.day = arrival;
        // The task is appended after the day's last one and found again by day and position, so
        // that its key can be bound to the uuid and its notes set.
        const int position = ops_.NextOrderId(remote.day);
        ops_.AddTaskRecord(StoredFieldText(ListSubject(remote.subject)), remote.day, remote.priority,
                           CategoryId(db_, remote.category), remote.reminderUsed, StoredReminder(remote), position,
                           remote.done);
        if (const std::optional<TaskRecord> added = db_.FindTask(remote.day, position)) {
            ReviveIdentity(db_, added->key, uuid);
            if (!remote.notesText.isEmpty() || !remote.notesRtf.isEmpty())
                db_.SetNotesByKey(added->key, StoredNotes(remote));
        }
        result.added = true;
        return;
    }
    const SyncedTask local = localOf(*row);
    // Aligning first keeps cut subjects, missing days and sort order from counting as changes.
    AlignForMerge(local, base, remote);
    SyncedTask merged = local;
    switch (mode) {
    case SyncApplyMode::Merge: {
        const MergeOutcome m = MergeTasks(base, local, remote);
        merged = m.merged;
        // Texts the merge reports as kept are appended to the merged task; the QTextDocument is
        // only working space for AppendKeptTexts.
        if (!m.kept.isEmpty()) {
            QTextDocument scratch;
            AppendKeptTexts(merged, m.kept, scratch);
        }
        result.kept = m.kept;
        // Set only when both sides had changed since the base.
        result.merged = m.localChanged && m.remoteChanged;
        break;
    }
    case SyncApplyMode::ServerWins:
        merged = remote;
        merged.sortOrder = local.sortOrder;
        break;
    // The local task stands as it is, so nothing is written and changed stays false.
    case SyncApplyMode::LocalWins:
        break;
    }
    TaskRecord values = *row;
    values.task = StoredFieldText(ListSubject(merged.subject));
    values.done = merged.done;
    values.priority = merged.priority;
    // The stored id is kept while the name is unchanged; a changed name is looked up, and added
    // when unknown.
    values.category = merged.category == local.category ? row->category : CategoryId(db_, merged.category);
    values.reminderUsed = merged.reminderUsed && merged.reminderTime.isValid();
    // Without a reminder, the stored time is left as it was and only the used flag changes.
    values.reminderTime = values.reminderUsed ? StoredReminder(merged) : row->reminderTime;
    const bool fieldsDiffer = values.task != row->task || values.done != row->done
        || values.priority != row->priority || values.category != row->category
        || values.reminderUsed != row->reminderUsed || values.reminderTime != row->reminderTime;
    // The row is written only when a field really differs, so an unchanged task is not touched.
    if (fieldsDiffer)
        db_.UpdateTask(row->date, row->orderId, values);
    if (!SameField(merged, local, SyncedField::Notes))
        db_.SetNotesByKey(row->key, StoredNotes(merged));
    // The move to another day comes last, because the update above addresses the row by its old
    // day and order. A task is never moved onto the template date.
    if (merged.day.isValid() && merged.day != row->date && merged.day != RecurrentTemplateDate())
        ops_.MoveTasksToDate(row->date, merged.day, {row->orderId});
    for (const SyncedField field : AllSyncedFields)
        result.changed = result.changed || !SameField(merged, local, field);
}

CommandOutcome SyncCommands::ApplyRemote(const QString& calendar, const QString& href, const QString& etag,
                                         const QByteArray& data, const SyncedTask& remoteIn, SyncApplyMode mode,
                                         const QDate& arrival, SyncApplied* applied)
{
    // The command takes a copy of the lambda, so the result reaches the caller through a shared
    // pointer. The lambda resets it first, so it reports only its latest run.
    auto result = std::make_shared<SyncApplied>();
    const CommandOutcome outcome = commands_.Run(QString(), [=, this] {
        *result = SyncApplied();
        const QString uuid = remoteIn.uuid.toLower();
        const std::optional<SyncItemState> state = SyncItemOf(db_, calendar, uuid);
        // Removed here and unchanged there: the push removes it.
        const bool keepRemoved = state && state->etag == etag && !etag.isEmpty();
        applyHere(remoteIn, BaseOf(state), mode, arrival, keepRemoved, *result);
        // The item is saved even when nothing was applied, so the next comparison starts from this
        // server copy.
        SaveSyncItem(db_, calendar, SyncItemState{uuid, href, etag, data});
    });
    // Filled only on Done; any other outcome gives an empty SyncApplied.
    if (applied)
        *applied = outcome == CommandOutcome::Done ? *result : SyncApplied();
    return outcome;
}

CommandOutcome SyncCommands::ImportICalendar(const QByteArray& ics, const QDate& arrival, ImportCounts* counts)
{
    const VTodoFile file = ReadVTodoFile(ics);
    auto result = std::make_shared<ImportCounts>();
    result->otherComponents = file.otherComponents;
    // A problem with the file as a whole fails before anything is written.
    if (!file.problem.isEmpty()) {
        result->problems.append(file.problem);
        if (counts)
            *counts = *result;
        return CommandOutcome::Failed;
    }
    QList<SyncedTask> tasks;
    for (const VTodoRead& item : file.items) {
        // Malformed items are listed as problems, and parts that are not tasks are counted as
        // other components.
        if (item.kind == VTodoKind::Task)
            tasks.append(item.task);
        else if (item.kind == VTodoKind::Malformed)
            result->problems.append(item.problem);
        else
            ++result->otherComponents;
    }
    CommandOutcome outcome = CommandOutcome::Done;
    // With no tasks, nothing runs and the outcome stays Done. The command is named after the
    // count, for example "Import 3 Tasks".
    if (!tasks.isEmpty()) {
        const QString name = tasks.size() == 1 ? QStringLiteral("Import Task")
                                               : QStringLiteral("Import %1 Tasks").arg(tasks.size());
        outcome = commands_.Run(name, [=, this] {
            result->added = result->updated = result->unchanged = 0;
            for (const SyncedTask& task : tasks) {
                // The file's values win over a task of the same UID.
                SyncApplied applied;
                applyHere(task, std::nullopt, SyncApplyMode::ServerWins, arrival, false, applied);
                // Each task counts once: as added, otherwise as updated when any field changed,
                // otherwise as unchanged.
                ++(applied.added ? result->added : applied.changed ? result->updated : result->unchanged);
            }
        });
    }
    if (counts)
        *counts = *result;
    return outcome;
}

CommandOutcome SyncCommands::RemoveRemoved(const QString& calendar, const QString& uuid, bool* removed)
{
    auto went = std::make_shared<bool>(false);
    const CommandOutcome outcome = commands_.Run(QString(), [=, this] {
        *went = false;
        const std::optional<qint64> key = KeyOfUuid(db_, uuid);
        const std::optional<TaskRecord> row = key ? db_.TaskByKey(*key, true) : std::nullopt;
        // The server deleted the item. The local row goes only when there is no base or the row
        // still matches it, and the stored item is forgotten either way.
        if (row) {
            const std::optional<SyncedTask> base = BaseOf(SyncItemOf(db_, calendar, uuid));
            // An edit here outweighs a removal there: nothing is lost.
            if (!base || !DiffersFromBase(localOf(*row), *base)) {
                ops_.RemoveTasks(row->date, {row->orderId});
                *went = true;
            }
        }
        ForgetSyncItem(db_, calendar, uuid);
    });
    if (removed)
        *removed = outcome == CommandOutcome::Done && *went;
    return outcome;
}

CommandOutcome SyncCommands::RemoveTasksNotOnServer(const QString& calendar, int* count)
{
    auto n = std::make_shared<int>(0);
    // Removes each dated task whose uuid none of the calendar's stored items holds, tasks without
    // an identity included; local-only tasks stay.
    const CommandOutcome outcome = commands_.Run(QString(), [=, this] {
        *n = 0;
        QSet<QString> held;
        for (const SyncItemState& item : SyncItems(db_, calendar))
            held.insert(item.uuid.toLower());
        QSqlQuery& q = db_.cachedQuery(QStringLiteral("SELECT " TIVOMAR_TASK_COLUMNS
                                                      " FROM Tivomars WHERE Date <> ?"));
        q.bindValue(0, RecurrentTemplateDate().toString(Qt::ISODate));
        db_.exec(q, QStringLiteral("read the tasks from"));
        // Rows are collected and the query finished before anything is removed.
        QList<TaskRecord> rows;
        while (q.next())
            rows.append(TaskDatabase::ReadTaskRow(q, false));
        q.finish();
        const QSet<QString> localOnly = LocalOnlyUuids(db_);
        const QHash<qint64, TaskIdentity> identities = AllIdentities(db_);
        // Removals are grouped per day, in date order, so that each day's RemoveTasks gets all of
        // its order ids at once.
        std::map<QDate, QList<int>> byDay;
        for (const TaskRecord& row : rows) {
            const auto id = identities.constFind(row.key);
            const bool known = id != identities.constEnd();
            if (known && localOnly.contains(id->uuid.toLower()))
                continue;  // never the server's to keep
            if (!known || !held.contains(id->uuid.toLower())) {
                byDay[row.date].append(row.orderId);
                ++*n;
            }
        }
        for (const auto& [day, ids] : byDay)
            ops_.RemoveTasks(day, ids);
    });
    if (count)
        *count = outcome == CommandOutcome::Done ? *n : 0;
    return outcome;
}

CommandOutcome SyncCommands::SplitOccurrence(const QString& uuid, const QDate& next, bool* split)
{
    auto did = std::make_shared<bool>(false);
    // A done task with a valid next day is split: a done copy stays on the old day, and the record
    // itself is reopened and moved to next.
    const CommandOutcome outcome = commands_.Run(QString(), [=, this] {
        *did = false;
        const std::optional<qint64> key = KeyOfUuid(db_, uuid);
        const std::optional<TaskRecord> row = key ? db_.TaskByKey(*key, true) : std::nullopt;
        // Nothing happens unless the row exists and is done, and next is a valid day other than
        // its own and other than the template date.
        if (!row || !row->done || !next.isValid() || next == row->date || next == RecurrentTemplateDate())
            return;
        const int copyAt = ops_.NextOrderId(row->date);
        ops_.AddTaskRecord(row->task, row->date, row->priority, row->category, row->reminderUsed, row->reminderTime,
                           copyAt, true);
        const std::optional<TaskRecord> copy = db_.FindTask(row->date, copyAt);
        if (!copy)
            return;
        // Null or empty notes are not copied.
        if (row->notes && !row->notes->isEmpty())
            db_.SetNotesByKey(copy->key, *row->notes);
        // The copy is marked local-only when it has an identity, so sync neither sends it nor
        // removes it as missing from the server.
        if (const std::optional<TaskIdentity> id = IdentityOf(db_, copy->key))
            MarkLocalOnly(db_, id->uuid);
        TaskRecord open = *row;
        open.done = false;
        db_.UpdateTask(row->date, row->orderId, open);
        ops_.MoveTasksToDate(row->date, next, {row->orderId});
        // The record takes the occurrence's place in the day's order.
        ops_.MoveTaskTo(row->date, copyAt - 1, row->orderId);
        *did = true;
    });
    if (split)
        *split = outcome == CommandOutcome::Done && *did;
    return outcome;
}

// SaveItem, ForgetItem and SaveToken each wrap a single store call in an unnamed command.
CommandOutcome SyncCommands::SaveItem(const QString& calendar, const SyncItemState& item)
{
    return commands_.Run(QString(), [=, this] { SaveSyncItem(db_, calendar, item); });
}

CommandOutcome SyncCommands::ForgetItem(const QString& calendar, const QString& uuid)
{
    return commands_.Run(QString(), [=, this] { ForgetSyncItem(db_, calendar, uuid); });
}

CommandOutcome SyncCommands::SaveToken(const QString& calendar, const QString& token)
{
    return commands_.Run(QString(), [=, this] { SetSyncToken(db_, calendar, token); });
}

std::optional<QString> SyncCommands::Snapshot(const QString& purpose, const QDateTime& now, QString* error)
{
    std::optional<QString> file;
    // When the snapshot fails and no error text was set, a generic one is supplied. The file is
    // returned only when a snapshot was written.
    if (!commands_.Guard([&] { file = Backups(db_.path()).WriteSnapshot(db_, purpose, now, error); }) && error
        && error->isEmpty())
        *error = QStringLiteral("the task database could not be read");
    return file;
}

}  // namespace tivomar
