/*
 * A small modal window with one line of text that becomes a task. Each edit parses the line into a
 * QuickAddEntry, using the current time, locale and categories, and shows the result beneath.
 * Enter adds the task through the commands and closes the window.
 */
#include "desktop/frmQuickAdd.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

#include <cstdio>

#include "base/Clock.h"
#include "base/RunState.h"
#include "desktop/QuickAdd.h"
#include "store/TaskDatabase.h"
#include "widgets/Icons.h"
#include "widgets/MessageBoxes.h"

namespace tivomar {

frmQuickAdd::frmQuickAdd(const WindowServices& services)
    : TivomarDialog(services, services.mainWindow ? services.mainWindow() : nullptr,
                    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmQuickAdd"));
    setWindowTitle(QStringLiteral("Quick Add"));
    setWindowIcon(AppIcon());

    txtQuickAdd = new QLineEdit(this);
    txtQuickAdd->setObjectName(QStringLiteral("txtQuickAdd"));
    txtQuickAdd->setPlaceholderText(QStringLiteral("call Bob tomorrow 9:00 !high #Work"));
    txtQuickAdd->setClearButtonEnabled(true);
    QFont big = txtQuickAdd->font();
    big.setPointSizeF(big.pointSizeF() * 1.25);
    txtQuickAdd->setFont(big);

    lblPreview = new QLabel(this);
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    lblPreview->setTextFormat(Qt::PlainText);
    lblPreview->setWordWrap(true);

    auto* column = new QVBoxLayout(this);
    column->addWidget(txtQuickAdd);
    column->addWidget(lblPreview);
    setMinimumWidth(640);

    connect(txtQuickAdd, &QLineEdit::textChanged, this, &frmQuickAdd::updatePreview);
    connect(txtQuickAdd, &QLineEdit::returnPressed, this, &frmQuickAdd::AddEntry);
    // Run once so the preview is filled before anything is typed.
    updatePreview();
    FinishLoad();
}

frmQuickAdd::~frmQuickAdd() = default;

int frmQuickAdd::ShowQuickAdd()
{
    // Sized first so width() is final for centring. For example, an area 1920 wide and 1040 high
    // from the top, with a width of 640, puts the window at x 640, y 260.
    adjustSize();
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect r = s->availableGeometry();
        move(r.center().x() - width() / 2, r.top() + r.height() / 4);
    }
    txtQuickAdd->setFocus();
    return exec();
}

QuickAddEntry frmQuickAdd::read() const
{
    QList<CategoryRecord> categories;
    try {
        // Read on every keystroke, so a category added meanwhile is found.
        categories = services_.db.Categories();
    } catch (const DatabaseError&) {
        // Busy elsewhere: the line still reads, only "#name" waits for it.
    }
    // The clock's current time is passed in, so words such as "tomorrow" are resolved from now.
    return ParseQuickAdd(txtQuickAdd->text(), services_.clock.now(), QLocale(), categories);
}

void frmQuickAdd::updatePreview()
{
    lblPreview->setText(QuickAddPreview(read(), QLocale()));
}

void frmQuickAdd::AddEntry()
{
    if (services_.run.Exiting)
        return;
    const QuickAddEntry entry = read();
    if (entry.subject.isEmpty()) {
        // Said in the preview already; the line stays for typing on.
        QApplication::beep();
        return;
    }
    // A failure was said by the commands; the line stays, so the user can try again.
    if (AddQuickTask(services_.commands, entry) == CommandOutcome::Failed)
        return;
    // Ends the modal loop, so ShowQuickAdd and the caller's OpenQuickAdd return.
    accept();
}

}  // namespace tivomar
