#pragma once

#include <functional>

#include <QString>

class QCheckBox;
class QComboBox;
class QDialog;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTime;
class QTimeEdit;
class QWidget;

namespace tivomar {

class TaskDatabase;

// The categories in alphabetical order (as the user's language sorts),
// the first one chosen; each item's data is the category's ID.
void FillCategoryCombo(QComboBox* combo, const TaskDatabase& db);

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
void EditCategoriesFor(const TaskDatabase& db, QComboBox* combo, const std::function<void()>& openManager);

// The controls both task dialogs share, in rows 0..3 of `grid`: the
// subject, the category with "...", the priority with its name and the
// reminder. The category list is filled; the time picker is untouched.
struct TaskFieldControls {
    QLabel* lblInfo = nullptr;
    QLineEdit* txtSubject = nullptr;
    QLabel* lblCategory = nullptr;
    QComboBox* cmbCategory = nullptr;
    QPushButton* cmdCategories = nullptr;
    QLabel* lblPriority = nullptr;
    QSlider* sldPriority = nullptr;
    QLabel* lblCurPriority = nullptr;
    QLabel* lblReminder = nullptr;
    QCheckBox* chkUseReminder = nullptr;
    QTimeEdit* dtTime = nullptr;
    QGridLayout* grid = nullptr;
};
// openCategoryManager opens the category manager for the "..." button.
TaskFieldControls MakeTaskFields(const TaskDatabase& db, QDialog* dialog, int subjectLength,
                                 std::function<void()> openCategoryManager);

// "&OK" (the default button) and "&Cancel" (closes without saving), right-aligned.
struct OkCancelButtons {
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QHBoxLayout* row = nullptr;
};
OkCancelButtons MakeOkCancel(QDialog* dialog);

// A stored HHMMSS reminder time as a time of day.
QTime ReminderClockTime(const QString& hhmmss);

}  // namespace tivomar
