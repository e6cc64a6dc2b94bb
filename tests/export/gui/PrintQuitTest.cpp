// The print dialog across a restart and a quit of the program.
#include "PrintDialogFixture.h"

TEST_F(PrintDialog, FilterOfOneAndAHalfOpensOnOnlyDoneTasksAfterARestart)
{
    // A fractional stored filter value; after the restart the dialog is expected to settle on
    // "Only done tasks" for it.
    settings().WriteSetting(kExport, QStringLiteral("FilterTasks"), QStringLiteral("1.5"));
    // Shutting down and starting again makes the dialog read the setting back on a fresh start
    // rather than from the running instance.
    app->ShutdownApp();
    start();
    auto d = open();
    EXPECT_EQ(d->cmbFilterDoneUndone->currentText(), QStringLiteral("Only done tasks"));
}

TEST_F(PrintDialog, AQuitWithTheDialogThePreviewOrThePrintDialogOpenEndsInOrder)
{
    // Each case names where the quit request arrives: in the print dialog itself, in the preview
    // opened from it, or in the printer choice opened from it.
    struct Case {
        const char* what;
        const char* quitIn;  // the class of the window to quit in
        std::function<void(QWidget*)> onDialog;
    };
    // The button is clicked from a zero-delay timer, so the click runs after the handler returns,
    // inside the dialog's own modal loop; the window it opens is then seen by the same handler.
    const Case cases[] = {
        {"the print dialog", "tivomar::frmPrint", {}},
        {"the preview", "QPrintPreviewDialog",
         [](QWidget* m) { QTimer::singleShot(0, qobject_cast<frmPrint*>(m)->cmdPreview, &QPushButton::click); }},
        {"the printer choice", "QPrintDialog",
         [](QWidget* m) { QTimer::singleShot(0, qobject_cast<frmPrint*>(m)->cmdPrint, &QPushButton::click); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        addTasks(Today(), {QStringLiteral("T1"), QStringLiteral("T2")});
        bool asked = false;
        WhileModal([this] { trigger("mnuPrint"); }, [&](QWidget* m) {
            // Once the quit has been requested, the handler ignores any further modal window that
            // shows up while the program shuts down.
            if (asked)
                return;
            if (auto* d = qobject_cast<frmPrint*>(m)) {
                // Unchecking the type column is the change that must survive the quit; the
                // settings file read after shutdown must hold NoColType as "1".
                d->chkType->setChecked(false);
                if (c.onDialog) {
                    c.onDialog(m);
                    return;
                }
            }
            // In the first case there is no onDialog, so this check runs on the print dialog; in
            // the others it runs on the window the button opened.
            EXPECT_EQ(QLatin1String(m->metaObject()->className()), QLatin1String(c.quitIn));
            asked = true;
            app->RequestExit();
        });
        EXPECT_TRUE(asked);
        expectOrderlyShutdown(2);
        SettingsFile s(home.file(QStringLiteral("settings.ini")));
        EXPECT_EQ(s.ReadSetting(kExport, QStringLiteral("NoColType")), QStringLiteral("1"));
        // The application is released before the next case starts afresh with new tasks.
        app.reset();
    }
}

TEST_F(PrintDialog, AQuitWhileWritingGivesUpTheDocumentAndLeavesNoPartOfIt)
{
    addTasksWithLongNotes();
    bool quitWhileWriting = false;
    WhileModal([this] { trigger("mnuPrint"); }, [&](QWidget* m) {
        auto* d = qobject_cast<frmPrint*>(m);
        if (!d)
            return;
        // The zero-interval timer polls on every pass of the event loop, so the quit lands while
        // the document is actually being written and not before or after.
        auto* poll = new QTimer(d);
        poll->setInterval(0);
        QObject::connect(poll, &QTimer::timeout, d, [&, d, poll] {
            if (d->writingDocument()) {
                poll->stop();
                quitWhileWriting = true;
                app->RequestExit();
            }
        });
        poll->start();
        // The PDF target is set before printing, so the test can check afterwards that no file was
        // left at that path.
        desktop().setNextPrintToPdf(home.file(QStringLiteral("never.pdf")));
        QTimer::singleShot(0, d->cmdPrint, &QPushButton::click);
    });
    EXPECT_TRUE(quitWhileWriting);
    ASSERT_TRUE(waitUntil([&] { return app->shutDown(); }));
    EXPECT_EQ(app->exitCode(), 0);
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("never.pdf"))));
    EXPECT_FALSE(QFile::exists(scratch()));
    // Any leftover file matching the export prefix, hidden ones included, would be a partly
    // written document.
    const QStringList left = QDir(home.home()).entryList({QStringLiteral("_$printexport*")}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    EXPECT_TRUE(messages().shown().isEmpty());
}
