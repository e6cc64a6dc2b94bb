#pragma once

#include <QString>

namespace tivomar {

// A template's Task text is its recurrence code (up to and including the
// first "]") followed by the subject.
QString RecurrenceCode(const QString& task);
QString RecurrentSubject(const QString& task);

// The label of the template list's "Recurrence" column, by the first
// character of the code read as a number.
QString RecurrenceLabel(const QString& text);

}  // namespace tivomar
