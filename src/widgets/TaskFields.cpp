/*
 * Builds the controls both task dialogs share and the small helpers behind them. MakeTaskFields
 * creates a subject box through MakeSubjectBox, a category list filled by FillCategoryCombo whose
 * "..." button goes through EditCategoriesFor, a 1..5 priority slider whose caption follows
 * PriorityCaption, and a reminder check with a time picker, then lays them out in one grid. The
 * widgets are parented to the dialog, while the returned layouts have no parent until the caller
 * places them.
 */
#include "widgets/TaskFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimeEdit>
#include <QTimer>

#include <QCollator>

#include "store/TaskDatabase.h"
#include "widgets/Fonts.h"
#include "widgets/Named.h"

namespace tivomar {

namespace {

// Selects the whole text of a line edit when it gets the focus, deferred by a zero timer so it
// runs after the focus event has been handled; the timer is tied to the box and dropped if the box
// goes first.
class SelectAllOnFocus : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) {
            if (auto* box = qobject_cast<QLineEdit*>(watched))
                QTimer::singleShot(0, box, &QLineEdit::selectAll);
        }
        // The event is never consumed, so the line edit still handles its focus itself.
        return false;
    }
};

// A label whose mnemonic (the letter after &) moves the focus to buddy.
QLabel* buddyLabel(QWidget* parent, const char* name, const QString& caption, QWidget* buddy)
{
    auto* l = named(new QLabel(caption, parent), name);
    l->setBuddy(buddy);
    return l;
}

}  // namespace

// Positions match the slider's range of 1..5; the empty result for anything else makes the slider
// handler keep its current caption.
QString PriorityCaption(int position)
{
    switch (position) {
    case 1: return QStringLiteral("Lowest");
    case 2: return QStringLiteral("Low");
    case 3: return QStringLiteral("Medium");
    case 4: return QStringLiteral("High");
    case 5: return QStringLiteral("Highest");
    default: return QString();
    }
}

// Breaks are removed before cutting: "ab\r\ncd" with maxLength 3 gives "abc".
QString OneLineSubject(const QString& text, int maxLength)
{
    QString clean = text;
    clean.remove(u'\r');
    clean.remove(u'\n');
    return clean.left(maxLength);
}

void MakeSubjectBox(QLineEdit* box, int maxLength)
{
    // The box itself takes more, so that a pasted text loses its line
    // breaks before it is cut to the field's length.
    box->setMaxLength(std::max(maxLength * 4, 32767));
    // The filter is a child of the box and is deleted along with it.
    box->installEventFilter(new SelectAllOnFocus(box));
    // Runs on every change; text that is short enough and on one line is left alone.
    QObject::connect(box, &QLineEdit::textChanged, box, [box, maxLength](const QString& text) {
        if (text.size() <= maxLength && !text.contains(u'\r') && !text.contains(u'\n'))
            return;
        // Blocked so that setText does not re-enter this handler.
        const QSignalBlocker block(box);
        const int caret = box->cursorPosition();
        box->setText(OneLineSubject(text, maxLength));
        // The caret stays where it was unless the text became shorter: a caret at 120 in a text
        // cut to 100 ends at 100.
        box->setCursorPosition(std::min(caret, int(box->text().size())));
    });
}

void FillCategoryCombo(QComboBox* combo, const TaskDatabase& db)
{
    QList<CategoryRecord> categories = db.Categories();
    // Alphabetical as the user reads it, the same order the sorts use.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A stable sort keeps the database order for names that compare equal, such as "Work" and
    // "work".
    std::stable_sort(categories.begin(), categories.end(),
                     [&](const CategoryRecord& a, const CategoryRecord& b) {
                         return collator.compare(a.name, b.name) < 0;
                     });
    // Signals stay blocked while the list is cleared and refilled, so listeners never see the
    // empty list in between.
    const QSignalBlocker block(combo);
    combo->clear();
    for (const CategoryRecord& c : categories)
        combo->addItem(c.name, c.id);
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

void EditCategoriesFor(const TaskDatabase& db, QComboBox* combo, const std::function<void()>& openManager)
{
    // Remembered by position: with [Fun, Home, Work] and Home chosen (1), a new "Art" makes index
    // 1 Fun; an index past the new end leaves the first item chosen.
    const int index = combo->currentIndex();
    // An empty function skips the manager but still refills the list.
    if (openManager)
        openManager();
    FillCategoryCombo(combo, db);
    if (index >= 0 && index < combo->count())
        combo->setCurrentIndex(index);
}

TaskFieldControls MakeTaskFields(const TaskDatabase& db, QDialog* dialog, int subjectLength,
                                 std::function<void()> openCategoryManager)
{
    TaskFieldControls c;
    c.txtSubject = named(new QLineEdit(dialog), "txtSubject");
    MakeSubjectBox(c.txtSubject, subjectLength);
    c.txtSubject->setFont(TitleFont(9.75));
    c.lblInfo = buddyLabel(dialog, "lblInfo", QStringLiteral("&Task:"), c.txtSubject);

    c.cmbCategory = named(new QComboBox(dialog), "cmbCategory");
    c.lblCategory = buddyLabel(dialog, "lblCategory", QStringLiteral("&Category:"), c.cmbCategory);
    c.cmdCategories = named(new QPushButton(QStringLiteral("..."), dialog), "cmdCategories");
    c.cmdCategories->setAutoDefault(false);
    c.cmdCategories->setFixedWidth(30);
    QComboBox* combo = c.cmbCategory;
    // db is captured by reference and must outlive the dialog; the connection ends with the
    // dialog.
    QObject::connect(c.cmdCategories, &QPushButton::clicked, dialog,
                     [&db, combo, open = std::move(openCategoryManager)] { EditCategoriesFor(db, combo, open); });
    FillCategoryCombo(c.cmbCategory, db);

    c.sldPriority = named(new QSlider(Qt::Horizontal, dialog), "sldPriority");
    // Page step 1: a click on the track moves one position, as the arrow keys do.
    c.sldPriority->setRange(1, 5);
    c.sldPriority->setPageStep(1);
    c.sldPriority->setTickPosition(QSlider::TicksBelow);
    // Set before the caption connection exists, so the label is given "Medium" directly to match.
    c.sldPriority->setValue(3);
    c.lblPriority = buddyLabel(dialog, "lblPriority", QStringLiteral("P&riority:"), c.sldPriority);
    c.lblCurPriority = named(new QLabel(QStringLiteral("Medium"), dialog), "lblCurPriority");
    c.lblCurPriority->setMinimumWidth(60);
    QLabel* caption = c.lblCurPriority;
    QObject::connect(c.sldPriority, &QSlider::valueChanged, caption, [caption](int v) {
        if (!PriorityCaption(v).isEmpty())
            caption->setText(PriorityCaption(v));
    });

    c.chkUseReminder = named(new QCheckBox(QStringLiteral("R&emind me at"), dialog), "chkUseReminder");
    c.lblReminder = buddyLabel(dialog, "lblReminder", QStringLiteral("&Reminder:"), c.chkUseReminder);
    c.dtTime = named(new QTimeEdit(dialog), "dtTime");
    c.dtTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));

    // Column 1 stretches, so the subject, list and slider grow with the dialog while the labels
    // and the priority caption keep their width.
    c.grid = new QGridLayout;
    c.grid->setColumnStretch(1, 1);
    c.grid->addWidget(c.lblInfo, 0, 0);
    // The subject and the category and reminder rows span columns 1 and 2; the priority row splits
    // them between slider and caption.
    c.grid->addWidget(c.txtSubject, 0, 1, 1, 2);
    c.grid->addWidget(c.lblCategory, 1, 0);
    auto* catRow = new QHBoxLayout;
    catRow->addWidget(c.cmbCategory, 1);
    catRow->addWidget(c.cmdCategories);
    c.grid->addLayout(catRow, 1, 1, 1, 2);
    c.grid->addWidget(c.lblPriority, 2, 0);
    c.grid->addWidget(c.sldPriority, 2, 1);
    c.grid->addWidget(c.lblCurPriority, 2, 2);
    c.grid->addWidget(c.lblReminder, 3, 0);
    auto* remRow = new QHBoxLayout;
    remRow->addWidget(c.chkUseReminder);
    remRow->addWidget(c.dtTime, 1);
    c.grid->addLayout(remRow, 3, 1, 1, 2);
    return c;
}

OkCancelButtons MakeOkCancel(QDialog* dialog)
{
    OkCancelButtons b;
    b.cmdOK = named(new QPushButton(QStringLiteral("&OK"), dialog), "cmdOK");
    // Enter presses OK; the other buttons turn off autoDefault so focus does not make them the
    // default. Only Cancel is connected here; OK is left to the caller.
    b.cmdOK->setDefault(true);
    b.cmdCancel = named(new QPushButton(QStringLiteral("&Cancel"), dialog), "cmdCancel");
    b.cmdCancel->setAutoDefault(false);
    QObject::connect(b.cmdCancel, &QPushButton::clicked, dialog, &QDialog::reject);
    b.row = new QHBoxLayout;
    b.row->addStretch(1);
    b.row->addWidget(b.cmdOK);
    b.row->addWidget(b.cmdCancel);
    return b;
}

QTime ReminderClockTime(const QString& hhmmss)
{
    // Fixed positions: "093015" is 09:30:15, and "0930" gives an empty seconds part, read as 0, so
    // 09:30:00; values out of range, such as "250000", make an invalid time.
    return QTime(hhmmss.mid(0, 2).toInt(), hhmmss.mid(2, 2).toInt(), hhmmss.mid(4, 2).toInt());
}

}  // namespace tivomar
