/*
 * Builds the printable form of the export directly in a QTextDocument. The constructor clears the
 * target and sets its default font and margin. Each Day call then appends a heading and one table
 * at the document's end, and Footer appends the time stamp, both through startBlock. Sizes are
 * given in CSS pixels and converted to points, and column widths are measured in points against a
 * fixed page width, so the layout does not depend on the printer's resolution.
 */
#include "export/PrintDocument.h"

#include <QColor>
#include <QFontMetricsF>
#include <QImage>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "base/DateText.h"
#include "notes/RtfReader.h"

namespace tivomar {

namespace {

const QString kFontFamily = QStringLiteral("Verdana");
constexpr qreal kCellPadding = 1;
constexpr qreal kBorder = 1;

// The sizes a browser gives H1..H6 with its usual 16 px text.
int HeadingPixels(const QString& heading)
{
    static const int sizes[] = {32, 24, 19, 16, 13, 11};
    // A two-character name such as H3 picks its entry, here 19 px. Any other length counts as H2
    // (24 px), and a non-digit second character yields -1, which is clamped to H1 (32 px).
    const int level = heading.size() == 2 ? heading[1].digitValue() : 2;
    return sizes[std::clamp(level, 1, 6) - 1];
}

// Sizes are given in CSS pixels, as in the HTML file, and become points
// (at 96 pixels to the inch) so that they keep their size on any printer.
QFont PixelFont(int pixels, bool bold = false)
{
    QFont f(kFontFamily);
    // At 0.75 point per pixel, 16 px becomes 12 pt; sizes below 1 px are raised to 1 px.
    f.setPointSizeF(std::max(1, pixels) * 0.75);
    f.setBold(bold);
    return f;
}

QTextCharFormat CharFormatOf(const QFont& font)
{
    QTextCharFormat f;
    f.setFont(font, QTextCharFormat::FontPropertiesAll);
    return f;
}

// The share of the table a column needs so that none of its words is
// split: the widest word with the cell's padding and borders, in points
// (the fonts are in points, so the share holds on any printer), against
// the narrowest usual page (A4 less the printing margins).
qreal ColumnShare(const QFont& font, const QStringList& texts)
{
    constexpr qreal kPageWidthPoints = 450;
    QImage pointDevice(1, 1, QImage::Format_ARGB32);
    // 2835 dots per meter is about 72 per inch, so metrics measured on this image come out in
    // points.
    pointDevice.setDotsPerMeterX(2835);  // 72 to the inch: one unit, one point
    pointDevice.setDotsPerMeterY(2835);
    const QFontMetricsF metrics(font, &pointDevice);
    static const QRegularExpression space(QStringLiteral("\\s+"));
    qreal widest = 0;
    for (const QString& text : texts) {
        for (const QString& word : text.split(space, Qt::SkipEmptyParts))
            widest = std::max(widest, metrics.horizontalAdvance(word));
    }
    // A little more than the exact advance: rounding in the layout must not
    // wrap the last letter.
    const qreal points = widest + 2 * (kCellPadding + kBorder) * 0.75 + 4;
    // Returns a percentage rounded up to a tenth. A widest word of 60 pt gives 60 + 3 + 4 = 67 pt;
    // 67 / 450 is 14.89 %, which becomes 14.9.
    return std::ceil(points / kPageWidthPoints * 1000) / 10;
}

void SetCellBackground(QTextTable* table, int row, int column, const QColor& colour)
{
    QTextTableCell cell = table->cellAt(row, column);
    // The background goes on the cell's own format, so it fills the whole cell and not just its
    // text.
    QTextCharFormat f = cell.format();
    f.setBackground(colour);
    cell.setFormat(f);
}

void PutText(QTextTable* table, int row, int column, const QString& text, const QTextCharFormat& format)
{
    QTextCursor c = table->cellAt(row, column).firstCursorPosition();
    c.insertText(text, format);
}

}  // namespace

PrintDocumentBuilder::PrintDocumentBuilder(QTextDocument& doc, const ExportOptions& options, const QLocale& locale,
                                           const ExportResponsive& responsive)
    : doc_(doc), options_(options), locale_(locale), responsive_(responsive), cellFont_(PixelFont(options.fontSize))
{
    doc_.clear();
    doc_.setUndoRedoEnabled(false);
    doc_.setDefaultFont(PixelFont(16));
    doc_.setDocumentMargin(8);
}

void PrintDocumentBuilder::startBlock(QTextCursor& cursor)
{
    cursor.movePosition(QTextCursor::End);
    // After clear() the document still holds one empty block. The first call writes into it, so
    // the print does not start with an empty line; every later call appends a new block.
    if (first_) {
        first_ = false;
        return;
    }
    cursor.insertBlock();
}

void PrintDocumentBuilder::Day(const QDate& day, const QList<TaskRecord>& rows, const QHash<int, QString>& categories)
{
    QTextCursor c(&doc_);
    startBlock(c);
    QTextBlockFormat heading;
    const int headingPixels = HeadingPixels(options_.headingSize);
    heading.setTopMargin(headingPixels * 0.83);
    heading.setBottomMargin(headingPixels * 0.83);
    c.setBlockFormat(heading);
    c.insertText(QStringLiteral("To Do List for %1").arg(DateText(day, locale_)),
                 CharFormatOf(PixelFont(headingPixels, true)));

    // Each note becomes a document of its own first: a note without text
    // (formatting alone) gets no row, as in the HTML file.
    std::vector<std::unique_ptr<QTextDocument>> notes(size_t(rows.size()));
    // Each task has a slot in notes, null where it has no printable note; noteRows counts the
    // extra table rows those notes need.
    int noteRows = 0;
    if (options_.includeNotes) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (!rows[i].notes)
                continue;
            auto note = std::make_unique<QTextDocument>();
            note->setUndoRedoEnabled(false);
            note->setDefaultFont(cellFont_);
            LoadNotesText(*rows[i].notes, note.get());
            if (!ExportNotesText(*note).isEmpty()) {
                notes[size_t(i)] = std::move(note);
                ++noteRows;
            }
            // Called, when set, after each note so loading many notes still lets the caller keep
            // its window responsive.
            if (responsive_)
                responsive_();
        }
    }

    const int columns = 1 + int(options_.doneColumn) + int(options_.priorityColumn) + int(options_.categoryColumn);
    const int subjectColumn = options_.doneColumn ? 1 : 0;
    const int priorityColumn = subjectColumn + 1;
    // Without a priority column, the category sits right after the subject. With the done and
    // category columns only, there are 3 columns, the subject at 1 and the category at 2, and
    // priorityColumn is never written.
    const int categoryColumn = priorityColumn + int(options_.priorityColumn);
    const QTextCharFormat cellText = CharFormatOf(cellFont_);

    // Every column but the subject's as wide as its widest word; the
    // subject takes the rest of the page.
    QStringList priorityTexts{QStringLiteral("Priority")};
    QStringList categoryTexts{QStringLiteral("Category")};
    for (const TaskRecord& t : rows) {
        priorityTexts << PriorityName(t.priority);
        if (t.category > 0)
            categoryTexts << categories.value(t.category);
    }
    QList<QTextLength> widths;
    if (options_.doneColumn)
        widths << QTextLength(QTextLength::PercentageLength, ColumnShare(cellFont_, {QStringLiteral("X"), QStringLiteral("MM")}));
    widths << QTextLength(QTextLength::VariableLength, 0);
    if (options_.priorityColumn)
        widths << QTextLength(QTextLength::PercentageLength, ColumnShare(cellFont_, priorityTexts));
    if (options_.categoryColumn)
        widths << QTextLength(QTextLength::PercentageLength, ColumnShare(cellFont_, categoryTexts));

    QTextTableFormat table;
    table.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    table.setColumnWidthConstraints(widths);
    table.setBorder(kBorder);
    table.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    table.setBorderBrush(QColor(Qt::gray));
    table.setBorderCollapse(true);
    table.setCellSpacing(0);
    table.setCellPadding(kCellPadding);
    // The first row is marked as a header, so the layout repeats it on each page the table runs
    // onto.
    table.setHeaderRowCount(1);
    c.movePosition(QTextCursor::End);
    // One header row, one row per task and one per kept note; the loop below must fill exactly
    // this many rows.
    QTextTable* t = c.insertTable(1 + int(rows.size()) + noteRows, columns, table);

    // The header row.
    const QColor headerColour(0xFF, 0xFF, 0xCC);
    if (options_.doneColumn)
        t->mergeCells(0, 0, 1, 2);
    PutText(t, 0, 0, QStringLiteral("Task"), cellText);
    if (options_.priorityColumn)
        PutText(t, 0, priorityColumn, QStringLiteral("Priority"), cellText);
    if (options_.categoryColumn)
        PutText(t, 0, categoryColumn, QStringLiteral("Category"), cellText);
    for (int column = 0; column < columns; ++column)
        SetCellBackground(t, 0, column, headerColour);

    const QColor doneColour(0xF8, 0xF8, 0xF8);
    const QColor notesColour(0xFF, 0xFF, 0xF0);
    int row = 1;
    // row runs one ahead of i for the header, plus one more after each note row, so notes sit
    // directly under their task.
    for (qsizetype i = 0; i < rows.size(); ++i, ++row) {
        const TaskRecord& task = rows[i];
        if (options_.doneColumn)
            PutText(t, row, 0, task.done ? QStringLiteral("X") : QString(2, QChar::Nbsp), cellText);
        QString subject = ShownFieldText(task.task);
        // CRLF is replaced first so the pair becomes one separator rather than two. Line
        // separators keep the subject in a single paragraph of its cell.
        subject.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
        subject.replace(u'\r', QChar::LineSeparator);
        subject.replace(u'\n', QChar::LineSeparator);
        PutText(t, row, subjectColumn, subject, cellText);
        if (options_.priorityColumn)
            PutText(t, row, priorityColumn, PriorityName(task.priority), cellText);
        if (options_.categoryColumn)
            PutText(t, row, categoryColumn, task.category > 0 ? categories.value(task.category) : QString(), cellText);
        if (task.done) {
            for (int column = 0; column < columns; ++column)
                SetCellBackground(t, row, column, doneColour);
        }
        if (const QTextDocument* note = notes[size_t(i)].get()) {
            ++row;
            // The note row spans every column and takes the done background when its task is
            // ticked.
            t->mergeCells(row, 0, 1, columns);
            SetCellBackground(t, row, 0, task.done ? doneColour : notesColour);
            QTextCursor cell = t->cellAt(row, 0).firstCursorPosition();
            // Plain notes keep their line breaks as line separators. Otherwise the note's document
            // is copied in as a fragment, so its formatting stays inside this cell.
            if (options_.removeFormatting) {
                QString plain = ExportNotesText(*note);
                plain.replace(u'\n', QChar::LineSeparator);
                cell.insertText(plain, cellText);
            } else {
                cell.insertFragment(QTextDocumentFragment(note));
            }
        }
        if (responsive_)
            responsive_();
    }
}

void PrintDocumentBuilder::Footer(const QDateTime& now)
{
    QTextCursor c(&doc_);
    startBlock(c);
    c.setBlockFormat(QTextBlockFormat());
    const QTextCharFormat small = CharFormatOf(PixelFont(9));
    // Two line separators leave a gap above the stamp within its single block; 9 px is 6.75 pt.
    c.insertText(QString(2, QChar::LineSeparator) + TimeText(now.time(), locale_) + u' ' + DateText(now.date(), locale_),
                 small);
}

}  // namespace tivomar
