#pragma once

#include <QStringList>
#include <QTimer>

#include <functional>

#include "app/Application.h"
#include "mainwindow/frmMain.h"
#include "reminders/Reminders.h"
#include "reminders/frmReminder.h"

// Runs one reminder scan of app; act handles every reminder window that
// opens. Returns their subjects, in the order they opened.
inline QStringList ScanReminders(tivomar::Application& app, const std::function<void(tivomar::frmReminder&)>& act)
{
    QStringList opened;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (tivomar::frmReminder* w : app.mainForm()->findChildren<tivomar::frmReminder*>()) {
            // Windows follow one another at the same address: mark them.
            if (w->isVisible() && !w->property("handled").toBool()) {
                w->setProperty("handled", true);
                opened << w->lblSubject->text();
                act(*w);
            }
        }
    });
    poll.start();
    tivomar::CheckReminders(app.services(), app.ScanningReminders);
    poll.stop();
    return opened;
}
