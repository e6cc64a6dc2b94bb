#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

#include "store/TaskRecord.h"

class QIODevice;
class QTextDocument;

namespace tivomar {

class Prompter;
class TaskDatabase;

// What the print dialog had chosen when the document is written.
struct ExportOptions {
    bool rangeMode = false;  // the days from..to, else today's list
    QDate from;
    QDate to;
    bool doneColumn = true;
    bool priorityColumn = true;
    bool categoryColumn = true;
    bool includeNotes = true;
    bool removeFormatting = false;
    int filter = 0;  // 0 all tasks, 1 only undone, 2 only done
    QString headingSize = QStringLiteral("H2");
    int fontSize = 12;
};

enum class ExportMode { Range = 1, Today = 2 };

// Writing the document failed; the message says where.
class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown from a keep-responsive callback to stop writing (the program is
// quitting or the dialog was closed). Nothing is said to the user.
struct ExportStopped {};

// Called between tasks and inside long notes conversions, so that the
// window stays responsive; it may throw ExportStopped.
using ExportResponsive = std::function<void()>;

// The name of a task's priority (1 Lowest .. 5 Highest); empty for others.
QString PriorityName(int priority);

// A note's text as the export gives it: paragraph and line separators
// (and the frame marks of tables) as LF. Empty when the note has no text.
QString ExportNotesText(const QTextDocument& doc);

// "&", ">", "<" as entities (in that order), and every line break, whether
// CR LF, LF or a lone CR, as "<br>".
QString EscapeHtmlText(const QString& text);

// Writes the lines of the document: UTF-8, each line ended by CR LF, the
// whole preceded by a byte-order mark so that browsers read it right.
class ExportLineWriter {
public:
    explicit ExportLineWriter(QIODevice& out);
    ~ExportLineWriter();
    ExportLineWriter(const ExportLineWriter&) = delete;
    ExportLineWriter& operator=(const ExportLineWriter&) = delete;

    void Line(const QString& text);
    // Hands everything still buffered to the device; throws ExportError
    // when the device refuses it.
    void Flush();

private:
    QIODevice& out_;
    QByteArray buffer_;
};

void WriteExportHead(ExportLineWriter& out);
void WriteDayTableHead(ExportLineWriter& out, const ExportOptions& options, const QDate& day,
                       const QLocale& locale);
// One line per task, in list order, each with its notes row when asked for.
// categories maps category IDs to names.
void WriteTaskRows(ExportLineWriter& out, const ExportOptions& options, const QList<TaskRecord>& rows,
                   const QHash<int, QString>& categories, const ExportResponsive& responsive = {});
void WriteExportFooter(ExportLineWriter& out, const QDateTime& now, const QLocale& locale);

// A task's stored notes as the notes row shows them: escaped plain text, or
// the converted rich text with "&" escaped too. Empty when the notes hold
// no text (formatting alone gives no row). Throws ExportError when the
// conversion cannot start because another one is running.
QString NotesForExport(const std::optional<QString>& stored, bool removeFormatting,
                       const ExportResponsive& responsive = {});

// Keeps the rows that the filter lets through, in their order: 1 only
// undone tasks, 2 only done tasks, anything else all.
void ApplyExportFilter(QList<TaskRecord>& rows, int filter);

// The notes rows of rows, as NotesForExport gives them, converted on
// several cores at once; responsive is called on this thread only. The
// first failure is thrown once every conversion has ended.
QList<QString> NotesOfRows(const QList<TaskRecord>& rows, bool removeFormatting,
                           const ExportResponsive& responsive = {});

// The whole document. Returns false, after telling the user why, when no
// task is left to write; the caller then throws the output away.
class ExportDocument {
public:
    ExportDocument(const TaskDatabase& db, Prompter& prompts);

    void setLocale(const QLocale& locale) { locale_ = locale; }
    void setResponsive(ExportResponsive responsive) { responsive_ = std::move(responsive); }

    // today is the day of today's list; now is the time in the footer.
    bool WriteExportDocument(QIODevice& out, ExportMode mode, const ExportOptions& options,
                             const QDate& today, const QDateTime& now);
    // The same into the file at path, through a temporary file beside it
    // that replaces the file only once complete: on any failure, or when
    // nothing is written, the file at path stays as it was.
    bool WriteExportDocument(const QString& path, ExportMode mode, const ExportOptions& options,
                             const QDate& today, const QDateTime& now);
    // The same days and tasks built for Qt's rich text, to print: each
    // note's formatting kept inside its own cell, every column as wide as
    // its longest word. Returns false, after telling the user why, when no
    // task is left (out is then empty).
    bool WritePrintDocument(QTextDocument& out, ExportMode mode, const ExportOptions& options,
                            const QDate& today, const QDateTime& now);

private:
    // Calls day for each day that has tasks after the filter, in order;
    // false, after telling the user why, when there is none.
    bool VisitExportDays(ExportMode mode, const ExportOptions& options, const QDate& today,
                         const std::function<void(const QDate&, const QList<TaskRecord>&)>& day);
    QHash<int, QString> categoryNames(const ExportOptions& options) const;

    const TaskDatabase& db_;
    Prompter& prompts_;
    QLocale locale_;
    ExportResponsive responsive_;
};

}  // namespace tivomar
