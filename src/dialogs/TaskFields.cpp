/*
 * Helpers for the task dialogs: priority slider captions, subject boxes kept to one line, and a
 * category combo refilled after the category manager closes.
 */
#include "dialogs/TaskFields.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>

#include "app/Application.h"
#include "dialogs/frmManageCategories.h"
#include "mainwindow/frmMain.h"

namespace tivomar {

namespace {

class SelectAllOnFocus : public QObject {
public:
    using QObject::QObject;
    // Returns false so the line edit still handles the focus itself; selectAll is queued so that
    // it runs after the focus event has been handled.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) {
            if (auto* box = qobject_cast<QLineEdit*>(watched))
                QTimer::singleShot(0, box, &QLineEdit::selectAll);
        }
        return false;
    }
};

}  // namespace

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

QString OneLineSubject(const QString& text, int maxLength)
{
    // Breaks are dropped, not replaced: "ab\r\ncd" becomes "abcd", which is then cut to maxLength
    // characters.
    QString clean = text;
    clean.remove(u'\r');
    clean.remove(u'\n');
    return clean.left(maxLength);
}

void MakeSubjectBox(QLineEdit* box, int maxLength)
{
    box->setMaxLength(maxLength);
    box->installEventFilter(new SelectAllOnFocus(box));
    QObject::connect(box, &QLineEdit::textChanged, box, [box, maxLength](const QString& text) {
        if (!text.contains(u'\r') && !text.contains(u'\n'))
            return;
        // Blocks signals so that setText does not re-enter this handler or pass the intermediate
        // text to other listeners.
        const QSignalBlocker block(box);
        box->setText(OneLineSubject(text, maxLength));
    });
}

void EditCategoriesFor(Application& app, QComboBox* combo, QWidget* owner)
{
    const int index = combo->currentIndex();
    {
        frmManageCategories manager(app, owner);
        manager.exec();
    }
    frmMain::FillCategoryCombo(combo, app.database());
    // The index is restored by position only, so removing a category above it can leave a
    // different entry selected.
    if (index >= 0 && index < combo->count())
        combo->setCurrentIndex(index);
}

}  // namespace tivomar
