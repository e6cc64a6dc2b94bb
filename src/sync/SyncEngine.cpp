/*
 * Runs one two-way sync between the task store and a CalDAV calendar. Run() reads the stored sync
 * token, asks about and snapshots a first sync, then calls pull() to bring server changes in
 * (asking before mass removals) and push() to send local changes and removals; the new token is
 * saved only when both succeeded. Network calls run on the caller's thread through one
 * CalDavClient, store commands go through onStore(), and bulk reads use a separate reader
 * connection. A failing step records an error and ends the run, while problems with single items
 * are listed and skipped.
 */
#include "sync/SyncEngine.h"

#include <QHash>
#include <QScopeGuard>
#include <QSqlQuery>

#include <csignal>
#include <mutex>

#include "commands/SyncCommands.h"
#include "store/TaskDatabase.h"
#include "sync/SyncPlan.h"
#include "sync/ThreadCall.h"
#include "sync/VTodoMapping.h"

namespace tivomar {

namespace {

// Shared by every engine in the process. It guards client_ between Run(), which sets and clears
// it, and Abort(), which may come from another thread.
std::mutex clientMutex;

// Fewer removals than this are never asked about.
constexpr int SmallestMassRemoval = 3;

// Example: "/cal/a.ics" and "forbidden" give "/cal/a.ics: forbidden"; an empty href gives the text
// alone.
QString Problem(const QString& href, const QString& text)
{
    return href.isEmpty() ? text : QStringLiteral("%1: %2").arg(href, text);
}

}  // namespace

QStringList SyncResult::Lines() const
{
    QStringList lines;
    if (firstSync)
        lines << QStringLiteral("First sync with this calendar.");
    if (fullResync)
        lines << QStringLiteral("The server no longer knew the last sync: every item was compared.");
    for (const QString& file : snapshots)
        lines << QStringLiteral("A copy of the task database was kept as \"%1\".").arg(file);
    // Counts are shown for a stopped run too, as long as it changed something before stopping.
    const bool anything = added || changed || removed || pushed || removedThere || merged;
    if (ok || anything)
        lines << QStringLiteral("Here: %1 added, %2 changed, %3 removed. Server: %4 written, %5 removed. "
                            "%6 changed on both sides.")
                 .arg(added)
                 .arg(changed)
                 .arg(removed)
                 .arg(pushed)
                 .arg(removedThere)
                 .arg(merged);
    if (occurrencesDone)
        lines << QStringLiteral("%1 repeating task(s) done for one occurrence and moved on to the next.")
                     .arg(occurrencesDone);
    if (keptTexts)
        lines << QStringLiteral("%1 replaced text(s) kept in the tasks' notes.").arg(keptTexts);
    for (const SyncSkipped& s : skipped)
        lines << QStringLiteral("Skipped %1: %2").arg(s.href, s.reason);
    for (const QString& p : problems)
        lines << QStringLiteral("Not synced: %1").arg(p);
    if (!ok)
        lines << QStringLiteral("The sync stopped: %1").arg(error);
    return lines;
}

QString SyncEngine::CalendarKey(const QUrl& calendar)
{
    QString key = calendar.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
                      .toString(QUrl::FullyEncoded);
    if (!key.endsWith(u'/'))
        key += u'/';
    return key;
}

SyncEngine::SyncEngine(SyncCommands& store, QObject* storeContext, SyncQuestions& questions)
    : store_(store), context_(storeContext), questions_(questions)
{
}

bool SyncEngine::onStore(const std::function<void()>& work)
{
    // Every call into store_ in this file passes through here. Callers read an outcome they
    // captured and set to Failed beforehand, so work that did not run counts as a failure in
    // written().
    return CallOnThread(context_.data(), work, aborted_);
}

void SyncEngine::Abort()
{
    // Set before the client is aborted, so that code seeing the aborted request also sees
    // aborted_. The mutex keeps Run() from clearing client_ and destroying the client while
    // Abort() is using it.
    aborted_ = true;
    std::lock_guard<std::mutex> lock(clientMutex);
    if (CalDavClient* c = client_.load())
        c->Abort();
}

// The state of one run.
struct SyncEngine::Run_ {
    SyncEngine& e;
    CalDavClient& client;
    QUrl calendar;
    QString key;
    QDateTime now;
    SyncResult r;
    // When positive, read from the environment: the process kills itself once that many requests
    // have been counted, so a run can be cut off at any request.
    int killAfter = 0;
    bool stopped = false;
    // Opened on first use and reused for every later read in the run.
    std::unique_ptr<TaskDatabase> reader = nullptr;

    // Reads on a connection of the sync's own, in one snapshot, so that
    // the window's thread never waits for them. False (and the run
    // stopped) when the file cannot be read.
    bool readHere(const std::function<void(const TaskDatabase&)>& work)
    {
        // BEGIN makes every read inside work see one snapshot. The scope guard commits even when
        // work throws, before the catch turns the error into a stopped run.
        try {
            if (!reader) {
                auto opened = std::make_unique<TaskDatabase>(e.store_.database().path());
                opened->OpenReader();
                reader = std::move(opened);
            }
            QSqlQuery snapshot(reader->connection());
            if (!snapshot.exec(QStringLiteral("BEGIN")))
                throw DatabaseError(snapshot.lastError().text().toStdString());
            const auto end = qScopeGuard([&] { snapshot.exec(QStringLiteral("COMMIT")); });
            work(*reader);
            return true;
        } catch (const DatabaseError& error) {
            // fail() records the reason and stops the run. It returns false, so the whole helper
            // can end with return fail(...).
            return fail(QStringLiteral("the task database could not be read: %1").arg(QString::fromUtf8(error.what())));
        }
    }

    void counted()
    {
        ++r.requests;
        if (killAfter > 0 && r.requests >= killAfter)
            std::raise(SIGKILL);
    }

    bool fail(const QString& why)
    {
        r.error = why;
        stopped = true;
        return false;
    }

    // A command's outcome; false (and the run stopped) unless it was written.
    bool written(CommandOutcome outcome)
    {
        if (outcome == CommandOutcome::Done)
            return true;
        if (e.aborted_)
            return fail(QStringLiteral("the sync was stopped"));
        // An outcome other than Done while aborted is reported as a stop, not as a store failure.
        return fail(outcome == CommandOutcome::Waiting
                        ? QStringLiteral("the task database is in use by another program; the rest waits for the next sync")
                        : QStringLiteral("a change could not be written to the task database"));
    }

    // A network error that makes every further request pointless.
    bool fatal(const DavError& error) const
    {
        // Status 0 (no answer), 401 and 403 (credentials) and any 5xx stop the run. Other statuses
        // concern only the one item.
        return error.status == 0 || error.status == 401 || error.status == 403 || error.status >= 500;
    }

    // The whole calendar with a fresh token (empty when the server has none).
    bool listAll(QList<DavItemRef>* listing, QString* token)
    {
        // Pages through sync-collection from an empty token while the answer is truncated. An
        // error or a refused token drops back to a plain listing with an empty token, which makes
        // the next run list everything again without counting as a first sync.
        listing->clear();
        QString next;
        for (;;) {
            const DavResult<SyncCollectionChanges> s = client.SyncCollection(calendar, next);
            counted();
            if (!s.ok() || s.value.tokenRefused)
                break;
            *listing << s.value.changed;
            next = s.value.token;
            if (!s.value.truncated) {
                *token = next;
                return true;
            }
        }
        listing->clear();
        const DavResult<QList<DavItemRef>> l = client.ListItems(calendar);
        counted();
        if (!l.ok())
            return fail(l.error.message);
        *listing = l.value;
        token->clear();
        return true;
    }

    std::optional<DavItem> fetchOne(const QString& href, bool* gone)
    {
        *gone = false;
        // The item is fetched alone by href. An answer without items means the server no longer
        // has it, and *gone reports that.
        const DavResult<FetchedItems> f = client.FetchItems(calendar, {href});
        counted();
        if (!f.ok()) {
            if (fatal(f.error))
                fail(f.error.message);
            else
                r.problems << Problem(href, f.error.message);
            return std::nullopt;
        }
        if (f.value.items.isEmpty()) {
            *gone = true;
            return std::nullopt;
        }
        return f.value.items.first();
    }

    // Brings one fetched item in; false only when the run must stop.
    bool apply(const DavItem& item, SyncApplyMode mode)
    {
        // Items that are not tasks are listed as skipped and the run goes on. Only a store write
        // that did not succeed stops it.
        const VTodoRead read = ReadVTodo(item.data);
        if (read.kind != VTodoKind::Task) {
            r.skipped << SyncSkipped{item.href, read.kind == VTodoKind::NotATask
                                                    ? QStringLiteral("not a to-do (an event or a journal entry)")
                                                    : read.problem};
            return true;
        }
        SyncApplied applied;
        CommandOutcome outcome = CommandOutcome::Failed;
        e.onStore([&] {
            outcome = e.store_.ApplyRemote(key, item.href, item.etag, item.data, read.task, mode, now.date(),
                                           &applied);
        });
        if (!written(outcome))
            return false;
        r.added += applied.added;
        r.changed += applied.changed;
        r.merged += applied.merged;
        r.keptTexts += int(applied.kept.size());
        return true;
    }

    bool pull(const std::optional<QString>& token, FirstSyncChoice choice, QString* newToken,
              QList<DavItemRef>* serverOnly)
    {
        // Links already known for this calendar, read before anything is changed, are the base
        // both plans compare against.
        QList<SyncItemState> known;
        if (!readHere([&](const TaskDatabase& db) { known = SyncItems(db, key, false); }))
            return false;
        PullPlan plan;
        bool listed = false;
        // An incremental pass is tried only with a non-empty token. A network error here stops the
        // run, while a refused token falls through to a full listing and marks fullResync.
        if (token && !token->isEmpty()) {
            SyncCollectionChanges all;
            QString next = *token;
            for (;;) {
                const DavResult<SyncCollectionChanges> s = client.SyncCollection(calendar, next);
                counted();
                if (!s.ok())
                    return fail(s.error.message);
                if (s.value.tokenRefused) {
                    r.fullResync = true;
                    break;
                }
                all.changed << s.value.changed;
                all.removed << s.value.removed;
                next = s.value.token;
                if (!s.value.truncated) {
                    all.token = next;
                    plan = PlanFromChanges(known, all);
                    *newToken = next;
                    listed = true;
                    break;
                }
            }
        }
        QList<DavItemRef> listing;
        if (!listed) {
            if (!listAll(&listing, newToken))
                return false;
            plan = PlanFromListing(known, listing);
        }

        // Removals first asked about, before anything here changes.
        if (!plan.removedUuids.isEmpty()) {
            // Counts only removed uuids whose task still exists here, so links to tasks already
            // gone do not trigger the question.
            int present = 0;
            for (const QString& uuid : plan.removedUuids) {
                std::optional<SyncLocalTask> t;
                e.onStore([&] { e.store_.ReadLocalTask(uuid, &t); });
                present += t ? 1 : 0;
            }
            RemovalAnswer answer = RemovalAnswer::Remove;
            // One or two removals are daily use from another device, even
            // when they leave the calendar empty.
            if (present >= SmallestMassRemoval
                && (plan.serverLooksEmpty || RemovalNeedsConsent(present, int(known.size())))) {
                QString error;
                std::optional<QString> snapshot;
                // A copy is kept before asking, so its name can be shown with the question and is
                // listed even when the answer is Stop.
                e.onStore([&] { snapshot = e.store_.Snapshot(QStringLiteral("sync-removals"), now, &error); });
                if (!snapshot)
                    return fail(QStringLiteral("no copy of the task database could be kept before removing %1 "
                                               "tasks: %2")
                                    .arg(present)
                                    .arg(error));
                r.snapshots << *snapshot;
                answer = e.questions_.removals(present, int(known.size()), plan.serverLooksEmpty, *snapshot);
            }
            if (answer == RemovalAnswer::Stop)
                return fail(QStringLiteral("the server no longer has %1 of the %2 synced tasks; nothing was "
                                           "removed here")
                                .arg(present)
                                .arg(known.size()));
            for (const QString& uuid : plan.removedUuids) {
                bool went = false;
                CommandOutcome outcome = CommandOutcome::Failed;
                e.onStore([&] {
                    // Any answer other than Remove keeps the task here and only drops its link, so
                    // the next push may send it again as a new item.
                    outcome = answer == RemovalAnswer::Remove ? e.store_.RemoveRemoved(key, uuid, &went)
                                                              : e.store_.ForgetItem(key, uuid);
                });
                if (!written(outcome))
                    return false;
                r.removed += went;
            }
        }

        if (plan.fetch.isEmpty())
            return true;
        const DavResult<FetchedItems> f = client.FetchItems(calendar, plan.fetch);
        counted();
        if (!f.ok())
            return fail(f.error.message);
        QHash<QString, QString> etags;
        // listing is filled only by a full listing. On the incremental path it is empty, and
        // fetched items without an ETag keep an empty one.
        for (const DavItemRef& ref : listing)
            etags.insert(ref.href, ref.etag);
        // FirstSyncChoice::Merge, used for every run after the first, applies changes by merging.
        const SyncApplyMode mode = choice == FirstSyncChoice::KeepServer ? SyncApplyMode::ServerWins
            : choice == FirstSyncChoice::KeepLocal                       ? SyncApplyMode::LocalWins
                                                                         : SyncApplyMode::Merge;
        for (DavItem item : f.value.items) {
            if (item.etag.isEmpty())
                item.etag = etags.value(item.href);
            // On a first sync that keeps local tasks, a server task whose UID has no task here is
            // not brought in. It is collected into serverOnly, which push() deletes on the server.
            // Items that are not tasks still go to apply() and are skipped there.
            if (choice == FirstSyncChoice::KeepLocal) {
                // Items this computer does not have leave the server.
                const VTodoRead read = ReadVTodo(item.data);
                if (read.kind == VTodoKind::Task) {
                    std::optional<SyncLocalTask> t;
                    e.onStore([&] { e.store_.ReadLocalTask(read.task.uuid, &t); });
                    if (!t) {
                        serverOnly->append(DavItemRef{item.href, item.etag});
                        continue;
                    }
                }
            }
            if (!apply(item, mode))
                return false;
        }
        return true;
    }

    // A tick on an occurrence of a repeating item completes that occurrence
    // only: the item moves on to its next one, and a done copy stays here
    // on the day, never sent. A task already on the next occurrence's day
    // (a split whose write did not reach the server) is sent the same way,
    // so the rule's count shrinks once. False only when the run must stop.
    bool moveOn(const SyncLocalTask& local, SyncedTask& task, QByteArray& existing)
    {
        // Example: a daily series ticked on its 3 May occurrence. The store splits off a done copy
        // for 3 May, and the task is sent undone on 4 May with next->ics as its base. If
        // SplitOccurrence made no split, the task is sent as it is.
        const std::optional<NextOccurrence> next = AdvanceRepeatingItem(existing, now.toUTC());
        if (!next)
            return true;  // no later occurrence: the series is done as a whole
        if (task.done) {
            bool split = false;
            CommandOutcome outcome = CommandOutcome::Failed;
            e.onStore([&] { outcome = e.store_.SplitOccurrence(local.task.uuid, next->day, &split); });
            if (!written(outcome))
                return false;
            if (!split)
                return true;
            task.done = false;
            task.completed = QDateTime();
            task.day = next->day;
            ++r.occurrencesDone;
        }
        // Also holds for an undone task that already sits on the next occurrence's day.
        if (!task.done && task.day == next->day)
            existing = next->ics;
        return true;
    }

    // Sends one task; after a 412 the server's item is merged and sent once
    // more. agreed, when given, is told that the task needed no sending.
    bool pushTask(const SyncLocalTask& local, std::optional<SyncItemState> state, int tries = 2,
                  bool* agreed = nullptr)
    {
        SyncedTask task = local.task;
        QByteArray existing;
        QString href;
        QString etag;
        if (state) {
            const VTodoRead base = ReadVTodo(state->base);
            if (base.kind == VTodoKind::Task) {
                // A task equal to its base is not sent. The caller records an agreement so the row
                // is skipped next time.
                if (!DiffersFromBase(task, base.task)) {
                    if (agreed)
                        *agreed = true;
                    return true;
                }
                task.uuid = base.task.uuid;  // the server's spelling of the UID
                if (ListSubject(base.task.subject) == task.subject)
                    task.subject = base.task.subject;  // not cut there
                existing = state->base;
                // Only a repeating item that is not done on the server can move on to its next
                // occurrence.
                if (base.task.recurring && !base.task.done && !moveOn(local, task, existing))
                    return false;
            }
            href = state->href;
            etag = state->etag;
        } else {
            // A new item gets an href in the calendar built from its UID, and it is sent without
            // an ETag.
            href = CalDavClient::NewItemHref(calendar, task.uuid);
        }
        const VTodoWrite w = WriteVTodo(task, existing, now.toUTC());
        if (!w.ok()) {
            r.problems << Problem(href, w.problem);
            return true;
        }
        // A known item without a readable base is written whole over its ETag.
        const DavResult<QString> put = client.PutItem(href, w.ics, existing.isEmpty() && !state ? QString() : etag);
        counted();
        if (put.ok()) {
            CommandOutcome outcome = CommandOutcome::Failed;
            e.onStore([&] {
                // The returned ETag and the text just sent become the new base, stored under the
                // lower-cased UID that push() also looks up by.
                outcome = e.store_.SaveItem(key, SyncItemState{local.task.uuid.toLower(), href, put.value, w.ics});
            });
            if (!written(outcome))
                return false;
            ++r.pushed;
            return true;
        }
        // With tries = 2 only one retry happens. A second 412 is listed as a problem for this
        // item.
        if (!put.error.preconditionFailed() || tries <= 1) {
            if (fatal(put.error))
                return fail(put.error.message);
            r.problems << Problem(href, put.error.message);
            return true;
        }
        // Someone was first: merge with what the server has now.
        bool gone = false;
        const std::optional<DavItem> item = fetchOne(href, &gone);
        // fetchOne has already recorded a problem or stopped the run. A fetch that failed and did
        // not stop the run ends this task quietly.
        if (stopped)
            return false;
        if (gone) {
            // Removed there while changed here: the change wins, as a new item.
            CommandOutcome outcome = CommandOutcome::Failed;
            // With the link forgotten, the re-read below finds no item state, so the task is sent
            // again under a new href.
            e.onStore([&] { outcome = e.store_.ForgetItem(key, local.task.uuid.toLower()); });
            if (!written(outcome))
                return false;
        } else if (item) {
            if (!apply(*item, SyncApplyMode::Merge))
                return false;
        } else {
            return true;
        }
        std::optional<SyncLocalTask> again;
        std::optional<SyncItemState> againState;
        e.onStore([&] {
            e.store_.ReadLocalTask(local.task.uuid, &again);
            e.store_.ReadItem(key, local.task.uuid.toLower(), &againState);
        });
        if (!again)
            return true;
        // agreed is not passed on, so a task found equal after the merge only gets an agreement on
        // a later run.
        return pushTask(*again, againState, tries - 1);
    }

    bool pushRemoval(const SyncItemState& state)
    {
        const DavResult<bool> del = client.DeleteItem(state.href, state.etag);
        counted();
        if (del.ok()) {
            CommandOutcome outcome = CommandOutcome::Failed;
            e.onStore([&] { outcome = e.store_.ForgetItem(key, state.uuid); });
            if (!written(outcome))
                return false;
            // del.value adds 1 only when the server reported a removal.
            r.removedThere += del.value;
            return true;
        }
        if (!del.error.preconditionFailed()) {
            if (fatal(del.error))
                return fail(del.error.message);
            r.problems << Problem(state.href, del.error.message);
            return true;
        }
        // Changed there while removed here: the change wins and comes back.
        bool gone = false;
        const std::optional<DavItem> item = fetchOne(state.href, &gone);
        if (stopped)
            return false;
        // Merging brings the server's version back here. The stored link is left as it is.
        if (item)
            return apply(*item, SyncApplyMode::Merge);
        return true;
    }

    void saveAgreements(const QList<SyncAgreement>& agreements)
    {
        // In slices: the window's thread writes them, and a first sync
        // leaves thousands.
        constexpr qsizetype Slice = 500;
        // Stops between slices once the run is aborted. Agreements not yet saved are simply
        // compared again next time.
        for (qsizetype i = 0; i < agreements.size() && !e.aborted_; i += Slice) {
            const QList<SyncAgreement> slice = agreements.mid(i, Slice);
            e.onStore([&] { e.store_.SaveAgreements(key, slice); });
        }
    }

    bool push(const QList<DavItemRef>& serverOnly)
    {
        QList<SyncItemState> known;
        QList<SyncLocalRow> rows;
        if (!readHere([&](const TaskDatabase& db) {
                known = SyncItems(db, key, false);
                rows = ReadSyncRows(db);
            }))
            return false;
        QHash<QString, SyncItemState> byUuid;
        for (const SyncItemState& s : known)
            byUuid.insert(s.uuid.toLower(), s);
        known.clear();
        // A row as it was when last found equal to its base needs nothing;
        // the others are turned into what the server holds, off the
        // window's thread, and compared with their bases, read a slice at
        // a time.
        struct Pending {
            // Points into rows, which stays untouched until pending is cleared below.
            const SyncLocalRow* row;
            QByteArray digest;
            bool known;
        };
        QList<Pending> pending;
        for (const SyncLocalRow& row : std::as_const(rows)) {
            const auto it = byUuid.find(row.identity.uuid.toLower());
            if (it == byUuid.end()) {
                pending.append({&row, QByteArray(), false});
                continue;
            }
            QByteArray digest = LocalDigest(row);
            const bool inStep = it->agreed == digest;
            // Each matched link is removed, so what remains in byUuid afterwards are links whose
            // local task is gone, and these become server removals.
            byUuid.erase(it);
            if (!inStep)
                pending.append({&row, std::move(digest), true});
        }
        constexpr qsizetype Slice = 500;
        for (qsizetype from = 0; from < pending.size(); from += Slice) {
            const qsizetype to = std::min(pending.size(), from + Slice);
            QStringList uuids;
            for (qsizetype i = from; i < to; ++i) {
                if (pending[i].known)
                    uuids << pending[i].row->identity.uuid.toLower();
            }
            QHash<QString, SyncItemState> states;
            // Item states are read again per slice, since earlier slices may have changed them
            // through merges.
            if (!uuids.isEmpty() && !readHere([&](const TaskDatabase& db) {
                    for (const QString& uuid : std::as_const(uuids)) {
                        if (std::optional<SyncItemState> item = SyncItemOf(db, key, uuid))
                            states.insert(uuid, std::move(*item));
                    }
                }))
                return false;
            QList<SyncAgreement> agreements;
            for (qsizetype i = from; i < to; ++i) {
                const Pending& p = pending[i];
                std::optional<SyncItemState> state;
                if (p.known) {
                    const auto it = states.constFind(p.row->identity.uuid.toLower());
                    if (it == states.constEnd())
                        continue;  // not readable now: the next sync sends it
                    state = *it;
                }
                bool agreed = false;
                if (!pushTask(LocalTaskOf(*p.row), state, 2, &agreed)) {
                    // Agreements from this slice are saved before stopping, so the work already
                    // checked is not repeated.
                    saveAgreements(agreements);
                    return false;
                }
                if (agreed)
                    agreements.append(SyncAgreement{state->uuid, state->etag, state->base, p.digest});
            }
            saveAgreements(agreements);
        }
        pending.clear();
        rows.clear();
        for (const SyncItemState& state : std::as_const(byUuid)) {
            if (!pushRemoval(state))
                return false;
        }
        // Only filled on a first sync that keeps local tasks. Failures here other than fatal ones
        // are listed, and the loop goes on.
        for (const DavItemRef& ref : serverOnly) {
            const DavResult<bool> del = client.DeleteItem(ref.href, ref.etag);
            counted();
            if (!del.ok()) {
                if (fatal(del.error))
                    return fail(del.error.message);
                r.problems << Problem(ref.href, del.error.message);
            } else {
                r.removedThere += del.value;
            }
        }
        return true;
    }
};

SyncResult SyncEngine::Run(const CalDavAccount& account, const QDateTime& now)
{
    // The client lives on this stack frame. The release guard is declared after it, so client_ is
    // cleared under the mutex before the client is destroyed.
    CalDavClient client(account);
    {
        std::lock_guard<std::mutex> lock(clientMutex);
        client_ = &client;
    }
    const auto release = qScopeGuard([this] {
        std::lock_guard<std::mutex> lock(clientMutex);
        client_ = nullptr;
    });
    Run_ run{*this, client, account.url, CalendarKey(account.url), now, SyncResult()};
    // 0 when the variable is unset or not a number, which turns the kill off.
    run.killAfter = qEnvironmentVariableIntValue(KillAfterRequestsVariable);

    std::optional<QString> token;
    bool read = false;
    // A failed read stops the run. A missing token, as opposed to an empty one, marks the first
    // sync with this calendar.
    onStore([&] { read = store_.ReadToken(run.key, &token); });
    if (!read) {
        run.r.error = QStringLiteral("the sync state could not be read from the task database");
        return run.r;
    }
    FirstSyncChoice choice = FirstSyncChoice::Merge;
    if (!token) {
        run.r.firstSync = true;
        choice = questions_.firstSync(account.url);
        if (choice == FirstSyncChoice::None) {
            run.r.error = QStringLiteral("the first sync of this program folder with \"%1\" needs a choice: merge "
                                         "both lists, keep this computer's tasks, or keep the server's tasks")
                              .arg(account.url.toDisplayString(QUrl::RemoveUserInfo));
            return run.r;
        }
        QString error;
        std::optional<QString> snapshot;
        // Nothing is pulled before this copy exists.
        onStore([&] { snapshot = store_.Snapshot(QStringLiteral("sync-first"), now, &error); });
        if (!snapshot) {
            run.r.error = QStringLiteral("no copy of the task database could be kept before the first sync: %1")
                              .arg(error);
            return run.r;
        }
        run.r.snapshots << *snapshot;
    }

    QString newToken;
    QList<DavItemRef> serverOnly;
    if (!run.pull(token, choice, &newToken, &serverOnly))
        return run.r;
    // Runs after pull() has linked every server item, so only tasks with no link to this calendar
    // are removed here.
    if (choice == FirstSyncChoice::KeepServer) {
        int count = 0;
        CommandOutcome outcome = CommandOutcome::Failed;
        onStore([&] { outcome = store_.RemoveTasksNotOnServer(run.key, &count); });
        if (!run.written(outcome))
            return run.r;
        run.r.removed += count;
    }
    if (!run.push(serverOnly))
        return run.r;
    // The token from before our own writes: what others wrote meanwhile is
    // asked for next time; our own items come back with known ETags.
    CommandOutcome outcome = CommandOutcome::Failed;
    onStore([&] { outcome = store_.SaveToken(run.key, newToken); });
    if (!run.written(outcome))
        return run.r;
    // ok is set only here, after pull, push and the token save all succeeded.
    run.r.ok = true;
    return run.r;
}

}  // namespace tivomar
