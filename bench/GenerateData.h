#pragma once

#include <QDate>

namespace tivomar {

class TaskDatabase;

// The shape of the generated benchmark data. The defaults give 100,000
// tasks over the ten years 2015..2024 with three days of fixed sizes.
struct BenchmarkDataShape {
    int totalTasks = 100000;
    QDate firstDay{2015, 1, 1};
    QDate lastDay{2024, 12, 31};
    QDate bigDay{2020, 6, 15};  // one very long list
    int bigDayTasks = 1000;
    QDate smallDay{2020, 6, 16};  // a typical list
    int smallDayTasks = 30;
    QDate carryDay{2020, 6, 17};  // mixed done and undone, for carry-over
    int carryDayTasks = 50;
    unsigned seed = 20200615;  // the same data on every run
};

// Fills the open database db with tasks shaped as given: every other day
// between firstDay and lastDay shares the rest of totalTasks evenly, each
// list numbered 1..n. Priorities, categories, done flags, reminders and
// notes vary. Everything is inserted in one transaction.
void GenerateBenchmarkDatabase(TaskDatabase& db, const BenchmarkDataShape& shape = {});

}  // namespace tivomar
