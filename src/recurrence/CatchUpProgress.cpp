/*
 * Modal progress window for the walk over passed days: the constructor sizes the bar to the number
 * of days, and each ShowDay call updates the caption and the bar. Closing by the user is refused
 * until the run state reports exiting.
 */
#include "recurrence/CatchUpProgress.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "base/DateText.h"
#include "base/RunState.h"
#include "base/Prompter.h"

namespace tivomar {

CatchUpProgress::CatchUpProgress(const WindowServices& services, QWidget* owner, qint64 days)
    : TivomarDialog(services, owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("CatchUpProgress"));
    setWindowTitle(AppTitle());
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Bringing the lists up to date for the days that passed..."), this);
    layout->addWidget(heading);
    lblDay = new QLabel(this);
    lblDay->setObjectName(QStringLiteral("lblDay"));
    layout->addWidget(lblDay);
    pbDays = new QProgressBar(this);
    pbDays->setObjectName(QStringLiteral("pbDays"));
    // One step per passed day, so the bar reaches its end only after the last day is finished.
    pbDays->setRange(0, int(days));
    layout->addWidget(pbDays);
    setMinimumWidth(360);
    FinishLoad();
}

void CatchUpProgress::ShowDay(const QDate& day, qint64 index, qint64 count)
{
    lblDay->setText(QStringLiteral("%1 (day %2 of %3)").arg(DateText(day)).arg(index).arg(count));
    // The value counts the days finished before this one. For example, day 3 of 10 shows "day 3 of
    // 10" with the bar at 2 of 10.
    pbDays->setValue(int(index - 1));
}

void CatchUpProgress::reject()
{
    // Escape does not stop the walk halfway; only a quit closes the window.
    if (services_.run.Exiting)
        TivomarDialog::reject();
}

}  // namespace tivomar
