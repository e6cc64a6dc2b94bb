#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdio>

#include "commands/TaskCommands.h"
#include "desktop/QuickAddParser.h"

namespace tivomar {

class TaskCommands;
class TaskDatabase;

// Appends the entry's task at the end of its day as the command "Quick Add";
// key, when given and done, is the new row's key.
CommandOutcome AddQuickTask(TaskCommands& commands, const QuickAddEntry& entry, qint64* key = nullptr);

// A line handed from "tivomar --add" to the running instance: a file of its
// own in the program folder, written whole or not at all, read at the next
// tick. It keeps the moment it was typed, so "tomorrow" means the same day
// however long it waits.
struct QuickAddRequest {
    QString path;
    QString text;
    QDateTime typedAt;
};
bool HandOverQuickAdd(const QString& programFolder, const QString& text, const QDateTime& typedAt,
                      QString* error = nullptr);
// The waiting requests, oldest first. A file that cannot be read is left
// where it is and named in unreadable.
QList<QuickAddRequest> PendingQuickAdds(const QString& programFolder, QStringList* unreadable = nullptr);

// Adds every waiting request, each as one undo step, and removes its file.
// An unreadable file is told on standard error once (reported remembers
// it) and left alone. Returns the number of tasks added.
int AddPendingQuickAdds(const QString& programFolder, TaskDatabase& db, TaskCommands& commands,
                        QSet<QString>& reported);

// "tivomar --add TEXT": hands the text to the running instance, or adds it
// to the database itself when none runs. 0 on success, 2 when the text
// holds no subject, 1 when the data could not be reached.
int RunQuickAddCommand(const QString& programFolder, const QString& text, std::FILE* out, std::FILE* err);

}  // namespace tivomar
