#pragma once

#include <QString>

class QComboBox;
class QLineEdit;
class QWidget;

namespace tivomar {

class Application;

// The name of a priority slider position; empty outside 1..5.
QString PriorityCaption(int position);

// A subject box: pasted line breaks are removed at once (two lines become
// one) and the whole text is selected when the box gets the focus.
void MakeSubjectBox(QLineEdit* box, int maxLength);

// Text as a paste puts it into a subject box: without line breaks and cut
// to maxLength.
QString OneLineSubject(const QString& text, int maxLength);

// The "..." next to a category list: the category manager, then the list
// refilled with the selection restored by position.
void EditCategoriesFor(Application& app, QComboBox* combo, QWidget* owner);

}  // namespace tivomar
