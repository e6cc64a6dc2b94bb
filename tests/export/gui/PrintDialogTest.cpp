// The print dialog: its controls and their rules, the remembered choices
// and the three actions.
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>

#include "PrintDialogFixture.h"

TEST_F(PrintDialog, OpensWithEveryControlInPlaceAndTheFirstStartChoices)
{
    auto d = open();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Print"));
    // Widgets are looked up by their exact object names, as written here, so renaming any of them
    // fails this check.
    for (const char* name : {"lblDesign", "lblAdvancedExport", "lblAdvancedExportShaddow", "imgPrintIconBig",
                             "lnDesign(2)", "fraOutput", "optTodayToDoList", "optRange", "dtDate", "dtDate2",
                             "fraFilter", "cmbFilterDoneUndone", "fraOptions", "cmbFontSize", "cmbHeadingSize",
                             "chkNotes", "chkStripFormatting", "fraColumns", "chkCheckbox", "chkPriority", "chkType",
                             "fraPrint", "cmdPreview", "cmdPrint", "cmdSaveToHtml", "cmdClose"})
        EXPECT_NE(d->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(d->lblAdvancedExport->text(), QStringLiteral("Print"));

    const std::pair<QAbstractButton*, const char*> captions[] = {
        {d->optTodayToDoList, "&Today To-Do List"}, {d->optRange, "&Range"},
        {d->chkNotes, "&Include task notes"},      {d->chkStripFormatting, "&Remove Notes Formatting"},
        {d->chkCheckbox, "&Done/undone checkbox"}, {d->chkPriority, "&Priority"},
        {d->chkType, "&Category"},                 {d->cmdPreview, "Pre&view"},
        {d->cmdPrint, "&Print"},                   {d->cmdSaveToHtml, "&Save to HTML"},
        {d->cmdClose, "&Close"}};
    for (const auto& [button, caption] : captions)
        EXPECT_EQ(button->text(), QLatin1String(caption));
    for (QPushButton* b : {d->cmdPreview, d->cmdPrint, d->cmdSaveToHtml})
        EXPECT_TRUE(b->font().bold());
    EXPECT_EQ(d->fraOutput->title(), QStringLiteral("What to print"));
    EXPECT_EQ(d->fraFilter->title(), QStringLiteral("Filter"));
    EXPECT_EQ(d->fraOptions->title(), QStringLiteral("Options"));
    EXPECT_EQ(d->fraColumns->title(), QStringLiteral("Columns"));
    EXPECT_EQ(d->fraPrint->title(), QStringLiteral("Print"));
    EXPECT_EQ(d->lblFontSize->text(), QStringLiteral("Font size:"));
    EXPECT_EQ(d->lblHeadingSize->text(), QStringLiteral("Headings size:"));
    EXPECT_EQ(d->lblTo->text(), QStringLiteral("to"));

    EXPECT_EQ(itemsOf(d->cmbFilterDoneUndone),
              (QStringList{"All tasks", "Only undone tasks", "Only done tasks"}));
    // The font sizes run from largest to smallest.
    EXPECT_EQ(itemsOf(d->cmbFontSize), (QStringList{"16", "12", "10", "9", "8"}));
    EXPECT_EQ(itemsOf(d->cmbHeadingSize), (QStringList{"H1", "H2", "H3", "H4", "H5", "H6"}));

    // The settings file of a first start: all columns, notes, 12 and H2.
    EXPECT_TRUE(d->optTodayToDoList->isChecked());
    EXPECT_EQ(d->dtDate->date(), Today());
    EXPECT_EQ(d->dtDate2->date(), Today());
    EXPECT_TRUE(d->dtDate->isEnabled() && d->dtDate2->isEnabled());
    EXPECT_EQ(d->cmbFilterDoneUndone->currentIndex(), 0);
    EXPECT_EQ(d->cmbFontSize->currentText(), QStringLiteral("12"));
    EXPECT_EQ(d->cmbHeadingSize->currentText(), QStringLiteral("H2"));
    EXPECT_TRUE(d->chkCheckbox->isChecked() && d->chkPriority->isChecked() && d->chkType->isChecked());
    EXPECT_TRUE(d->chkNotes->isChecked());
    EXPECT_FALSE(d->chkStripFormatting->isChecked());
    EXPECT_TRUE(d->chkStripFormatting->isEnabled());
}

TEST_F(PrintDialog, OptionsEnableThePickersAndNotesTheFormattingBox)
{
    auto d = open();
    d->show();
    // The dialog has to be the active window for the key press below to reach the focused option.
    QApplication::setActiveWindow(d.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    d->optTodayToDoList->click();
    EXPECT_FALSE(d->dtDate->isEnabled() || d->dtDate2->isEnabled());
    d->optRange->click();
    EXPECT_TRUE(d->dtDate->isEnabled() && d->dtDate2->isEnabled());
    // A key on an option moves the choice and applies the rule.
    d->optRange->setFocus();
    // Up on the Range option moves the choice to Today within the group; processEvents lets the
    // toggle handler disable the pickers before the checks.
    QTest::keyClick(d->optRange, Qt::Key_Up);
    QCoreApplication::processEvents();
    EXPECT_TRUE(d->optTodayToDoList->isChecked());
    EXPECT_FALSE(d->dtDate->isEnabled() || d->dtDate2->isEnabled());

    // The formatting box is checked first, so turning notes off must disable it while keeping its
    // check.
    d->chkStripFormatting->setChecked(true);
    d->chkNotes->click();
    EXPECT_FALSE(d->chkStripFormatting->isEnabled());
    EXPECT_TRUE(d->chkStripFormatting->isChecked());
    d->chkNotes->click();
    EXPECT_TRUE(d->chkStripFormatting->isEnabled());
}

TEST_F(PrintDialog, StoredChoicesOpenWithTheirTolerances)
{
    struct Case {
        const char* key;
        const char* value;
        std::function<bool(frmPrint&)> shows;
    };
    // Each maker returns a check on the opened dialog, so one table can hold checks of different
    // controls.
    const auto filter = [](int i) { return [i](frmPrint& d) { return d.cmbFilterDoneUndone->currentIndex() == i; }; };
    const auto font = [](const char* t) { return [t](frmPrint& d) { return d.cmbFontSize->currentText() == QLatin1String(t); }; };
    const auto heading = [](const char* t) { return [t](frmPrint& d) { return d.cmbHeadingSize->currentText() == QLatin1String(t); }; };
    // Stored values are read with tolerance: a FilterTasks outside 0 to 2 or not a number opens as
    // index 0, a font size not in the list opens as 12 and "10pt" as 10, and a heading other than
    // H1 to H6, including lower case "h3", opens as H2; fractional filters open as the table
    // shows.
    const Case cases[] = {
        {"FilterTasks", "1.5", filter(2)},  {"FilterTasks", "0.5", filter(0)}, {"FilterTasks", "2", filter(2)},
        {"FilterTasks", "1", filter(1)},    {"FilterTasks", "3", filter(0)},   {"FilterTasks", "2.5", filter(0)},
        {"FilterTasks", "-1", filter(0)},   {"FilterTasks", "done", filter(0)},
        {"FontSize", "11", font("12")},     {"FontSize", "8", font("8")},     {"FontSize", "16", font("16")},
        {"FontSize", "", font("12")},       {"FontSize", "10pt", font("10")},
        {"HeadingSize", "h3", heading("H2")}, {"HeadingSize", "H5", heading("H5")}, {"HeadingSize", "", heading("H2")},
        {"HeadingSize", "H7", heading("H2")},
        {"NoColDone", "1", [](frmPrint& d) { return !d.chkCheckbox->isChecked() && d.chkPriority->isChecked(); }},
        {"NoColPriority", "2", [](frmPrint& d) { return !d.chkPriority->isChecked(); }},
        {"NoColType", "0", [](frmPrint& d) { return d.chkType->isChecked(); }},
        {"IncludeNotes", "0", [](frmPrint& d) { return !d.chkNotes->isChecked() && !d.chkStripFormatting->isEnabled(); }},
        {"IncludeNotes", "2", [](frmPrint& d) { return !d.chkNotes->isChecked(); }},
        {"RemoveFormatting", "1", [](frmPrint& d) { return d.chkStripFormatting->isChecked(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << "=" << c.value);
        // Each case writes a single key after startAfresh and opens a new dialog, which must read
        // that key when it is built.
        startAfresh();
        settings().WriteSetting(kExport, QLatin1String(c.key), QLatin1String(c.value));
        auto d = open();
        EXPECT_TRUE(c.shows(*d));
    }
}

TEST_F(PrintDialog, EveryWayOfClosingWritesTheChoicesWhichOpenAgainAsLeft)
{
    const std::function<void(frmPrint&)> ways[] = {
        [](frmPrint& d) { d.cmdClose->click(); },
        [](frmPrint& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](frmPrint& d) { d.close(); },
    };
    int way = 0;
    for (const auto& closeIt : ways) {
        SCOPED_TRACE(way);
        startAfresh();
        {
            auto d = open();
            d->show();
            // The values change with each way of closing, so each pass writes values that differ
            // from the last one: way 0 writes filter 2 and H6, way 1 filter 1 and H5, way 2 filter
            // 0 and H4.
            const bool odd = way % 2;
            d->chkCheckbox->setChecked(false);
            d->chkPriority->setChecked(odd);
            d->chkType->setChecked(false);
            d->chkStripFormatting->setChecked(true);
            // A click, unlike setChecked, runs the handler that disables the formatting box while
            // it stays checked.
            d->chkNotes->click();  // off
            d->cmbFilterDoneUndone->setCurrentIndex(2 - way);
            d->cmbFontSize->setCurrentIndex(4);
            d->cmbHeadingSize->setCurrentIndex(5 - way);
            closeIt(*d);
            EXPECT_FALSE(d->isVisible());
        }
        // A NoCol value of 1 means the column is left out; font index 4 is "8" in the list above.
        const QStringList expected = {"1", way % 2 ? "0" : "1", "1", "0", "1", QString::number(2 - way), "8",
                                      QStringLiteral("H%1").arg(6 - way)};
        QStringList written;
        for (const char* key : {"NoColDone", "NoColPriority", "NoColType", "IncludeNotes", "RemoveFormatting",
                                "FilterTasks", "FontSize", "HeadingSize"})
            written << setting(key);
        EXPECT_EQ(written, expected);

        auto again = open();
        EXPECT_FALSE(again->chkCheckbox->isChecked());
        EXPECT_EQ(again->chkPriority->isChecked(), bool(way % 2));
        EXPECT_FALSE(again->chkType->isChecked());
        EXPECT_FALSE(again->chkNotes->isChecked());
        EXPECT_TRUE(again->chkStripFormatting->isChecked());
        EXPECT_FALSE(again->chkStripFormatting->isEnabled());
        EXPECT_EQ(again->cmbFilterDoneUndone->currentIndex(), 2 - way);
        EXPECT_EQ(again->cmbFontSize->currentText(), QStringLiteral("8"));
        EXPECT_EQ(again->cmbHeadingSize->currentText(), QStringLiteral("H%1").arg(6 - way));
        EXPECT_TRUE(again->optTodayToDoList->isChecked());  // the range is not remembered
        ++way;
    }
}

TEST_F(PrintDialog, ARangeEndingBeforeItStartsIsRefusedByAllThreeButtons)
{
    addTasks(Today(), {QStringLiteral("a")});
    auto d = open();
    range(*d, Today(), Today().addDays(-1));
    // Each of the three buttons must show the warning and do nothing else: no file dialog, no
    // scratch file and no pending request.
    for (QPushButton* b : {d->cmdPreview, d->cmdPrint, d->cmdSaveToHtml}) {
        SCOPED_TRACE(b->objectName().toStdString());
        messages().clearShown();
        b->click();
        ASSERT_EQ(messages().shown().size(), 1);
        EXPECT_EQ(messages().shown().first().text, kInvalid);
        EXPECT_EQ(messages().shown().first().icon, MsgIcon::Warning);
        EXPECT_EQ(desktop().asked(), 0);
        EXPECT_FALSE(QFile::exists(scratch()));
        EXPECT_FALSE(d->exporter().requests.PrintRequested || d->exporter().requests.PreviewRequested);
    }
    // One day is a range too.
    messages().clearShown();
    // From and to on the same day is accepted; the preview is scripted to close at once and its
    // text is recorded.
    d->dtDate2->setDate(Today());
    desktop().setNextPreviewClosed();
    d->cmdPreview->click();
    EXPECT_TRUE(messages().shown().isEmpty());
    ASSERT_EQ(desktop().previewedTexts.size(), 1);
    EXPECT_TRUE(desktop().previewedTexts.first().contains(QStringLiteral("a")));
}

TEST_F(PrintDialog, PrintingToAPdfFileGivesEveryTaskOfTheRange)
{
    const QStringList subjects = {
        QStringLiteral("Plain Latin task"), QString::fromUtf8("Ελληνική εργασία"),
        QString::fromUtf8("Русская задача"), QString::fromUtf8("日本語のタスク"),
        QStringLiteral("Tom & Jerry <both>"),
    };
    // Two subjects yesterday and three tomorrow, in several scripts and with markup characters;
    // the task five days on lies outside the range.
    addTasks(Today().addDays(-1), subjects.mid(0, 2));
    addTasks(Today().addDays(1), subjects.mid(2));
    // The note goes on tomorrow's first task, so notes must print within the range too.
    db().SetNotes(Today().addDays(1), 1, QString::fromUtf8("Notizen für später"));
    addTasks(Today().addDays(5), {QStringLiteral("Outside the range")});

    auto d = open();
    range(*d, Today().addDays(-1), Today().addDays(1));
    const QString pdf = home.file(QStringLiteral("printed.pdf"));
    desktop().setNextPrintToPdf(pdf);
    d->cmdPrint->click();

    EXPECT_TRUE(messages().shown().isEmpty());
    EXPECT_FALSE(d->exporter().requests.PrintRequested);
    ASSERT_TRUE(QFile::exists(pdf));
    // pdftotext lays the page out in lines; spaces may come out doubled.
    const QString text = pdfText(pdf).simplified();
    for (const QString& s : subjects)
        EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Notizen für später")));
    EXPECT_FALSE(text.contains(QStringLiteral("Outside the range")));
    EXPECT_FALSE(QFile::exists(scratch()));  // printing writes no file
}

TEST_F(PrintDialog, CancelledPrintAndPreviewLeaveNothingPending)
{
    addTasks(Today(), {QStringLiteral("a")});
    auto d = open();
    // An empty PDF path stands for cancelling the print dialog.
    desktop().setNextPrintToPdf(QString());  // cancel
    d->cmdPrint->click();
    desktop().setNextPreviewClosed();
    d->cmdPreview->click();
    EXPECT_EQ(desktop().previewedTexts.size(), 1);
    EXPECT_FALSE(d->exporter().requests.PrintRequested || d->exporter().requests.PreviewRequested);
    // The document built for the cancelled actions stays in the dialog.
    EXPECT_TRUE(d->printDocument().toPlainText().contains(QStringLiteral("To Do List for")));
    EXPECT_TRUE(messages().shown().isEmpty());
}

TEST_F(PrintDialog, SaveToHtmlWritesTheChosenFileAndTheDialogStaysOpen)
{
    addTasks(Today(), {QString::fromUtf8("Αποθήκευση")});
    auto d = open();
    d->show();
    const QString path = home.file(QStringLiteral("saved"));
    desktop().setNextSaveFile(path);
    messages().setNextAnswer(MsgAnswer::No);  // do not open it
    d->cmdSaveToHtml->click();
    // The name was chosen without an extension, so .html is added on disk while LastFile keeps
    // "saved".
    const QByteArray bytes = readBytes(path + QStringLiteral(".html"));
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF<html>"));
    EXPECT_TRUE(bytes.contains(QString::fromUtf8("Αποθήκευση").toUtf8()));
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(setting("LastFile"), QStringLiteral("saved"));
}

TEST_F(PrintDialog, NoSecondActionStartsWhileADocumentIsWritten)
{
    addTasksWithLongNotes();
    auto d = open();
    d->show();
    int triedDuringWriting = 0;
    bool buttonsLocked = true;
    QTimer poll;
    // With a zero interval the timer fires whenever the event loop runs, which includes the times
    // writing lets events through, so each tick can act while the document is being written.
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!d->writingDocument())
            return;
        ++triedDuringWriting;
        for (QPushButton* b : {d->cmdPreview, d->cmdPrint, d->cmdSaveToHtml})
            buttonsLocked = buttonsLocked && !b->isEnabled();
        // Calling the slots directly gets past the disabled buttons, so the refusal has to come
        // from the slots themselves.
        d->cmdPrint_Click();
        d->cmdSaveToHtml_Click();
    });
    poll.start();
    desktop().setNextPreviewClosed();
    d->cmdPreview->click();
    // click returns only once the preview has run to its end, so the polling stops after the whole
    // action.
    poll.stop();

    EXPECT_GT(triedDuringWriting, 0);
    EXPECT_TRUE(buttonsLocked);
    EXPECT_EQ(desktop().previewedTexts.size(), 1);
    // asked() stays at one and no message shows, so the calls made during writing neither opened a
    // dialog nor warned.
    EXPECT_EQ(desktop().asked(), 1);
    EXPECT_TRUE(messages().shown().isEmpty());
    // Once the document is written, all three buttons are enabled again.
    for (QPushButton* b : {d->cmdPreview, d->cmdPrint, d->cmdSaveToHtml})
        EXPECT_TRUE(b->isEnabled());
}


// Notes keep their formatting to their own cell: every task of each day
// stays in its table, nothing after a note turns italic, and the narrow
// columns keep their words whole, whatever the notes setting.
TEST_F(PrintDialog, PrintedTablesHoldEveryTaskWithWholeWordsWhateverTheNotes)
{
    const int errands = db().AddCategory(QStringLiteral("Errands"), 0xFF);
    const QDate first = Today();
    const QDate second = Today().addDays(1);
    const QStringList subjects = {QStringLiteral("Post the letters"), QStringLiteral("Second of the day"),
                                  QStringLiteral("Next day"), QStringLiteral("Last of all")};
    addTasks(first, subjects.mid(0, 2));
    addTasks(second, subjects.mid(2));
    for (const QDate& day : {first, second}) {
        // Every task of both days is put in Errands, so each row on the page should end in that
        // category.
        for (const TaskRecord& t : db().DayTasks(day))
            db().SetCategory(day, t.orderId, errands);
    }
    db().SetNotes(first, 1, QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red200\\green0\\blue0;}"
                                           "\\f0 An \\i italic left open \\b and bold \\cf1 red\\par"));
    // The second day's note is bold, with italic explicitly off.
    db().SetNotes(second, 1, QStringLiteral("{\\rtf1\\ansi\\b Bold \\i0 note\\par}"));

    struct Case {
        const char* what;
        bool notes;
        bool strip;
    };
    for (const Case& c : {Case{"formatted notes", true, false}, Case{"plain notes", true, true},
                          Case{"no notes", false, false}}) {
        SCOPED_TRACE(c.what);
        auto d = open();
        range(*d, first, second);
        d->chkNotes->setChecked(c.notes);
        d->chkStripFormatting->setChecked(c.strip);
        // Each case prints to its own PDF, named by the first word of the case: formatted, plain
        // or no.
        const QString pdf = home.file(QStringLiteral("%1.pdf").arg(QString::fromLatin1(c.what).section(u' ', 0, 0)));
        desktop().setNextPrintToPdf(pdf);
        d->cmdPrint->click();
        ASSERT_TRUE(QFile::exists(pdf));

        // Each day's table holds the header, both tasks and the first task's notes.
        QList<QTextTable*> tables;
        for (QTextFrame* f : d->printDocument().rootFrame()->childFrames()) {
            if (auto* t = qobject_cast<QTextTable*>(f))
                tables << t;
        }
        ASSERT_EQ(tables.size(), 2);
        for (QTextTable* t : tables)
            EXPECT_EQ(t->rows(), c.notes ? 4 : 3);
        // The same check as in the document test, now on the document the dialog itself printed:
        // nothing outside a table may be italic.
        for (QTextBlock b = d->printDocument().begin(); b.isValid(); b = b.next()) {
            if (QTextCursor(b).currentTable())
                continue;
            for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
                EXPECT_FALSE(it.fragment().charFormat().fontItalic()) << it.fragment().text().toStdString();
        }

        // On the page: whole words in the narrow columns, each task on its row.
        const QString text = pdfText(pdf, true);
        for (const char* word : {"Priority", "Category", "Medium", "Errands"}) {
            // Word boundaries make a word broken across two lines fail to match.
            const QRegularExpression whole(QStringLiteral("\\b%1\\b").arg(QLatin1String(word)));
            EXPECT_TRUE(text.contains(whole)) << word << "\n" << text.toStdString();
        }
        for (const QString& s : subjects) {
            const QRegularExpression row(QRegularExpression::escape(s) + QStringLiteral(" +Medium +Errands"));
            EXPECT_TRUE(text.contains(row)) << s.toStdString() << "\n" << text.toStdString();
        }
    }
}
