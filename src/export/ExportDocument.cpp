/*
 * Builds the HTML export and the printable document of to-do lists. VisitExportDays reads each
 * chosen day from the database and applies the done filter. For every day that still has tasks,
 * the HTML path writes a table head and task rows through ExportLineWriter, which buffers UTF-8
 * lines and flushes them to the device; the print path hands the day to PrintDocumentBuilder
 * instead. Stored rich-text notes are turned into HTML in NotesOfRows on several threads, and only
 * the calling thread runs the responsive callback. The file overload writes through a
 * FileReplacement that is committed only when a document was produced.
 */
#include "export/ExportDocument.h"

#include <QIODevice>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "base/DateText.h"
#include "base/FileReplacement.h"
#include "base/Prompter.h"
#include "export/PrintDocument.h"
#include "notes/RtfReader.h"
#include "notes/RtfToHtml.h"
#include "store/TaskDatabase.h"

namespace tivomar {

// Any value outside 1..5, such as 0 or 6, gives an empty cell rather than a name.
QString PriorityName(int priority)
{
    switch (priority) {
    case 5: return QStringLiteral("Highest");
    case 4: return QStringLiteral("High");
    case 3: return QStringLiteral("Medium");
    case 2: return QStringLiteral("Low");
    case 1: return QStringLiteral("Lowest");
    default: return QString();
    }
}

namespace {

// The buffer is flushed once it reaches 64 KiB, so the device is written every few hundred lines
// rather than once per line.
constexpr qsizetype kFlushAt = 64 * 1024;

// A character that stands in for "&" while the notes are converted: a
// noncharacter that neither the text nor the converter uses.
QChar AmpersandStandIn(const QString& text)
{
    // Scans the 30 noncharacters after the two that ExportNotesText treats as frame marks and
    // returns the first one absent from text; returns a null QChar when all 30 occur.
    for (char16_t c = 0xFDD2; c <= 0xFDEF; ++c) {
        if (!text.contains(QChar(c)))
            return QChar(c);
    }
    return QChar();
}

}  // namespace

// The notes' text with paragraph and line separators (and the frame marks
// of tables) as LF; non-breaking spaces stay what they are.
QString ExportNotesText(const QTextDocument& doc)
{
    // Each mapped character is replaced in place, so the text keeps its length and every other
    // character, non-breaking spaces included, is left as toRawText gives it.
    QString text = doc.toRawText();
    for (QChar& c : text) {
        switch (c.unicode()) {
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xFDD0:  // beginning of a frame
        case 0xFDD1:  // end of a frame
            c = u'\n';
            break;
        default:
            break;
        }
    }
    return text;
}

QString EscapeHtmlText(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        // Each input character is handled exactly once, so a typed entity such as &lt; comes out
        // as &amp;lt; and shows as typed.
        case u'&': out += QLatin1String("&amp;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        // CR LF yields one <br> because the LF is skipped by advancing i; a lone CR also yields
        // one, so "a\r\rb" gives two.
        case u'\r':
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
            out += QLatin1String("<br>");
            break;
        case u'\n': out += QLatin1String("<br>"); break;
        default: out += c; break;
        }
    }
    return out;
}

ExportLineWriter::ExportLineWriter(QIODevice& out) : out_(out)
{
    // Reserving 4 KiB past the flush size lets a short line that crosses the limit be appended
    // without growing the buffer.
    buffer_.reserve(kFlushAt + 4096);
    // The UTF-8 byte-order mark is put in the buffer first, so it leads the output of the first
    // flush.
    buffer_.append("\xEF\xBB\xBF");
}

ExportLineWriter::~ExportLineWriter() = default;

void ExportLineWriter::Line(const QString& text)
{
    buffer_.append(text.toUtf8());
    buffer_.append("\r\n");
    if (buffer_.size() >= kFlushAt)
        Flush();
}

void ExportLineWriter::Flush()
{
    if (buffer_.isEmpty())
        return;
    // A short write counts as a failure; the buffer is then kept, and the device's error text goes
    // into the ExportError.
    if (out_.write(buffer_) != buffer_.size())
        throw ExportError("cannot write the export document: " + out_.errorString().toStdString());
    buffer_.clear();
}

void WriteExportHead(ExportLineWriter& out)
{
    static const char* const lines[] = {
        "<html><head><title>Tivomar Export</title></head><body bgcolor=\"white\">",
        "<font face=\"verdana\">",
        "<style type=\"text/css\">",
        "table.todolist {",
        "border-width: 1px;",
        "border-style: solid;",
        "border-color: gray;",
        "border-collapse: collapse;",
        "}",
        "table.todolist th {",
        "border-width: 1px;",
        "padding: 1px;",
        "border-style: inset;",
        "border-color: gray;",
        "}",
        "table.todolist td {",
        "border-width: 1px;",
        "padding: 1px;",
        "border-style: inset;",
        "border-color: gray;",
        "}",
        ".span {display: block;}",
        "</style>",
    };
    for (const char* line : lines)
        out.Line(QLatin1String(line));
}

void WriteDayTableHead(ExportLineWriter& out, const ExportOptions& options, const QDate& day,
                       const QLocale& locale)
{
    const QString& h = options.headingSize;
    // headingSize is used as the tag name, so the default H2 gives <H2>…</H2>.
    out.Line(QStringLiteral("<%1>To Do List for %2</%1>").arg(h, DateText(day, locale)));
    out.Line(QStringLiteral("<table class=\"todolist\" width=\"100%\" cellspacing=\"0\" "
                            "style=\"font-size: %1\">")
                 .arg(options.fontSize));
    out.Line(QStringLiteral("<tr>"));
    // With the done column, the Task header spans two cells: the mark cell and the task cell of
    // each row.
    out.Line(options.doneColumn ? QStringLiteral("<td colspan=\"2\" bgcolor=\"#FFFFCC\">Task</td>")
                                : QStringLiteral("<td bgcolor=\"#FFFFCC\">Task</td>"));
    if (options.priorityColumn)
        out.Line(QStringLiteral("<td bgcolor=\"#FFFFCC\">Priority</td>"));
    if (options.categoryColumn)
        out.Line(QStringLiteral("<td bgcolor=\"#FFFFCC\">Category</td>"));
    out.Line(QStringLiteral("</tr>"));
}

void WriteTaskRows(ExportLineWriter& out, const ExportOptions& options, const QList<TaskRecord>& rows,
                   const QHash<int, QString>& categories, const ExportResponsive& responsive)
{
    // All columns on gives 4, the colspan a notes row needs to cover the whole row; Task alone
    // gives 1.
    const int columns = 1 + int(options.doneColumn) + int(options.priorityColumn)
                        + int(options.categoryColumn);
    // Converting every note before the loop lets rows be written in order while the conversions
    // run in parallel; with notes off the list stays empty and is never indexed.
    const QList<QString> notesOfRows =
        options.includeNotes ? NotesOfRows(rows, options.removeFormatting, responsive) : QList<QString>();
    QString line;
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const TaskRecord& task = rows[row];
        line.clear();
        if (options.doneColumn) {
            // Done rows get a grey background and an X; undone rows get two non-breaking spaces so
            // the cell keeps its width.
            line += task.done ? QLatin1String("<tr bgcolor=\"#F8F8F8\"><td width=\"10px\">X</td>")
                              : QLatin1String("<tr><td width=\"10px\">&nbsp;&nbsp;</td>");
        } else {
            line += QLatin1String("<tr>");
        }
        line += QLatin1String("<td width=\"85%\">");
        line += EscapeHtmlText(ShownFieldText(task.task));
        line += QLatin1String("</td>");
        if (options.priorityColumn) {
            line += QLatin1String("<td width=\"50px\">");
            line += PriorityName(task.priority);
            line += QLatin1String("</td>");
        }
        if (options.categoryColumn) {
            // IDs of 0 or less, and IDs missing from categories, give an empty name and so a
            // non-breaking space, which keeps the cell drawn.
            const QString name = task.category > 0 ? categories.value(task.category) : QString();
            line += QLatin1String("<td>");
            line += name.isEmpty() ? QStringLiteral("&nbsp;") : EscapeHtmlText(name);
            line += QLatin1String("</td>");
        }
        line += QLatin1String("</tr>");
        // A notes row joins its task row in the same output line; notes without text give no row.
        if (options.includeNotes) {
            const QString& notes = notesOfRows[row];
            if (!notes.isEmpty()) {
                line += QStringLiteral("<tr><td bgcolor=\"%1\" colspan=\"%2\">")
                            .arg(task.done ? QLatin1String("#F8F8F8") : QLatin1String("#FFFFF0"))
                            .arg(columns);
                line += notes;
                line += QLatin1String("</td></tr>");
            }
        }
        out.Line(line);
        // Called once per task, after its line is buffered; an ExportStopped thrown here ends the
        // writing at this row.
        if (responsive)
            responsive();
    }
}

void WriteExportFooter(ExportLineWriter& out, const QDateTime& now, const QLocale& locale)
{
    out.Line(QStringLiteral("<div style=\"font-size: 9px\"><br /><br />%1 %2</div></body></html>")
                 .arg(TimeText(now.time(), locale), DateText(now.date(), locale)));
}

QString NotesForExport(const std::optional<QString>& stored, bool removeFormatting,
                       const ExportResponsive& responsive)
{
    // Absent notes give no row, the same as notes without text.
    if (!stored)
        return {};
    // The converter leaves "&" as it is. It goes through as a stand-in that
    // becomes "&amp;" afterwards, so that a typed "&lt;" stays that text.
    // RTF gives "&" no meaning, so the stand-in can go into the source.
    QChar standIn;
    QTextDocument doc;
    doc.setUndoRedoEnabled(false);
    if (!removeFormatting && stored->contains(u'&'))
        standIn = AmpersandStandIn(*stored);
    if (!standIn.isNull()) {
        LoadNotesText(QString(*stored).replace(u'&', standIn), &doc);
    } else {
        LoadNotesText(*stored, &doc);
    }
    const QString plain = ExportNotesText(doc);
    if (plain.isEmpty())
        return {};
    // Notes that hold every possible stand-in go out as plain text.
    if (removeFormatting || (standIn.isNull() && plain.contains(u'&') && AmpersandStandIn(plain).isNull()))
        return EscapeHtmlText(plain);

    // An "&" spelled as an escape (\'26, \u38) arrives in the document.
    if (plain.contains(u'&')) {
        if (standIn.isNull())
            standIn = AmpersandStandIn(plain);
        const QString ampersand(QChar(u'&'));
        for (QTextCursor found = doc.find(ampersand); !found.isNull(); found = doc.find(ampersand, found))
            found.insertText(QString(standIn), found.charFormat());
    }
    // The text checked above is not empty, so an empty result can only mean the converter refused
    // to start.
    QString html = DocumentToHtmlStream(doc, responsive);
    if (html.isEmpty())
        throw ExportError("the notes conversion could not start: another one is running");
    if (!standIn.isNull())
        html.replace(standIn, QLatin1String("&amp;"));
    return html;
}

QList<QString> NotesOfRows(const QList<TaskRecord>& rows, bool removeFormatting, const ExportResponsive& responsive)
{
    const qsizetype n = rows.size();
    QList<QString> notes(n);
    qsizetype withNotes = 0;
    for (const TaskRecord& t : rows)
        withNotes += t.notes ? 1 : 0;
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
    // At most 4 threads in all and no more than one per note: 8 cores and 2 notes give min(3, 1) =
    // 1 helper; with no notes the count is -1 and none start.
    const qsizetype helpers = std::min<qsizetype>(cores - 1, withNotes - 1);

    // Taking data() once before any thread starts means no thread detaches the list; each index is
    // written only by the thread that took it.
    QString* const out = notes.data();  // detached here, written per index below
    std::atomic<qsizetype> next{0};
    std::atomic<bool> stop{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto convert = [&](const ExportResponsive& keep) {
        // The shared counter hands out each index once, so no two threads convert the same row;
        // stop ends every loop after its current row.
        for (qsizetype i = next++; i < n && !stop; i = next++) {
            try {
                out[i] = NotesForExport(rows[i].notes, removeFormatting, keep);
                if (keep)
                    keep();
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureLock);
                if (!failure)
                    failure = std::current_exception();
                stop = true;
            }
        }
    };
    {
        // Helpers convert beside this thread, which alone keeps the window
        // responsive (and may be told to stop there).
        std::vector<std::jthread> threads;
        // Leaving this block joins every jthread before failure is read, so no helper still
        // touches rows or notes once the function returns or throws.
        for (qsizetype k = 0; k < helpers; ++k)
            threads.emplace_back([&convert] { convert({}); });
        convert(responsive);
    }
    if (failure)
        std::rethrow_exception(failure);
    return notes;
}

void ApplyExportFilter(QList<TaskRecord>& rows, int filter)
{
    // Any other filter value, such as 0, keeps every row.
    if (filter == 1 || filter == 2) {
        const bool keepDone = filter == 2;
        rows.removeIf([keepDone](const TaskRecord& t) { return t.done != keepDone; });
    }
}

ExportDocument::ExportDocument(const TaskDatabase& db, Prompter& prompts) : db_(db), prompts_(prompts) {}

bool ExportDocument::VisitExportDays(ExportMode mode, const ExportOptions& options, const QDate& today,
                                     const std::function<void(const QDate&, const QList<TaskRecord>&)>& day)
{
    if (mode == ExportMode::Range) {
        bool any = false;
        // Both ends are included; a from date after to visits no day and ends in the warning
        // below.
        for (QDate d = options.from; d <= options.to; d = d.addDays(1)) {
            QList<TaskRecord> rows = db_.DayTasks(d, options.includeNotes);
            ApplyExportFilter(rows, options.filter);
            if (rows.isEmpty())
                continue;
            day(d, rows);
            any = true;
        }
        // A document of head and footer alone would print an empty page.
        if (!any) {
            prompts_.inform(QStringLiteral("There are no tasks matching your criteria!"), MsgIcon::Warning);
            return false;
        }
        return true;
    }
    // For today's list emptiness is checked before the filter too, so an empty day and a day
    // emptied by the filter get different messages.
    QList<TaskRecord> rows = db_.DayTasks(today, options.includeNotes);
    if (rows.isEmpty()) {
        prompts_.inform(QStringLiteral("No tasks to export!"), MsgIcon::Critical);
        return false;
    }
    ApplyExportFilter(rows, options.filter);
    if (rows.isEmpty()) {
        prompts_.inform(QStringLiteral("There are no tasks matching your criteria!"), MsgIcon::Warning);
        return false;
    }
    day(today, rows);
    return true;
}

QHash<int, QString> ExportDocument::categoryNames(const ExportOptions& options) const
{
    QHash<int, QString> categories;
    // Without the category column the map stays empty and categories are not read from the
    // database.
    if (options.categoryColumn) {
        for (const CategoryRecord& c : db_.Categories())
            categories.insert(c.id, c.name);
    }
    return categories;
}

bool ExportDocument::WriteExportDocument(QIODevice& out, ExportMode mode, const ExportOptions& options,
                                         const QDate& today, const QDateTime& now)
{
    ExportLineWriter writer(out);
    WriteExportHead(writer);
    const QHash<int, QString> categories = categoryNames(options);
    const bool any = VisitExportDays(mode, options, today, [&](const QDate& day, const QList<TaskRecord>& rows) {
        WriteDayTableHead(writer, options, day, locale_);
        WriteTaskRows(writer, options, rows, categories, responsive_);
        writer.Line(QStringLiteral("</table>"));
    });
    // Returning before any flush means only the short head was buffered, so nothing reaches the
    // device.
    if (!any)
        return false;
    WriteExportFooter(writer, now, locale_);
    writer.Flush();
    return true;
}

bool ExportDocument::WritePrintDocument(QTextDocument& out, ExportMode mode, const ExportOptions& options,
                                        const QDate& today, const QDateTime& now)
{
    PrintDocumentBuilder builder(out, options, locale_, responsive_);
    const QHash<int, QString> categories = categoryNames(options);
    const bool any = VisitExportDays(mode, options, today, [&](const QDate& day, const QList<TaskRecord>& rows) {
        builder.Day(day, rows, categories);
    });
    if (!any) {
        // Cleared so that out holds nothing, whatever the builder had already put in it.
        out.clear();
        return false;
    }
    builder.Footer(now);
    return true;
}

bool ExportDocument::WriteExportDocument(const QString& path, ExportMode mode, const ExportOptions& options,
                                         const QDate& today, const QDateTime& now)
{
    FileReplacement file(path);
    if (!file.open())
        throw ExportError(file.error().toStdString());
    bool written = false;
    try {
        written = WriteExportDocument(file.device(), mode, options, today, now);
    } catch (const ExportError&) {
        // A refused write says which file and why.
        if (!file.error().isEmpty())
            throw ExportError(file.error().toStdString());
        // Without a file error, the writer's own message about the device goes up unchanged.
        throw;
    }
    if (!written) {
        // Cancelling drops the temporary file, so an export with no tasks leaves the file at path
        // as it was.
        file.cancel();
        return false;
    }
    // The commit is the step that replaces the file at path; its failure is reported with the
    // file's error text.
    if (!file.commit())
        throw ExportError(file.error().toStdString());
    return true;
}

}  // namespace tivomar
