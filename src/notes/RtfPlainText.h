#pragma once

#include <QString>

namespace tivomar {

// The plain text of a task's stored notes, read straight from the RTF: the
// text NotesPlainText gives through a document, at a fraction of the cost.
QString NotesText(const QString& stored);

} // namespace tivomar
