/*
 * Runs the whole program in-process for benchmarks: a temporary folder as its home, a manual
 * clock, and a percentile helper for per-operation times.
 */
#include "BenchApp.h"

#include <QDir>

#include <algorithm>
#include <cmath>

#include <QFile>

#include "store/TaskDatabase.h"
#include "widgets/MessageBoxes.h"

namespace tivomar {

// The clock stands at 10:00 of the given day. The "config" subfolder is made now so that the
// XDG_CONFIG_HOME set in start() points at an existing folder.
BenchApp::BenchApp(const QDate& today) : clock(QDateTime(today, QTime(10, 0)))
{
    QDir(dir_.path()).mkpath(QStringLiteral("config"));
}

BenchApp::~BenchApp()
{
    // The program is shut down here only when it has not already shut down, for example through
    // readyToQuit, and before the Application is destroyed.
    if (app_ && !app_->shutDown())
        app_->ShutdownApp();
    app_.reset();
}

QString BenchApp::databasePath() const
{
    return file(QString::fromLatin1(TaskDatabase::FileName));
}

bool BenchApp::start()
{
    qputenv("TIVOMAR_HOME", QFile::encodeName(dir_.path() + u'/'));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(file(QStringLiteral("config"))));
    Application::Options o;
    o.clock = &clock;
    o.handleUnixSignals = false;
    // Unix signal handling is off and the idle loop level is set to 0 for this in-process run.
    o.idleLoopLevel = 0;
    app_ = std::make_unique<Application>(o);
    // The many-days question is answered Yes; nothing else may wait for a click.
    app_->messages().setAutoAnswer(MsgAnswer::Yes);
    QObject::connect(app_.get(), &Application::readyToQuit, app_.get(), [a = app_.get()] { a->ShutdownApp(); });
    return app_->Main() == Application::StartResult::Running;
}

double Percentile(std::vector<double> msTimes, double share)
{
    if (msTimes.empty())
        return 0;
    std::sort(msTimes.begin(), msTimes.end());
    // The index is ceil(share × n) − 1; for example, 0.99 of 100 times gives index 98, and 0.5 of
    // 4 gives index 1. The min() keeps shares above 1 on the last element.
    const auto at = static_cast<size_t>(std::ceil(share * double(msTimes.size()))) - 1;
    return msTimes[std::min(at, msTimes.size() - 1)];
}

}  // namespace tivomar
