#pragma once

#include "sync/TaskMerge.h"

class QTextDocument;

namespace tivomar {

// Appends each kept text to task's notes as a paragraph of its own, so a
// losing change stays where the user reads it. Notes in RTF stay RTF with
// their formatting; plain notes stay plain. scratch is any document that
// may be cleared.
void AppendKeptTexts(SyncedTask& task, const QList<KeptText>& kept, QTextDocument& scratch);

}  // namespace tivomar
