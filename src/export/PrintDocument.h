#pragma once

#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>

#include "export/ExportDocument.h"

class QTextCursor;
class QTextDocument;

namespace tivomar {

// The printed form of the export, built with Qt's own rich text rather
// than read from the HTML file: that file is written for browsers, and Qt
// ends a table at the first note whose markup closes a font it did not
// open. Here each note's document goes into its own cell, so its
// formatting cannot reach the rows, headings or footer around it.
class PrintDocumentBuilder {
public:
    PrintDocumentBuilder(QTextDocument& doc, const ExportOptions& options, const QLocale& locale,
                         const ExportResponsive& responsive);

    // The day's heading and its table, one row per task and a row for
    // each task's notes when asked for. categories maps IDs to names.
    void Day(const QDate& day, const QList<TaskRecord>& rows, const QHash<int, QString>& categories);
    // The time and date it was made, small, below the last table.
    void Footer(const QDateTime& now);

private:
    void startBlock(QTextCursor& cursor);

    QTextDocument& doc_;
    const ExportOptions& options_;
    QLocale locale_;
    const ExportResponsive& responsive_;
    QFont cellFont_;
    bool first_ = true;
};

}  // namespace tivomar
