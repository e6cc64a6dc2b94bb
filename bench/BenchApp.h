#pragma once

#include <QDate>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "app/Application.h"
#include "base/Clock.h"

namespace tivomar {

// The whole program in-process, in a program folder of its own, with a
// clock that stands still at 10:00 of the given day until it is moved.
// Files may be put into folder() before start().
class BenchApp {
public:
    explicit BenchApp(const QDate& today);
    ~BenchApp();
    BenchApp(const BenchApp&) = delete;
    BenchApp& operator=(const BenchApp&) = delete;

    QString file(const QString& name) const { return dir_.filePath(name); }
    QString databasePath() const;
    // Runs the start-up; false when the program did not come up.
    bool start();
    Application& app() { return *app_; }

    ManualClock clock;

private:
    QTemporaryDir dir_;
    std::unique_ptr<Application> app_;
};

// One sorted list of per-operation times in milliseconds; the value at
// the given share (0.5 = median, 0.99 = p99).
double Percentile(std::vector<double> msTimes, double share);

}  // namespace tivomar
