// The document built for printing: every task and note inside its day's
// table, no note's formatting leaking out, no column splitting a word.
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>

#include "ExportFixture.h"

using namespace tivomar;

namespace {

// Collects only the direct child frames of the root that are tables, in document order, so a table
// nested inside a cell is never counted and tables[0] is the earlier day's table.
QList<QTextTable*> TablesOf(QTextDocument& doc)
{
    QList<QTextTable*> tables;
    for (QTextFrame* f : doc.rootFrame()->childFrames()) {
        if (auto* t = qobject_cast<QTextTable*>(f))
            tables << t;
    }
    return tables;
}

QString CellText(QTextTable* table, int row, int column)
{
    // Selecting from the cell's first to its last cursor position takes the whole cell;
    // selectedText joins several blocks with the Unicode paragraph separator, not '\n', so only
    // single-block cells compare cleanly with plain strings.
    const QTextTableCell cell = table->cellAt(row, column);
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return c.selectedText();
}

// Whether every block of the cell was laid out on a single line.
bool OnOneLine(QTextTable* table, int row, int column)
{
    // Blocks that have not been laid out report a line count of zero, so an unlaid document passes
    // vacuously; the caller must force a layout first, as the width test does.
    const QTextTableCell cell = table->cellAt(row, column);
    for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
        const QTextBlock b = it.currentBlock();
        if (b.isValid() && b.layout() && b.layout()->lineCount() > 1)
            return false;
    }
    return true;
}

}  // namespace

// Adds two days of tasks in the Errands category, with a note on each day's first task, and builds
// the print document through ExportDocument; errands holds the category id that SetUp gets back.
class PrintDocumentTest : public ExportFixture {
protected:
    void SetUp() override
    {
        // The base SetUp must run first because it provides db, the clock and the add helper used
        // below.
        ExportFixture::SetUp();
        // Two days whose notes leave an italic open, bold and colour, and a
        // category that the old fixed columns split.
        errands = db.AddCategory(QStringLiteral("Errands"), 0xFF);
        // The first task of each day carries an RTF note and the second has none (std::nullopt),
        // so with notes on, each table's notes row sits between the two task rows.
        add(Later().addDays(1), 1, false, QStringLiteral("Post the letters"), 3, errands,
            QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
                           "\\f0 An \\i italic left open \\b and bold \\cf1 red\\par"));
        add(Later().addDays(1), 2, false, QStringLiteral("Second of the day"), 3, errands, std::nullopt);
        // This note has no font table and opens italic without closing it, so it checks that a
        // bare note does not spill its italic either.
        add(Later().addDays(2), 1, true, QStringLiteral("Next day"), 3, errands,
            QStringLiteral("{\\rtf1\\ansi\\i Still italic?\\par}"));
        add(Later().addDays(2), 2, false, QStringLiteral("Last of all"), 3, errands, std::nullopt);
    }

    // The document as Print would hand it on.
    bool build(QTextDocument& doc, const ExportOptions& options)
    {
        ExportDocument writer(db, prompts);
        // A fixed locale makes the heading and footer formatting the same on every machine; the
        // exact strings checked at the end of the first test depend on it.
        writer.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        // The footer's time comes from the fixture clock, not the wall clock, which makes the end
        // of the document predictable.
        return writer.WritePrintDocument(doc, ExportMode::Range, options, Today(), clock.now());
    }

    // Set in SetUp and reused by the wrap test for its extra long task.
    int errands = 0;
};

TEST_F(PrintDocumentTest, EveryTaskAndNoteStaysInItsDaysTableWhateverTheNotesSetting)
{
    struct Case {
        const char* what;
        bool notes;
        bool removeFormatting;
    };
    // Each case builds a fresh document, so nothing left over from one notes setting can hide a
    // fault in the next.
    for (const Case& c : {Case{"formatted notes", true, false}, Case{"plain notes", true, true},
                          Case{"no notes", false, false}}) {
        SCOPED_TRACE(c.what);
        ExportOptions options = Range(Later().addDays(1), Later().addDays(2));
        options.includeNotes = c.notes;
        options.removeFormatting = c.removeFormatting;
        QTextDocument doc;
        ASSERT_TRUE(build(doc, options));

        const QList<QTextTable*> tables = TablesOf(doc);
        ASSERT_EQ(tables.size(), 2);
        // One header row, two task rows and, with notes, one notes row: 4 rows with notes and 3
        // without.
        const int notesRows = c.notes ? 1 : 0;
        for (QTextTable* t : tables) {
            EXPECT_EQ(t->rows(), 1 + 2 + notesRows);
            EXPECT_EQ(t->columns(), 4);
        }
        EXPECT_EQ(CellText(tables[0], 0, 0), QStringLiteral("Task"));
        EXPECT_EQ(CellText(tables[0], 1, 1), QStringLiteral("Post the letters"));
        EXPECT_EQ(CellText(tables[0], 1, 3), QStringLiteral("Errands"));
        // The second task's row moves down by the notes row: row 3 with notes, row 2 without.
        EXPECT_EQ(CellText(tables[0], 1 + notesRows + 1, 1), QStringLiteral("Second of the day"));
        EXPECT_EQ(CellText(tables[1], 1, 1), QStringLiteral("Next day"));
        EXPECT_EQ(CellText(tables[1], 1 + notesRows + 1, 1), QStringLiteral("Last of all"));
        if (c.notes) {
            // The RTF control words are gone and only the note's words remain, whether or not
            // formatting is kept.
            EXPECT_EQ(CellText(tables[0], 2, 0), QStringLiteral("An italic left open and bold red"));
            EXPECT_EQ(CellText(tables[1], 2, 0), QStringLiteral("Still italic?"));
            // The format at the note's last position is italic only when formatting is kept, which
            // shows that the open italic reaches the end of the note and that removeFormatting
            // drops it.
            const QTextCharFormat noteText = tables[0]->cellAt(2, 0).lastCursorPosition().charFormat();
            EXPECT_EQ(noteText.fontItalic(), !c.removeFormatting);
        }

        // Nothing outside the tables takes on a note's formatting.
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            // QTextDocument::begin walks every block, including those inside table cells; those
            // are skipped so that only the headings and the footer are checked.
            if (QTextCursor(b).currentTable())
                continue;
            for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                EXPECT_FALSE(f.fontItalic()) << it.fragment().text().toStdString();
                // fontFamilies is a QVariant, so a fragment with no family set yields an empty
                // first entry and fails here just like a wrong family would.
                EXPECT_EQ(f.fontFamilies().toStringList().value(0), QStringLiteral("Verdana"))
                    << it.fragment().text().toStdString();
            }
        }
        EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("To Do List for 3/15/2026")))
            << doc.toPlainText().toStdString();
        EXPECT_TRUE(doc.toPlainText().endsWith(QStringLiteral("2:05:09 PM 3/11/2026")));
    }
}

TEST_F(PrintDocumentTest, NarrowColumnsKeepTheirWordsWholeAndTheSubjectTakesTheRest)
{
    // A third task on the first day becomes that table's last row, which is the row checked for
    // wrapping at the end.
    add(Later().addDays(1), 3, false, QStringLiteral("A subject long enough to need more than one line even in the "
                                                     "smallest of the font sizes, so that it has to wrap somewhere "
                                                     "and shows where the rest of the page went to in the end"),
        3, errands, std::nullopt);
    for (const int fontSize : {8, 12, 16}) {
        SCOPED_TRACE(fontSize);
        ExportOptions options = Range(Later().addDays(1), Later().addDays(1));
        options.fontSize = fontSize;
        QTextDocument doc;
        ASSERT_TRUE(build(doc, options));
        // The width of an A4 page less the printing margins, in pixels.
        doc.setPageSize(QSizeF(643, 900));
        // Without this forced layout every block's lineCount stays at zero and OnOneLine would
        // pass for any column width.
        doc.documentLayout()->documentSize();  // lays the document out

        QTextTable* t = TablesOf(doc).value(0);
        ASSERT_TRUE(t);
        for (int row = 0; row < t->rows(); ++row) {
            for (int column : {0, 2, 3}) {
                // Cells that span several columns are skipped; only the single narrow cells of
                // columns 0, 2 and 3 must keep to one line.
                if (t->cellAt(row, column).columnSpan() == 1) {
                    EXPECT_TRUE(OnOneLine(t, row, column)) << row << " " << CellText(t, row, column).toStdString();
                }
            }
        }
        // The narrow columns take a small share each; the subject the rest.
        const QList<QTextLength> widths = t->format().columnWidthConstraints();
        ASSERT_EQ(widths.size(), 4);
        EXPECT_EQ(widths[1].type(), QTextLength::VariableLength);
        qreal narrow = 0;
        for (int column : {0, 2, 3}) {
            EXPECT_EQ(widths[column].type(), QTextLength::PercentageLength);
            narrow += widths[column].rawValue();
        }
        EXPECT_LT(narrow, 50);
        // The wrap is checked only at 12 and 16 points; at 8 points the long subject's line count
        // is not checked.
        if (fontSize >= 12) {
            EXPECT_FALSE(OnOneLine(t, t->rows() - 1, 1));  // the long subject wraps instead
        }
    }
}
