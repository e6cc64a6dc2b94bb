/*
 * Drives the notes editor panel through the running program: typing and saving, task selection,
 * formatting commands with their checked buttons and menu items, clipboard formats, the large-note
 * prompt, links, the font dialog and the timing of saves. The fixture adds two tasks for today,
 * shows the day and waits for the window to be active; order IDs 1 and 2 are rows 0 and 1. Stored
 * notes are read back from the database as RTF and parsed with RtfToDocument after savedNotes has
 * waited for the panel's pending save to clear, so checks see what reached storage and not just
 * the editor.
 */
#include <QApplication>
#include <QClipboard>
#include <QFontDialog>
#include <QImage>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>

#include "common/AppFixture.h"
#include "common/WhileModal.h"
#include "widgets/DesktopServices.h"
#include "dialogs/frmAbout.h"
#include "notes/NotesPanel.h"
#include "notes/RtfReader.h"
#include "notes/RtfWriter.h"

using namespace tivomar;

namespace {

// Mask of the horizontal alignment flags only, so checks ignore any vertical flag a block format
// carries.
constexpr Qt::Alignment kHorizontal = Qt::AlignLeft | Qt::AlignHCenter | Qt::AlignRight;

// The plain text of stored notes; "<null>" for a field never written.
QString storedText(const std::optional<QString>& rtf)
{
    // An absent value maps to the marker, which keeps it apart from stored notes whose text is
    // empty.
    if (!rtf)
        return QStringLiteral("<null>");
    QTextDocument doc;
    // A failed parse is recorded as a test failure, but the document's text is still returned.
    EXPECT_TRUE(RtfToDocument(*rtf, &doc));
    return doc.toPlainText();
}

}  // namespace

class NotesEditor : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        addTasks(Today(), {QStringLiteral("first"), QStringLiteral("second")});
        win().RefreshDayList();
        win().activateWindow();
        // Waiting for the window to be active lets focus changes and key clicks reach the editor.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&win()));
    }

    NotesPanel& panel() { return *win().notes(); }
    QTextEdit& editor() { return *panel().rtfNotes; }
    // The stored notes once what was typed has been saved.
    std::optional<QString> savedNotes(int orderId)
    {
        // Typing is saved after a delay, so this waits until no save is pending before reading the
        // database; a timed-out wait fails the test but the read still happens.
        EXPECT_TRUE(waitUntil([&] { return !panel().savePending(); }));
        return db().TaskNotes(Today(), orderId);
    }
    QString notesOf(int orderId) { return storedText(savedNotes(orderId)); }

    // Selecting rows loads that task's notes; focus then moves to the editor so typed keys land
    // there.
    void select(std::initializer_list<int> rows)
    {
        selectRows(rows);
        editor().setFocus();
    }
    void selectAll() { editor().selectAll(); }
    void caretAt(int pos)
    {
        QTextCursor c = editor().textCursor();
        c.setPosition(pos);
        editor().setTextCursor(c);
    }
    bool checked(const char* name)
    {
        // Looks the action up by object name among all the main window's children; a missing one
        // fails the test and reads as unchecked.
        auto* a = win().findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(a, nullptr) << name;
        return a && a->isChecked();
    }
};

TEST_F(NotesEditor, TypingStoresTheWholeNotesAtEveryChange)
{
    select({1});
    QTest::keyClicks(&editor(), QStringLiteral("Hi"));
    // Each change stores the whole text: after Return and more typing the stored value holds both
    // lines.
    EXPECT_EQ(notesOf(2), QStringLiteral("Hi"));
    QTest::keyClick(&editor(), Qt::Key_Return);
    QTest::keyClicks(&editor(), QStringLiteral("there"));
    EXPECT_EQ(notesOf(2), QStringLiteral("Hi\nthere"));
    QTest::keyClick(&editor(), Qt::Key_Backspace);
    EXPECT_EQ(notesOf(2), QStringLiteral("Hi\nther"));
    // Task 1 was never edited, so its field is still null rather than empty.
    EXPECT_EQ(notesOf(1), QStringLiteral("<null>"));

    // Back on the task, its notes come back.
    select({0});
    EXPECT_TRUE(editor().toPlainText().isEmpty());
    select({1});
    EXPECT_EQ(editor().toPlainText(), QStringLiteral("Hi\nther"));
}

TEST_F(NotesEditor, TwoSelectedTasksEmptyTheEditorAndStoreNothing)
{
    select({0});
    QTest::keyClicks(&editor(), QStringLiteral("kept"));
    select({0, 1});
    EXPECT_TRUE(editor().toPlainText().isEmpty());
    EXPECT_FALSE(editor().isEnabled());
    // Inserting through a cursor ignores the disabled state; the point is that none of it is
    // stored for either task.
    editor().textCursor().insertText(QStringLiteral("stray"));
    EXPECT_EQ(notesOf(1), QStringLiteral("kept"));
    EXPECT_EQ(notesOf(2), QStringLiteral("<null>"));
}

TEST_F(NotesEditor, NullNotesShowAnEmptyEditorWithTheCaretFormattingReset)
{
    select({0});
    // Every character and paragraph format is turned on before typing, so the load of the next
    // task must reset each one.
    for (const char* name : {"mnuBold", "mnuItalic", "mnuUnderline", "mnuStrikeThru", "mnuBullet",
                             "mnuRightAlign"})
        ASSERT_TRUE(trigger(name));
    QTest::keyClicks(&editor(), QStringLiteral("styled"));
    ASSERT_TRUE(checked("BOLD"));
    ASSERT_TRUE(checked("RIGHTALIGN"));

    select({1});
    EXPECT_TRUE(editor().toPlainText().isEmpty());
    const QTextCursor c = editor().textCursor();
    EXPECT_EQ(c.position(), 0);
    EXPECT_FALSE(c.hasSelection());
    EXPECT_EQ(c.currentList(), nullptr);
    EXPECT_EQ(c.blockFormat().alignment() & kHorizontal, Qt::AlignLeft);
    const QTextCharFormat f = editor().currentCharFormat();
    EXPECT_LT(f.fontWeight(), QFont::Bold);
    EXPECT_FALSE(f.fontItalic() || f.fontUnderline() || f.fontStrikeOut());
    for (const char* name : {"BOLD", "ITALIC", "UNDERLINE", "STRIKETHRU", "BULLET", "mnuBold",
                             "mnuBullet", "RIGHTALIGN", "mnuRightAlign"})
        EXPECT_FALSE(checked(name)) << name;
    EXPECT_TRUE(checked("LEFTALIGN"));
    EXPECT_TRUE(checked("mnuLeftAlign"));
}

TEST_F(NotesEditor, NotesLongerThan64000CharactersRoundTripWhole)
{
    select({0});
    QString text;
    // Each chunk mixes ASCII, an accented Latin letter and a CJK character, and chunks are added
    // until the text reaches at least 70000 characters.
    for (int i = 0; text.size() < 70000; ++i)
        text += QStringLiteral("line %1 \u00e9\u4e2d ").arg(i);
    editor().textCursor().insertText(text);
    const std::optional<QString> rtf = savedNotes(1);
    ASSERT_TRUE(rtf.has_value());
    // The stored RTF itself exceeds 64000 characters, so no length cap cut it short.
    EXPECT_GT(rtf->size(), 64000);

    // Selecting away and back reloads the notes from storage, so the comparison proves the whole
    // text came back.
    select({1});
    select({0});
    EXPECT_EQ(editor().toPlainText(), text);
}

// Large notes are opened only when the user says so; left closed, nothing
// typed can replace them.
TEST_F(NotesEditor, LargeNotesAreOpenedOnlyAfterAskingWithTheirSize)
{
    // The threshold is lowered for this test and put back by the scope guard even when an
    // assertion returns early.
    const qsizetype oldLimit = NotesPanel::LargeNotesChars;
    const auto restore = qScopeGuard([oldLimit] { NotesPanel::LargeNotesChars = oldLimit; });
    NotesPanel::LargeNotesChars = 4000;
    QString text;
    while (text.size() < 6000)
        text += QStringLiteral("a long note ");
    text = text.trimmed();
    QTextDocument note;
    note.setPlainText(text);
    // The note is written straight to the database while row 1 is selected, so moving to row 0 is
    // what triggers the prompt.
    const QString stored = DocumentToRtf(note);
    db().SetNotes(Today(), 1, stored);
    select({1});

    messages().clearShown();
    messages().setNextAnswer(MsgAnswer::No);
    select({0});
    ASSERT_EQ(messages().shown().size(), 1);
    // The prompt must show the stored RTF's size formatted by the default locale with one decimal
    // in traditional units.
    EXPECT_TRUE(messages().shown()[0].text.contains(QLocale().formattedDataSize(stored.size(), 1,
                                                                                 QLocale::DataSizeTraditionalFormat)))
        << messages().shown()[0].text.toStdString();
    EXPECT_TRUE(editor().toPlainText().isEmpty());
    EXPECT_TRUE(editor().isReadOnly());
    QTest::keyClicks(&editor(), QStringLiteral("typed"));
    editor().textCursor().insertText(QStringLiteral("stray"));
    // Declined and read-only, the stored RTF stays exactly as it was despite the typed keys and
    // the direct insert.
    EXPECT_EQ(savedNotes(1), stored);
    // The same task shown again (a refresh) is not asked about again.
    win().RefreshDayList();
    select({0});
    EXPECT_EQ(messages().shown().size(), 1);

    // Selected again later, it is asked once more; a yes opens it for good.
    select({1});
    EXPECT_FALSE(editor().isReadOnly());
    messages().setNextAnswer(MsgAnswer::Yes);
    select({0});
    EXPECT_EQ(messages().shown().size(), 2);
    EXPECT_FALSE(editor().isReadOnly());
    EXPECT_EQ(editor().toPlainText(), text);
    select({1});
    select({0});
    EXPECT_EQ(messages().shown().size(), 2);
    EXPECT_EQ(editor().toPlainText(), text);
}

// A refresh reads only the selected task's notes: a large note on another
// row is not asked about, nor a declined one asked about again.
TEST_F(NotesEditor, ARefreshAsksNothingAboutNotesItDoesNotShow)
{
    const qsizetype oldLimit = NotesPanel::LargeNotesChars;
    const auto restore = qScopeGuard([oldLimit] { NotesPanel::LargeNotesChars = oldLimit; });
    NotesPanel::LargeNotesChars = 4000;
    QString text;
    while (text.size() < 6000)
        text += QStringLiteral("a long note ");
    QTextDocument note;
    note.setPlainText(text);
    // Both tasks get the oversized note, but only the selected task's note is read and prompted
    // for.
    for (int id : {1, 2})
        db().SetNotes(Today(), id, DocumentToRtf(note));

    messages().clearShown();
    messages().setNextAnswer(MsgAnswer::No);
    select({1});
    ASSERT_EQ(messages().shown().size(), 1);
    win().RefreshDayList();
    EXPECT_EQ(messages().shown().size(), 1);
    // The refresh keeps the selection on order ID 2, row 1, together with its declined, read-only
    // state.
    EXPECT_EQ(win().SelectedOrderId(), 2);
    EXPECT_TRUE(editor().isReadOnly()) << "the declined note stays closed";
}

TEST_F(NotesEditor, PicturesAreRemovedAtOnceAndTheirTextStays)
{
    select({0});
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    auto* mime = new QMimeData;
    mime->setImageData(picture);
    mime->setText(QStringLiteral("caption"));
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
    ASSERT_TRUE(trigger("mnuPaste"));
    // Mime data holding both an image and text pastes only the text.
    EXPECT_EQ(editor().toPlainText(), QStringLiteral("caption"));

    // A picture that gets in another way goes too.
    QTextCursor c = editor().textCursor();
    c.insertText(QStringLiteral(" and "));
    // An image inserted straight into the document is removed at once too, so it is neither shown
    // nor stored.
    c.insertImage(picture);
    EXPECT_EQ(editor().toPlainText(), QStringLiteral("caption and "));
    EXPECT_EQ(notesOf(1), QStringLiteral("caption and "));
}

TEST_F(NotesEditor, ClipboardCarriesPlainTextAndRtf)
{
    select({0});
    // Copy is disabled with no selection; after selectAll, cut is enabled.
    EXPECT_FALSE(panel().mnuCopy->isEnabled());
    ASSERT_TRUE(trigger("mnuBold"));
    QTest::keyClicks(&editor(), QStringLiteral("bold"));
    selectAll();
    EXPECT_TRUE(panel().mnuCut->isEnabled());
    ASSERT_TRUE(trigger("mnuCopy"));
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(copied->text(), QStringLiteral("bold"));
    ASSERT_TRUE(copied->hasFormat(QStringLiteral("text/rtf")));

    // The RTF wins over the plain text when pasting.
    auto* mime = new QMimeData;
    mime->setText(QStringLiteral("plain"));
    // The copied RTF is paired with different plain text; storing bold proves the RTF was chosen.
    mime->setData(QStringLiteral("text/rtf"), copied->data(QStringLiteral("text/rtf")));
    QGuiApplication::clipboard()->setMimeData(mime);
    select({1});
    ASSERT_TRUE(trigger("mnuPaste"));
    EXPECT_EQ(notesOf(2), QStringLiteral("bold"));
    // Caret at 2 sits inside the pasted word, so the bold check reflects the pasted formatting.
    caretAt(2);
    EXPECT_TRUE(checked("BOLD"));
}

// Word processors put raw 8-bit text in the code page the RTF names; the
// bytes must reach the reader as they are.
TEST_F(NotesEditor, PastedRtfIsReadInItsOwnCodePage)
{
    // The header names its ANSI code page and the text after the font switch is raw 8-bit bytes,
    // which must reach the reader untouched to come out as the expected string.
    const QByteArray cp1251("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0 \xcf\xf0\xe8\xe2\xe5\xf2}");
    int row = 0;
    // Both RTF mime types are accepted; each pastes into its own task, row 0 then row 1, so the
    // order ID is row + 1.
    for (const char* type : {"text/rtf", "application/rtf"}) {
        select({row});
        auto* mime = new QMimeData;
        mime->setData(QLatin1String(type), cp1251);
        QGuiApplication::clipboard()->setMimeData(mime);
        ASSERT_TRUE(trigger("mnuPaste"));
        EXPECT_EQ(notesOf(row + 1), QString::fromUtf8("Привет")) << type;
        ++row;
    }
}

// Browsers offer HTML and no RTF; text is taken only when neither is there.
TEST_F(NotesEditor, PastedHtmlAloneKeepsItsTextAndFormatting)
{
    select({0});
    auto* mime = new QMimeData;
    // The fragment markers vanish and the entity becomes an ampersand; caret at 7 lies between h
    // and i of this, so the bold check sees bold text.
    mime->setHtml(QStringLiteral("<html><body><!--StartFragment-->Read <b>this</b> &amp; "
                                 "<i>that</i><!--EndFragment--></body></html>"));
    QGuiApplication::clipboard()->setMimeData(mime);
    ASSERT_TRUE(trigger("mnuPaste"));
    EXPECT_EQ(editor().toPlainText(), QStringLiteral("Read this & that"));
    EXPECT_EQ(notesOf(1), QStringLiteral("Read this & that"));
    caretAt(7);
    EXPECT_TRUE(checked("BOLD"));

    // With text beside it, the HTML still wins; the text is the last resort.
    select({1});
    mime = new QMimeData;
    mime->setHtml(QStringLiteral("<p><u>rich</u></p>"));
    mime->setText(QStringLiteral("plain"));
    QGuiApplication::clipboard()->setMimeData(mime);
    ASSERT_TRUE(trigger("mnuPaste"));
    // The HTML beats the plain text beside it: only rich is stored.
    EXPECT_EQ(notesOf(2), QStringLiteral("rich"));
    mime = new QMimeData;
    mime->setText(QStringLiteral(" and plain"));
    QGuiApplication::clipboard()->setMimeData(mime);
    ASSERT_TRUE(trigger("mnuPaste"));
    // Text alone is taken as the last resort and goes in at the caret after rich.
    EXPECT_EQ(notesOf(2), QStringLiteral("rich and plain"));
}

TEST_F(NotesEditor, UndoIsDisabledUntilTheNextChangeIncludingItsOwn)
{
    select({0});
    EXPECT_FALSE(panel().mnuUndo->isEnabled());
    // The toolbar button and the menu item enable and disable together.
    EXPECT_FALSE(panel().Button(QStringLiteral("UNDO"))->isEnabled());
    QTest::keyClicks(&editor(), QStringLiteral("x"));
    EXPECT_TRUE(panel().mnuUndo->isEnabled());
    EXPECT_TRUE(panel().Button(QStringLiteral("UNDO"))->isEnabled());

    // Undo is posted, not run at once, so right after the trigger the text is unchanged while both
    // controls are already disabled.
    ASSERT_TRUE(trigger("mnuUndo"));
    EXPECT_FALSE(panel().mnuUndo->isEnabled());
    EXPECT_FALSE(panel().Button(QStringLiteral("UNDO"))->isEnabled());
    EXPECT_EQ(editor().toPlainText(), QStringLiteral("x"));  // not yet: it is posted
    ASSERT_TRUE(waitUntil([&] { return editor().toPlainText().isEmpty(); }));
    // The undo itself counts as a change, so undo enables again once it has run.
    EXPECT_TRUE(panel().mnuUndo->isEnabled());
    EXPECT_TRUE(panel().Button(QStringLiteral("UNDO"))->isEnabled());
    // Stored notes now exist but hold no text; a null field would read as the marker instead.
    EXPECT_EQ(notesOf(1), QString());

    // Loading other notes starts without an undo step.
    select({1});
    EXPECT_FALSE(panel().mnuUndo->isEnabled());
}

TEST_F(NotesEditor, CharacterCommandsSetTheSelectionAndChecksFollowTheCaret)
{
    struct Case {
        const char* item;
        const char* button;
        Qt::Key key;
        bool (*has)(const QTextCharFormat&);
    };
    // Each case pairs a menu item, its toolbar button, its Ctrl key and a test for that format.
    const Case cases[] = {
        {"mnuBold", "BOLD", Qt::Key_B, [](const QTextCharFormat& f) { return f.fontWeight() >= QFont::Bold; }},
        {"mnuItalic", "ITALIC", Qt::Key_I, [](const QTextCharFormat& f) { return f.fontItalic(); }},
        {"mnuUnderline", "UNDERLINE", Qt::Key_U, [](const QTextCharFormat& f) { return f.fontUnderline(); }},
        {"mnuStrikeThru", "STRIKETHRU", Qt::Key_K, [](const QTextCharFormat& f) { return f.fontStrikeOut(); }},
    };
    select({0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        editor().clear();
        // Clearing both the text and the current format makes each case start from plain text.
        editor().setCurrentCharFormat(QTextCharFormat());
        QTest::keyClicks(&editor(), QStringLiteral("ab cd"));
        // Format "cd" through the menu, check at the caret on either side.
        QTextCursor cur = editor().textCursor();
        // Positions 3 to 5 select cd in ab cd; caret at 4 lies inside cd, caret at 1 inside ab.
        cur.setPosition(3);
        cur.setPosition(5, QTextCursor::KeepAnchor);
        editor().setTextCursor(cur);
        ASSERT_TRUE(trigger(c.item));
        EXPECT_TRUE(checked(c.button));
        caretAt(4);
        EXPECT_TRUE(checked(c.button) && checked(c.item));
        caretAt(1);
        EXPECT_FALSE(checked(c.button) || checked(c.item));
        selectAll();
        // A selection that is only partly formatted shows the button unchecked.
        EXPECT_FALSE(checked(c.button)) << "mixed";

        // The stored notes carry it.
        QTextDocument stored;
        RtfToDocument(*savedNotes(1), &stored);
        QTextCursor at(&stored);
        at.setPosition(1);
        EXPECT_FALSE(c.has(at.charFormat()));
        at.setPosition(4);
        EXPECT_TRUE(c.has(at.charFormat()));

        // Its key works in the editor only.
        list().setFocus();
        QTest::keyClick(&list(), c.key, Qt::ControlModifier);
        EXPECT_FALSE(checked(c.item));
        editor().setFocus();
        QTest::keyClick(&editor(), c.key, Qt::ControlModifier);
        EXPECT_TRUE(checked(c.button) && checked(c.item));
        EXPECT_TRUE(c.has(editor().document()->findBlock(0).begin().fragment().charFormat()));
    }
}

TEST_F(NotesEditor, BulletsCoverEverySelectedParagraphAndComeOffWithTheirIndents)
{
    select({0});
    QTest::keyClicks(&editor(), QStringLiteral("one"));
    QTest::keyClick(&editor(), Qt::Key_Return);
    QTest::keyClicks(&editor(), QStringLiteral("two"));
    caretAt(0);
    // Caret in the first paragraph bullets only that one, so position 5, inside two, reads
    // unchecked.
    ASSERT_TRUE(trigger("mnuBullet"));  // only "one"
    EXPECT_TRUE(checked("BULLET"));
    caretAt(5);
    EXPECT_FALSE(checked("BULLET"));
    selectAll();
    EXPECT_FALSE(checked("mnuBullet")) << "mixed";

    // With a mixed selection the command bullets every paragraph, all in one disc-style list.
    ASSERT_TRUE(trigger("BULLET"));
    const QTextDocument* doc = editor().document();
    QTextList* list = doc->begin().textList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(doc->lastBlock().textList(), list);
    EXPECT_TRUE(checked("mnuBullet"));

    // Turning bullets off removes the list and also zeroes the indent and text indent the list
    // left behind.
    ASSERT_TRUE(trigger("mnuBullet"));
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        EXPECT_EQ(b.textList(), nullptr);
        EXPECT_EQ(b.blockFormat().indent(), 0);
        EXPECT_EQ(b.blockFormat().textIndent(), 0);
    }
    EXPECT_FALSE(checked("BULLET"));
    QTextDocument stored;
    RtfToDocument(*savedNotes(1), &stored);
    EXPECT_EQ(stored.begin().textList(), nullptr);
}

TEST_F(NotesEditor, AlignmentIsOneOfThreeAndMixedLeavesTheButtons)
{
    select({0});
    QTest::keyClicks(&editor(), QStringLiteral("one"));
    QTest::keyClick(&editor(), Qt::Key_Return);
    QTest::keyClicks(&editor(), QStringLiteral("two"));
    EXPECT_TRUE(checked("LEFTALIGN"));
    // Buttons and menu items are mixed; after each command exactly one of the three buttons is
    // checked and the last block follows.
    const std::pair<const char*, Qt::Alignment> cases[] = {
        {"CENTERALIGN", Qt::AlignHCenter},
        {"mnuRightAlign", Qt::AlignRight},
        {"LEFTALIGN", Qt::AlignLeft},
        {"mnuCenterAlign", Qt::AlignHCenter},
    };
    for (const auto& [name, align] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(trigger(name));
        EXPECT_EQ(editor().document()->lastBlock().blockFormat().alignment() & kHorizontal,
                  align);
        const int checkedButtons = int(checked("LEFTALIGN")) + int(checked("CENTERALIGN"))
                                   + int(checked("RIGHTALIGN"));
        EXPECT_EQ(checkedButtons, 1);
    }
    EXPECT_TRUE(checked("CENTERALIGN") && checked("mnuCenterAlign"));
    // Caret at 0 is in the first paragraph, which kept its left alignment.
    caretAt(0);
    EXPECT_TRUE(checked("LEFTALIGN") && checked("mnuLeftAlign"));
    selectAll();
    // A mixed selection leaves the buttons as they were for the caret before it.
    EXPECT_TRUE(checked("LEFTALIGN")) << "mixed leaves the buttons";
    QTextDocument stored;
    RtfToDocument(*savedNotes(1), &stored);
    EXPECT_EQ(stored.lastBlock().blockFormat().alignment() & kHorizontal, Qt::AlignHCenter);
}

TEST_F(NotesEditor, EditorKeysInsertDateAndTimeAndStepDays)
{
    // Ctrl+Alt with D, T or G inserts the date, the time, or time then date in the default
    // locale's short formats; the time is expected at 10:00.
    const QLocale locale;
    const QString date = locale.toString(Today(), QLocale::ShortFormat);
    const QString time = locale.toString(QTime(10, 0), QLocale::ShortFormat);
    const std::pair<Qt::Key, QString> cases[] = {
        {Qt::Key_D, date},
        {Qt::Key_T, time},
        {Qt::Key_G, time + QLatin1Char(' ') + date},
    };
    select({0});
    for (const auto& [key, expected] : cases) {
        editor().clear();
        QTest::keyClick(&editor(), key, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_EQ(editor().toPlainText(), expected);
    }
    // Each pass cleared the editor first, so only the last insertion is stored.
    EXPECT_EQ(notesOf(1), time + QLatin1Char(' ') + date);


    // Ctrl+Left and Ctrl+Right in the editor step the shown day back or forward by one; each pass
    // starts from today.
    for (const auto& [key, step] : {std::pair{Qt::Key_Left, -1}, std::pair{Qt::Key_Right, 1}}) {
        win().SetShownDate(Today());
        win().RefreshDayList();
        select({0});
        QTest::keyClick(&editor(), key, Qt::ControlModifier);
        EXPECT_EQ(win().ShownDate(), Today().addDays(step));
    }
}

TEST_F(NotesEditor, DoubleClickOnALinkOpensItSingleClickDoesNot)
{
    QList<QUrl> opened;
        // The opener is replaced so opening a link only records its URL; it is reset to null
        // afterwards.
        app->desktop().urlOpener = [&](const QUrl& u) {
        opened.append(u);
        return true;
    };
    select({0});
    const QString text = QStringLiteral("see www.example.org, mail bob@example.com or plain words");
    editor().textCursor().insertText(text);
    auto pointAt = [&](const QString& word) {
        QTextCursor c = editor().textCursor();
        // Two characters into the word, nudged two pixels right, lands inside it.
        c.setPosition(int(text.indexOf(word)) + 2);
        return editor().cursorRect(c).center() + QPoint(2, 0);
    };

    QTest::mouseClick(editor().viewport(), Qt::LeftButton, {}, pointAt(QStringLiteral("www")));
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseDClick(editor().viewport(), Qt::LeftButton, {}, pointAt(QStringLiteral("www")));
    QTest::mouseDClick(editor().viewport(), Qt::LeftButton, {}, pointAt(QStringLiteral("bob")));
    QTest::mouseDClick(editor().viewport(), Qt::LeftButton, {}, pointAt(QStringLiteral("plain")));
    // A single click opens nothing; www gains an http scheme, the address a mailto scheme, and
    // plain words open nothing.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("http://www.example.org")),
                                   QUrl(QStringLiteral("mailto:bob@example.com"))}));
    app->desktop().urlOpener = nullptr;

    // The link look is drawn (a moment after the edit), not stored.
    EXPECT_TRUE(waitUntil([&] { return !editor().extraSelections().isEmpty(); }));
    QTextDocument stored;
    RtfToDocument(*savedNotes(1), &stored);
    QTextCursor at(&stored);
    // The link look is drawn as extra selections, so the stored text at example carries no
    // underline.
    at.setPosition(int(text.indexOf(QStringLiteral("example"))));
    EXPECT_FALSE(at.charFormat().fontUnderline());
}

TEST(NotesLinks, AddressesAreFoundWithoutTrailingPunctuation)
{
    const std::pair<const char*, QStringList> cases[] = {
        {"go to https://a.example/x?y=1.", {"https://a.example/x?y=1"}},
        {"(ftp://files.example) and mailto:me@x.org", {"ftp://files.example", "mailto:me@x.org"}},
        {"WWW.Example.com; joe.bloggs+tag@mail.example.co.uk!", {"WWW.Example.com", "joe.bloggs+tag@mail.example.co.uk"}},
        {"no link here, nor www or a@b", {}},
    };
    for (const auto& [text, expected] : cases) {
        QStringList found;
        for (const auto& l : NotesPanel::FindLinks(QLatin1String(text)))
            found << l.text;
        EXPECT_EQ(found, expected) << text;
    }
    EXPECT_EQ(NotesPanel::LinkUrl(QStringLiteral("www.a.org")), QUrl(QStringLiteral("http://www.a.org")));
    EXPECT_EQ(NotesPanel::LinkUrl(QStringLiteral("a@b.org")), QUrl(QStringLiteral("mailto:a@b.org")));
}

// The font command offers the colour among its effects; a colour picked
// there reaches the selection, and a font chosen without one keeps the
// selection's colours.
TEST_F(NotesEditor, FontDialogOffersTheColourWithTheOtherEffects)
{
    select({0});
    QTest::keyClicks(&editor(), QStringLiteral("ab"));
    editor().selectAll();
    DesktopServices& desktop = app->services().desktop;
    // Queues the colour the colour picker will return when the dialog's colour button is pressed.
    desktop.setNextColor(QColor(200, 0, 0));
    bool offered = false;
    // WhileModal runs the trigger and hands the modal dialog that opens to the second callback,
    // which presses the colour button and accepts.
    WhileModal([&] { trigger("mnuFont"); }, [&](QWidget* m) {
        auto* dialog = qobject_cast<QFontDialog*>(m);
        ASSERT_NE(dialog, nullptr);
        auto* color = dialog->findChild<QPushButton*>(QStringLiteral("cmdFontColor"));
        offered = color != nullptr;
        if (color)
            color->click();
        dialog->accept();
    });
    EXPECT_TRUE(offered);
    caretAt(1);
    EXPECT_EQ(editor().currentCharFormat().foreground().color(), QColor(200, 0, 0));

    // A 20-point font is queued with no colour this time; the red set before must survive while
    // the size changes.
    QFont larger = editor().currentCharFormat().font();
    larger.setPointSize(20);
    editor().selectAll();
    desktop.setNextFont(larger);
    ASSERT_TRUE(trigger("mnuFont"));
    caretAt(1);
    EXPECT_EQ(editor().currentCharFormat().foreground().color(), QColor(200, 0, 0));
    EXPECT_EQ(editor().currentCharFormat().fontPointSize(), 20);
}

// Typing is stored a moment after the keys, never later than the next
// change or read of the tasks, and always into the task it was typed for.
TEST_F(NotesEditor, TypedNotesLandInTheirTaskBeforeAnythingElseTouchesTheTasks)
{
    select({0});
    editor().setFocus();
    QTest::keyClicks(&editor(), QStringLiteral("abc"));
    // The keys alone leave the save pending, not yet written.
    EXPECT_TRUE(panel().savePending());
    select({1});  // at once: the text goes with the first task
    EXPECT_EQ(notesOf(1), QStringLiteral("abc"));
    EXPECT_FALSE(notesOf(2).contains(QLatin1String("abc")));

    QTest::keyClicks(&editor(), QStringLiteral("def"));
    ASSERT_TRUE(panel().savePending());
    ASSERT_TRUE(trigger("mnuMoveUp"));  // a command first stores what was typed
    // The command flushed the pending save before moving the task.
    EXPECT_FALSE(panel().savePending());
    EXPECT_EQ(storedText(db().TaskNotes(Today(), 1)), QStringLiteral("def"));
    // Order IDs follow list position: after the move the task second is order 1, and its notes def
    // moved with it.
    EXPECT_EQ(db().DayTasks(Today()).value(0).task, QStringLiteral("second"));

    QTest::keyClicks(&editor(), QStringLiteral("g"));  // the moved task's notes, shown afresh
    EXPECT_TRUE(waitUntil([&] { return !panel().savePending(); }, 1000));
    // The reload left the caret at 0, so g goes in before def.
    EXPECT_EQ(storedText(db().TaskNotes(Today(), 1)), QStringLiteral("gdef"));
}
