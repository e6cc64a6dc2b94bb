/*
 * Deletes the to-do lists of an inclusive range of days. The constructor lays out fixed twip
 * geometry, starts both pickers at the install date read from settings, and wires Clean to
 * cmdOK_Click and Close to reject. cmdOK_Click checks the order of the dates and asks for
 * confirmation. It then takes a snapshot, hands the range to the command layer and reports the
 * counts that come back. The today button only moves the second date.
 */
#include "dialogs/frmTaskCleaner.h"

#include "widgets/DialogBanner.h"

#include <QDateEdit>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include <cmath>

#include "base/DateText.h"
#include "base/RunState.h"
#include "widgets/MessageBoxes.h"
#include "base/Clock.h"
#include "base/SettingsFile.h"
#include "widgets/Fonts.h"
#include "widgets/IconButton.h"
#include "widgets/Icons.h"
#include "store/DayCleaner.h"
#include "commands/TaskCommands.h"

namespace tivomar {

namespace {

const QString kCaption = QStringLiteral("Clean Old Tasks");

// Geometry in twips, at 15 twips to the pixel.
QRect twips(int x, int y, int w, int h)
{
    // Integer division truncates, so any twip value below 15 gives 0 pixels; for example 4680 by
    // 2340 twips becomes 312 by 156 pixels.
    return QRect(x / 15, y / 15, w / 15, h / 15);
}

// The white strip across the top with the caption and its grey shadow.
}  // namespace

frmTaskCleaner::frmTaskCleaner(const WindowServices& services, QWidget* owner)
    : TivomarDialog(services, owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmTaskCleaner"));
    setWindowTitle(kCaption);
    // Only the size of this rectangle is used, and fixing it keeps the twip layout below from
    // being resized.
    const QSize size = twips(0, 0, 4680, 2340).size();
    setFixedSize(size);

    // The banner strip spans the full dialog width; its title and shadow labels are kept as
    // members under their form names.
    const DialogBanner made = MakeDialogBanner(this, kCaption, "lblAction", "lblActionShaddow");
    made.strip->setGeometry(0, 0, size.width(), 52);
    lblAction = made.title;
    lblActionShaddow = made.shadow;

    lblInfo = new QLabel(QStringLiteral("Delete all to-do lists in the following date range:"), this);
    lblInfo->setObjectName(QStringLiteral("lblInfo(3)"));
    lblInfo->move(twips(90, 870, 0, 0).topLeft());
    lblInfo->adjustSize();

    // Both pickers share a row and a size and differ only in name and left edge; the calendar
    // popup lets a date be picked by mouse.
    auto picker = [this](const char* name, int x) {
        auto* p = new QDateEdit(this);
        p->setObjectName(QLatin1String(name));
        p->setCalendarPopup(true);
        p->setGeometry(twips(x, 1200, 1515, 405));
        return p;
    };
    dtDate = picker("dtDate", 180);
    lblTo = new QLabel(QStringLiteral("to"), this);
    lblTo->setObjectName(QStringLiteral("lblTo"));
    lblTo->move(twips(1770, 1290, 0, 0).topLeft());
    lblTo->adjustSize();
    dtDate2 = picker("dtDate2", 2040);

    isbToday = new IconButton(this);
    isbToday->setObjectName(QStringLiteral("isbToday"));
    isbToday->setTag(QStringLiteral("TODAY"));
    isbToday->setIcon(CommandIcon(QStringLiteral("TODAY")));
    isbToday->setGeometry(twips(3600, 1260, 330, 330));
    connect(isbToday, &IconButton::clicked, this, &frmTaskCleaner::isbToday_Click);

    cmdOK = new QPushButton(QStringLiteral("&Clean"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twips(2040, 1860, 1215, 375));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Close"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(twips(3390, 1860, 1215, 375));
    connect(cmdOK, &QPushButton::clicked, this, &frmTaskCleaner::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Load. Escape closes through QDialog's own reject().
    const QDate start = installDate();
    // Both ends start on the same day, a range of one list, so pressing Clean without editing can
    // only purge that day.
    dtDate->setDate(start);
    dtDate2->setDate(start);
    isbToday->setToolTip(QStringLiteral("Set 'to' date to today date"));
    FinishLoad();
}

frmTaskCleaner::~frmTaskCleaner() = default;

QDate frmTaskCleaner::installDate() const
{
    SettingsFile& settings = services_.settings;
    const auto part = [&settings](const SettingKey& key) {
        const double v = settings.ReadNumber(key);
        // Non-finite values and magnitudes of 100000 or more read as 0, which keeps the int
        // conversion in range and makes the QDate invalid, so the fallback below applies.
        return std::isfinite(v) && std::abs(v) < 100000 ? int(v) : 0;
    };
    const QDate date(part(setting::InstallYear), part(setting::InstallMonth), part(setting::InstallDay));
    // Missing or damaged keys would leave the pickers at no date, or at a
    // date they cannot show; today is the nearest sensible start.
    const bool usable = date.isValid() && date >= dtDate->minimumDate() && date <= dtDate->maximumDate();
    // For example, a stored month of 13 gives an invalid date, and the pickers then start at the
    // clock's today.
    return usable ? date : services_.clock.today();
}

void frmTaskCleaner::isbToday_Click()
{
    dtDate2->setDate(services_.clock.today());
}

void frmTaskCleaner::cmdOK_Click()
{
    const QDate first = dtDate->date();
    const QDate last = dtDate2->date();
    // daysTo counts the gap, so the same date twice gives 0, which is one list; 1 to 3 March gives
    // 2, reported as 3 lists below.
    const qint64 days = first.daysTo(last);
    MessageBoxes& messages = services_.prompts;
    if (days < 0) {
        messages.inform(
            QStringLiteral("Invalid date range. The first date must be former to the second date."),
            MsgIcon::Warning);
        return;
    }
    // A message box wraps at spaces; a date must stay whole.
    const auto unbroken = [](const QDate& d) { return DateText(d).replace(u' ', QChar(0x00A0)); };
    const QString question =
        QStringLiteral("Are you sure want to purge %1 to-do lists from %2 to %3?\n\n"
                       "This will remove all tasks from these to-do lists if they aren't empty "
                       "already.")
            .arg(days + 1)
            .arg(unbroken(first), unbroken(last));
    // Any answer but Yes leaves the data untouched and the dialog open.
    if (messages.message(question, AppTitle(), MsgIcon::Warning, MsgButtons::YesNo) != MsgAnswer::Yes)
        return;

    // No deletion starts while the program is exiting or when the snapshot before the bulk change
    // fails; the dialog then stays open.
    if (services_.run.Exiting || !SnapshotBeforeBulkChange(services_, QStringLiteral("task-cleaner")))
        return;
    CleanResult removed;
    // removed is read only after a Done outcome; any other outcome closes the dialog without a
    // count.
    if (services_.commands.CleanTasks(first, last, &removed) != CommandOutcome::Done) {
        // Reported already, or kept until the file is free.
        accept();
        return;
    }
    messages.inform(QStringLiteral("%1 tasks removed from %2 to-do lists.")
                        .arg(removed.tasks)
                        .arg(removed.lists));
    // The shown day may have been emptied.
    accept();
}

}  // namespace tivomar
