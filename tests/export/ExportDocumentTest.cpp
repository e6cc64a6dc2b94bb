// The export document, line by line: saved through the driver for a fixed
// database, clock and locale, and compared byte for byte.
#include <QRegularExpression>
#include <QTextDocument>

#include "ExportFixture.h"
#include "notes/RtfToHtml.h"

using namespace tivomar;

namespace {

// The 23 lines that open every saved document before any task table. Body() relies on this count
// to cut them off.
QStringList Head()
{
    return {
        R"(<html><head><title>Tivomar Export</title></head><body bgcolor="white">)",
        R"(<font face="verdana">)",
        R"(<style type="text/css">)",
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
}

// The fixture's clock reads 2:05:09 PM on 3/11/2026, and SetUp selects the en_US locale, so this
// last line is the same in every save.
const QString kFooter = QStringLiteral(R"(<div style="font-size: 9px"><br /><br />2:05:09 PM 3/11/2026</div></body></html>)");

// Heading and header row when all three optional columns are on. Task spans two columns because
// the done column puts one extra cell before it in each row.
QStringList AllColumnsHead(const QString& date)
{
    return {
        QStringLiteral("<H2>To Do List for %1</H2>").arg(date),
        R"(<table class="todolist" width="100%" cellspacing="0" style="font-size: 12">)",
        "<tr>",
        R"(<td colspan="2" bgcolor="#FFFFCC">Task</td>)",
        R"(<td bgcolor="#FFFFCC">Priority</td>)",
        R"(<td bgcolor="#FFFFCC">Category</td>)",
        "</tr>",
    };
}

}  // namespace

// Adds a helper that saves a document and a helper that checks and strips its fixed head and
// footer, so each test compares only the lines that depend on its options.
class ExportDocumentTest : public ExportFixture {
protected:
    // The document as saved by "Save to HTML" into a fresh file.
    QByteArray saved(const ExportOptions& options)
    {
        // A new file name for each call (out1.html, out2.html, ...), so several saves in one test
        // never read back an earlier document.
        const QString path = home.file(QStringLiteral("out%1.html").arg(++saves_));
        // The scripted host hands this path to the save dialog, and the answer is used up by this
        // one save.
        host.saveAnswers = {path};
        prompts.answers = {MsgAnswer::No};  // do not open it
        PrintExport exporter(db, settings, clock, prompts, host);
        // EXPECT rather than ASSERT, so a wrong outcome is reported and the file is still read.
        EXPECT_EQ(exporter.RunPrintExport(options, false), PrintExport::Outcome::Saved);
        return readBytes(path);
    }

    // The lines of the document between its head and its footer.
    static QStringList Body(const QByteArray& bytes)
    {
        // linesOf also checks the leading BOM and the final CR LF before splitting.
        QStringList lines = linesOf(bytes);
        EXPECT_EQ(lines.mid(0, 23), Head());
        EXPECT_EQ(lines.last(), kFooter);
        // Skips the 23 head lines and drops the footer. A 30-line document gives the 6 lines at
        // indices 23 to 28.
        return lines.mid(23, lines.size() - 24);
    }

    // Only ever grows, so the file names stay unique for the life of one test.
    int saves_ = 0;
};

TEST_F(ExportDocumentTest, WholeDocumentsAreWrittenByteForByte)
{
    // Covers 3/10 to 3/13. 3/12 holds no tasks, so the expected body below has no heading or table
    // for it.
    ExportOptions rangeAll = Range(Yesterday(), Later());

    // With rangeMode left off, the export is for the clock's day, 3/11.
    ExportOptions todayBare;
    todayBare.doneColumn = todayBare.priorityColumn = todayBare.categoryColumn = false;
    todayBare.removeFormatting = true;
    // Filter 1 keeps only undone tasks (see the filter test), so only "Write report" remains.
    todayBare.filter = 1;
    todayBare.headingSize = QStringLiteral("H4");
    todayBare.fontSize = 8;

    struct Case {
        const char* what;
        ExportOptions options;
        QStringList body;
    };
    // Adjacent raw literals with no comma between them join into one line. So a task row and the
    // start of its notes row share a line, and each notes <br> ends a document line. Priorities
    // map from the stored numbers: 5 gives Highest, 4 High, 3 Medium, 2 Low, 1 Lowest. Category 0
    // gives &nbsp;. Notes that hold only formatting give no notes row. Done rows show X on
    // #F8F8F8.
    const Case cases[] = {
        {"range, every column, formatted notes", rangeAll,
         AllColumnsHead("3/10/2026")
             + QStringList{
                 R"(<tr><td width="10px">&nbsp;&nbsp;</td><td width="85%">Buy milk</td><td width="50px">Medium</td><td>Work</td></tr>)",
                 R"(<tr bgcolor="#F8F8F8"><td width="10px">X</td><td width="85%">Call &lt;Anna&gt; &amp; "Bob"</td><td width="50px">Highest</td><td>&nbsp;</td></tr>)"
                 R"(<tr><td bgcolor="#F8F8F8" colspan="4"><p align=left></font><font face="Verdana" size=2 style="font-size:10pt" color=#000000>Line one<br>)",
                 R"(Line two &amp; more<br>)",
                 R"(Line three<br>)",
                 R"(</td></tr>)",
                 QString::fromUtf8(R"(<tr><td width="10px">&nbsp;&nbsp;</td><td width="85%">Ελληνικά 日本語 😀</td><td width="50px">Lowest</td><td>R&amp;D &lt;lab&gt;</td></tr>)")
                     + R"(<tr><td bgcolor="#FFFFF0" colspan="4"><p align=left></font><font face="Arial" size=2 style="font-size:10pt" color=#000000>Tom <b>&amp; </b>Jerry &amp;lt;x&gt;<br>)",
                 R"(<p align=center>Centre<br>)",
                 R"(</td></tr>)",
                 R"(<tr bgcolor="#F8F8F8"><td width="10px">X</td><td width="85%">Only formatting</td><td width="50px">Low</td><td>Personal</td></tr>)",
                 "</table>"}
             + AllColumnsHead("3/11/2026")
             + QStringList{
                 R"(<tr><td width="10px">&nbsp;&nbsp;</td><td width="85%">Write report</td><td width="50px">High</td><td>Personal</td></tr>)"
                 R"(<tr><td bgcolor="#FFFFF0" colspan="4"><p align=left></font><font face="Verdana" size=2 style="font-size:10pt" color=#000000>Plain &amp;copy notes<br>)",
                 R"(</td></tr>)",
                 R"(<tr bgcolor="#F8F8F8"><td width="10px">X</td><td width="85%">Done today</td><td width="50px">Medium</td><td>Other</td></tr>)",
                 "</table>"}
             + AllColumnsHead("3/13/2026")
             + QStringList{
                 R"(<tr><td width="10px">&nbsp;&nbsp;</td><td width="85%">Later task</td><td width="50px">Medium</td><td>Work</td></tr>)",
                 "</table>"}},
        {"today, task column only, plain notes, only undone, H4 in 8", todayBare,
         {"<H4>To Do List for 3/11/2026</H4>",
          R"(<table class="todolist" width="100%" cellspacing="0" style="font-size: 8">)",
          "<tr>",
          R"(<td bgcolor="#FFFFCC">Task</td>)",
          "</tr>",
          R"(<tr><td width="85%">Write report</td></tr><tr><td bgcolor="#FFFFF0" colspan="1">Plain &amp;copy notes</td></tr>)",
          "</table>"}},
    };
    // SCOPED_TRACE names the failing case in the output.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = saved(c.options);
        // Compares line lists first so a failure shows which line differs. The next check then
        // pins the exact bytes, including the BOM and the CR LF endings.
        EXPECT_EQ(linesOf(bytes), Head() + c.body + QStringList{kFooter});
        EXPECT_EQ(bytes, document(Head() + c.body + QStringList{kFooter}));
    }
}

// All eight on/off combinations of the done, priority and category columns, checked on today's two
// tasks.
TEST_F(ExportDocumentTest, EveryColumnCombinationGivesItsCellsAndSpan)
{
    struct Case {
        bool done, priority, category;
        QStringList titles;  // header cells
        QString undoneRow;   // "Write report" with its plain notes
        QString doneRow;     // "Done today", no notes
    };
    const QString task = QStringLiteral(R"(<td width="85%">Write report</td>)");
    const QString doneTask = QStringLiteral(R"(<td width="85%">Done today</td>)");
    const QString prio = QStringLiteral(R"(<td width="50px">High</td>)");
    const QString donePrio = QStringLiteral(R"(<td width="50px">Medium</td>)");
    // The notes cell spans every column: one for the task, plus one for each enabled column. With
    // all three on, that is 1 + 3 = 4.
    const QString notes = QStringLiteral(R"(<tr><td bgcolor="#FFFFF0" colspan="%1">Plain &amp;copy notes</td></tr>)");
    // Undone tasks get this blank cell and done tasks get the X cell; neither appears unless the
    // done column is on.
    const QString tick = QStringLiteral(R"(<td width="10px">&nbsp;&nbsp;</td>)");
    const QString cross = QStringLiteral(R"(<td width="10px">X</td>)");
    // A done row is greyed only when the done column is shown. In the cases without it, "Done
    // today" opens with a plain <tr>.
    const QString grey = QStringLiteral(R"(<tr bgcolor="#F8F8F8">)");
    // Used whenever the done column is on, because the task title then also covers the extra done
    // cell.
    const QString taskTitle2 = QStringLiteral(R"(<td colspan="2" bgcolor="#FFFFCC">Task</td>)");
    const QString taskTitle = QStringLiteral(R"(<td bgcolor="#FFFFCC">Task</td>)");
    const QString prioTitle = QStringLiteral(R"(<td bgcolor="#FFFFCC">Priority</td>)");
    const QString catTitle = QStringLiteral(R"(<td bgcolor="#FFFFCC">Category</td>)");
    const Case cases[] = {
        {false, false, false, {taskTitle}, "<tr>" + task + "</tr>" + notes.arg(1), "<tr>" + doneTask + "</tr>"},
        {true, false, false, {taskTitle2}, "<tr>" + tick + task + "</tr>" + notes.arg(2), grey + cross + doneTask + "</tr>"},
        {false, true, false, {taskTitle, prioTitle}, "<tr>" + task + prio + "</tr>" + notes.arg(2),
         "<tr>" + doneTask + donePrio + "</tr>"},
        {false, false, true, {taskTitle, catTitle}, "<tr>" + task + "<td>Personal</td></tr>" + notes.arg(2),
         "<tr>" + doneTask + "<td>Other</td></tr>"},
        {true, true, false, {taskTitle2, prioTitle}, "<tr>" + tick + task + prio + "</tr>" + notes.arg(3),
         grey + cross + doneTask + donePrio + "</tr>"},
        {true, false, true, {taskTitle2, catTitle}, "<tr>" + tick + task + "<td>Personal</td></tr>" + notes.arg(3),
         grey + cross + doneTask + "<td>Other</td></tr>"},
        {false, true, true, {taskTitle, prioTitle, catTitle},
         "<tr>" + task + prio + "<td>Personal</td></tr>" + notes.arg(3), "<tr>" + doneTask + donePrio + "<td>Other</td></tr>"},
        {true, true, true, {taskTitle2, prioTitle, catTitle},
         "<tr>" + tick + task + prio + "<td>Personal</td></tr>" + notes.arg(4),
         grey + cross + doneTask + donePrio + "<td>Other</td></tr>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "done " << c.done << " priority " << c.priority << " category " << c.category);
        ExportOptions o;
        o.doneColumn = c.done;
        o.priorityColumn = c.priority;
        o.categoryColumn = c.category;
        // With formatting removed, the notes sit in a single cell with no font markup and are
        // escaped: "&copy" becomes "&amp;copy".
        o.removeFormatting = true;
        // No range, so the heading is for 3/11. Options left at their defaults give H2 and font
        // size 12.
        const QStringList expected = QStringList{
            "<H2>To Do List for 3/11/2026</H2>",
            R"(<table class="todolist" width="100%" cellspacing="0" style="font-size: 12">)", "<tr>"}
            + c.titles + QStringList{"</tr>", c.undoneRow, c.doneRow, "</table>"};
        EXPECT_EQ(Body(saved(o)), expected);
    }
}

// Filter 0 keeps all tasks, 1 only undone and 2 only done. A day whose tasks are all filtered out
// gets no heading and no table.
TEST_F(ExportDocumentTest, FiltersKeepTheirRowsAndDaysWithoutRowsLeaveNoTrace)
{
    const auto head = [](const char* date) {
        return QStringList{QStringLiteral("<H1>To Do List for %1</H1>").arg(QLatin1String(date)),
                           R"(<table class="todolist" width="100%" cellspacing="0" style="font-size: 16">)",
                           "<tr>", R"(<td bgcolor="#FFFFCC">Task</td>)", "</tr>"};
    };
    const auto row = [](const QString& subject) {
        return QStringLiteral(R"(<tr><td width="85%">%1</td></tr>)").arg(subject);
    };
    const QString greek = QString::fromUtf8("Ελληνικά 日本語 😀");
    struct Case {
        int filter;
        QStringList body;
    };
    // With filter 2, 3/13 disappears entirely, because its only task, "Later task", is undone.
    const Case cases[] = {
        {0, head("3/10/2026") + QStringList{row("Buy milk"), row(R"(Call &lt;Anna&gt; &amp; "Bob")"), row(greek),
                                            row("Only formatting"), "</table>"}
                + head("3/11/2026") + QStringList{row("Write report"), row("Done today"), "</table>"}
                + head("3/13/2026") + QStringList{row("Later task"), "</table>"}},
        {1, head("3/10/2026") + QStringList{row("Buy milk"), row(greek), "</table>"}
                + head("3/11/2026") + QStringList{row("Write report"), "</table>"}
                + head("3/13/2026") + QStringList{row("Later task"), "</table>"}},
        {2, head("3/10/2026") + QStringList{row(R"(Call &lt;Anna&gt; &amp; "Bob")"), row("Only formatting"), "</table>"}
                + head("3/11/2026") + QStringList{row("Done today"), "</table>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // Three extra days on each side (3/7 to 3/16). None of them holds tasks, so none of them
        // may add anything.
        ExportOptions o = Range(Yesterday().addDays(-3), Later().addDays(3));
        // Notes are off, so every task is a single row and only the filter decides what is shown.
        o.doneColumn = o.priorityColumn = o.categoryColumn = o.includeNotes = false;
        o.filter = c.filter;
        o.headingSize = QStringLiteral("H1");
        o.fontSize = 16;
        EXPECT_EQ(Body(saved(o)), c.body);
    }
}

// Quotes and non-Latin text pass unchanged, and entities that were already typed get their
// ampersand escaped again. CR LF, LF and a lone CR each become one <br>, and empty input stays
// empty.
TEST(EscapeHtmlText, EscapesMarkupAndAmpersandsAndTurnsEveryLineBreakIntoBr)
{
    const std::pair<QString, QString> cases[] = {
        {"a < b > c", "a &lt; b &gt; c"},
        {"Tom & Jerry", "Tom &amp; Jerry"},
        {"typed &lt; and &copy", "typed &amp;lt; and &amp;copy"},
        {R"(say "hi" 'there')", R"(say "hi" 'there')"},
        {QString::fromUtf8("Ελληνικά 日本語 😀"), QString::fromUtf8("Ελληνικά 日本語 😀")},
        {"one\r\ntwo\nthree\rfour", "one<br>two<br>three<br>four"},
        {"\r\n\r\n", "<br><br>"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(EscapeHtmlText(in), out) << in.toStdString();
}

// What a browser shows of the document is what the user typed.
TEST_F(ExportDocumentTest, SubjectsAndCategoriesReadBackAsTyped)
{
    // Markup characters, typed entities and scripts outside Latin-1, all of which must survive
    // both escaping and an HTML parse.
    const QStringList subjects = {
        QStringLiteral(R"(if a < b && c > d then "quote" 'single')"),
        QStringLiteral("typed &lt; and &copy; and &#65;"),
        QString::fromUtf8("Καλημέρα κόσμε"),
        QString::fromUtf8("日本語のタスク"),
        QString::fromUtf8("emoji 😀🎉 done"),
    };
    // A day the fixture leaves empty, so the document holds just these five tasks.
    const QDate day(2026, 4, 1);
    // Each task gets its own order id (1 to 5) and the category whose name needs escaping.
    for (int i = 0; i < subjects.size(); ++i)
        add(day, i + 1, false, subjects[i], 3, rdCategory, std::nullopt);
    ExportOptions o = Range(day, day);
    // QTextDocument parses the saved HTML and decodes entities. Its plain text is therefore what a
    // reader sees.
    QTextDocument browser;
    browser.setHtml(QString::fromUtf8(saved(o)));
    const QString shown = browser.toPlainText();
    for (const QString& s : subjects)
        EXPECT_TRUE(shown.contains(s)) << s.toStdString() << "\n" << shown.toStdString();
    // The category name must also come back decoded, not as "R&amp;D &lt;lab&gt;".
    EXPECT_TRUE(shown.contains(QStringLiteral("R&D <lab>")));
}

// CR LF and LF must give the same output. With strip on, three lines give two <br>. The converted
// form ends every paragraph, the last one too, with <br>, which gives three.
TEST(NotesForExport, LineBreaksReadTheSameWhateverTheTextHolds)
{
    for (bool strip : {true, false}) {
        SCOPED_TRACE(strip);
        const QString crlf = NotesForExport(QStringLiteral("one\r\ntwo\r\nthree"), strip);
        EXPECT_EQ(NotesForExport(QStringLiteral("one\ntwo\nthree"), strip), crlf);
        EXPECT_EQ(crlf.count(QStringLiteral("<br>")), strip ? 2 : 3);
    }
}

TEST(NotesForExport, NotesWithoutTextGiveNothing)
{
    // A null string, a lone NUL, and RTF that sets formatting but holds no text. Each must yield
    // an empty result whether or not formatting is stripped.
    const QString cases[] = {
        QString(),
        QString(QChar(u'\0')),
        QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\b\\i\\fs40}"),
        QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\ul\\cf1 }"),
    };
    for (const QString& notes : cases) {
        for (bool strip : {true, false})
            EXPECT_EQ(NotesForExport(notes, strip), QString()) << notes.toStdString();
    }
    // Absent notes also give an empty result.
    EXPECT_EQ(NotesForExport(std::nullopt, false), QString());
}

TEST(NotesForExport, ConversionThatCannotStartSaysSoInsteadOfGivingNoNotes)
{
    // A 20000-character plain-text document to pass to DocumentToHtmlStream.
    QTextDocument big;
    big.setPlainText(QString(20000, u'x'));
    bool refused = false;
    // NotesForExport is called from inside the callback given to DocumentToHtmlStream. There, the
    // rich conversion must throw ExportError rather than quietly return no notes.
    DocumentToHtmlStream(big, [&] {
        try {
            NotesForExport(QStringLiteral("Some notes"), false);
        } catch (const ExportError&) {
            refused = true;
        }
    });
    EXPECT_TRUE(refused);
    // Plain notes need no conversion and are unaffected.
    EXPECT_EQ(NotesForExport(QStringLiteral("Some notes"), true), QStringLiteral("Some notes"));
}

// Every character the conversion could borrow for an ampersand.
QString AllStandIns()
{
    // Builds the 30 code points from 0xFDD2 through 0xFDEF inclusive, to put in front of ordinary
    // text in the last ampersand case.
    QString all;
    // char16_t reaches 0xFDF0 after the last pass, so the loop ends without wrapping.
    for (char16_t c = 0xFDD2; c <= 0xFDEF; ++c)
        all += QChar(c);
    return all;
}

TEST(NotesForExport, AmpersandsAreEscapedWhereverTheyComeFrom)
{
    // Ampersands written as an RTF hex escape, as a Unicode escape, in a font name (which ends up
    // in the face attribute), in plain text, and in plain text preceded by the AllStandIns
    // characters. Each must come out as &amp;.
    const std::pair<QString, QString> cases[] = {
        {R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 Tom \'26 Jerry\par})", "Tom &amp; Jerry"},
        {R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 A\u38?B &lt;\par})", "A&amp;B &amp;lt;"},
        {R"({\rtf1\ansi{\fonttbl{\f0 Fish & Chips;}}\f0 x\par})", R"(face="Fish &amp; Chips")"},
        {"a & b &amp; c", "a &amp; b &amp;amp; c"},
        {AllStandIns() + "a & b", "a &amp; b"},
    };
    // Matches any ampersand not followed by one of the entity names that the output is allowed to
    // contain. A single such match fails the case.
    static const QRegularExpression bareAmpersand(QStringLiteral("&(?!amp;|lt;|gt;|nbsp;|#8226;)"));
    for (const auto& [notes, expected] : cases) {
        // Strip is off, so each case goes through the rich conversion.
        const QString html = NotesForExport(notes, false);
        EXPECT_TRUE(html.contains(expected)) << html.toStdString();
        EXPECT_FALSE(html.contains(bareAmpersand)) << html.toStdString();
    }
}

// The notes are converted several at a time; each still lands under its task.
TEST_F(ExportDocumentTest, EveryNotesRowFollowsItsOwnTaskOnALongDay)
{
    // A day the fixture leaves empty. All 60 tasks share it, and every third task is done.
    const QDate day(2026, 5, 1);
    // The inserts run inside one transaction and are committed together below.
    TaskDatabase::Transaction adding(db);
    for (int i = 1; i <= 60; ++i) {
        // Each task's notes carry its own number in bold, so a notes row attached to the wrong
        // task shows the wrong number. The double space after \b0 is there because one space ends
        // the control word.
        add(day, i, i % 3 == 0, QStringLiteral("Task %1").arg(i), 3, 1,
            QStringLiteral(R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 Notes of \b %1\b0  & more\par})").arg(i));
    }
    adding.commit();
    // A one-day range with no extra columns. Notes are left at the default, formatting kept.
    ExportOptions o;
    o.rangeMode = true;
    o.from = o.to = day;
    o.doneColumn = o.priorityColumn = o.categoryColumn = false;
    const QStringList body = Body(saved(o));
    // 5 heading and header lines, then two lines per task (its row with the first notes line, then
    // "</td></tr>"), then "</table>": 5 + 120 + 1 = 126.
    ASSERT_EQ(body.size(), 5 + 60 * 2 + 1);
    for (int i = 1; i <= 60; ++i) {
        // Task i's line is at index 5 + 2(i - 1); task 3 is at index 9. Notes of done tasks (3, 6,
        // ...) take #F8F8F8, all others #FFFFF0.
        EXPECT_EQ(body[5 + 2 * (i - 1)],
                  QStringLiteral(R"(<tr><td width="85%">Task %1</td></tr><tr><td bgcolor="%2" colspan="1"><p align=left></font><font face="Arial" size=3 style="font-size:12pt" color=#000000>Notes of <b>%1</b> &amp; more<br>)")
                      .arg(i)
                      .arg(i % 3 == 0 ? "#F8F8F8" : "#FFFFF0"));
    }
}
