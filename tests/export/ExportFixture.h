#pragma once

#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QStringList>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "base/Clock.h"
#include "base/Prompter.h"
#include "base/SettingsFile.h"
#include "common/FileBytes.h"
#include "common/TempHome.h"
#include "export/PrintExport.h"
#include "store/TaskDatabase.h"

// Readable failures for texts and lists of texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Answers questions from a script and keeps what was shown.
class ScriptedPrompter : public tivomar::Prompter {
public:
    struct Shown {
        QString text;
        tivomar::MsgIcon icon;
        tivomar::MsgButtons buttons;
    };
    tivomar::MsgAnswer message(const QString& text, const QString& title, tivomar::MsgIcon icon,
                               tivomar::MsgButtons buttons) override
    {
        EXPECT_EQ(title, QStringLiteral("Tivomar"));
        shown.append({text, icon, buttons});
        if (!answers.isEmpty())
            return answers.takeFirst();
        return buttons == tivomar::MsgButtons::Ok ? tivomar::MsgAnswer::Ok : tivomar::MsgAnswer::No;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const Shown& s : shown)
            out << s.text;
        return out;
    }

    QList<tivomar::MsgAnswer> answers;
    QList<Shown> shown;
};

// The desktop as a script: the paths the save dialog answers, and what
// was opened and handed on for printing (with its text).
class ScriptedHost : public tivomar::PrintExportHost {
public:
    QString chooseSaveFile(const QString& startPath) override
    {
        startPaths << startPath;
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
    void openFile(const QString& path) override { opened << path; }
    void printDocument(QTextDocument& doc) override
    {
        ++printed;
        printedText = doc.toPlainText();
    }
    void writing(bool started) override { writingCalls << started; }
    void keepResponsive() override
    {
        ++responsiveCalls;
        if (onResponsive)
            onResponsive();
    }

    QStringList saveAnswers;
    QStringList startPaths;
    QStringList opened;
    int printed = 0;
    QString printedText;
    QList<bool> writingCalls;
    int responsiveCalls = 0;
    std::function<void()> onResponsive;
};

// A small database: yesterday with four tasks (done and undone, with and
// without category and notes, non-Latin text), today with two, and the
// day after tomorrow with one; a category whose name needs escaping.
class ExportFixture : public ::testing::Test {
protected:
    static QDate Yesterday() { return QDate(2026, 3, 10); }
    static QDate Today() { return QDate(2026, 3, 11); }
    static QDate Later() { return QDate(2026, 3, 13); }

    // The options of a range from..to, the rest as the dialog starts.
    static tivomar::ExportOptions Range(const QDate& from, const QDate& to)
    {
        tivomar::ExportOptions o;
        o.rangeMode = true;
        o.from = from;
        o.to = to;
        return o;
    }

    // A note with formatting and no text at all.
    static QString FormattingOnlyNotes()
    {
        return QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24\\b\\par}");
    }
    static QString FormattedNotes()
    {
        return QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Tom \\b & \\b0 Jerry "
                              "&lt;x>\\par\\qc Centre\\par}");
    }

    void SetUp() override
    {
        oldLocale_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Plain-text notes take the default font into their converted form.
        oldFont_ = QGuiApplication::font();
        QGuiApplication::setFont(QFont(QStringLiteral("Verdana"), 10));
        db.CreateTaskDatabase();
        settings.WriteSetting(QStringLiteral("Export"), QStringLiteral("FontSize"), QStringLiteral("12"));
        rdCategory = db.AddCategory(QStringLiteral("R&D <lab>"), 0x00FF00);
        add(Yesterday(), 1, false, QStringLiteral("Buy milk"), 3, 1, std::nullopt);
        add(Yesterday(), 2, true, QStringLiteral("Call <Anna> & \"Bob\""), 5, 0,
            QStringLiteral("Line one\r\nLine two & more\nLine three"));
        add(Yesterday(), 3, false, QString::fromUtf8("Ελληνικά 日本語 😀"), 1, rdCategory, FormattedNotes());
        add(Yesterday(), 4, true, QStringLiteral("Only formatting"), 2, 2, FormattingOnlyNotes());
        add(Today(), 1, false, QStringLiteral("Write report"), 4, 2, QStringLiteral("Plain &copy notes"));
        add(Today(), 2, true, QStringLiteral("Done today"), 3, 3, std::nullopt);
        add(Later(), 1, false, QStringLiteral("Later task"), 3, 1, std::nullopt);
    }
    void TearDown() override
    {
        QLocale::setDefault(oldLocale_);
        QGuiApplication::setFont(oldFont_);
    }

    void add(const QDate& day, int orderId, bool done, const QString& subject, int priority, int category,
             const std::optional<QString>& notes)
    {
        tivomar::TaskRecord t;
        t.date = day;
        t.orderId = orderId;
        t.done = done;
        t.task = subject;
        t.priority = priority;
        t.category = category;
        t.notes = notes;
        db.InsertTask(t);
    }

    // A document's bytes from its lines: BOM, then every line with CR LF.
    static QByteArray document(const QStringList& lines)
    {
        QByteArray out("\xEF\xBB\xBF");
        for (const QString& l : lines)
            out += l.toUtf8() + "\r\n";
        return out;
    }

    // The lines of a document's bytes (after the BOM), split at CR LF.
    static QStringList linesOf(const QByteArray& bytes)
    {
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        QString text = QString::fromUtf8(bytes.mid(3));
        EXPECT_TRUE(text.endsWith(QLatin1String("\r\n")));
        text.chop(2);
        return text.split(QStringLiteral("\r\n"));
    }

    TempHome home;
    tivomar::TaskDatabase db{home.file(QString::fromLatin1(tivomar::TaskDatabase::FileName))};
    tivomar::SettingsFile settings{home.file(QStringLiteral("settings.ini"))};
    tivomar::ManualClock clock{QDateTime(Today(), QTime(14, 5, 9))};
    ScriptedPrompter prompts;
    ScriptedHost host;
    int rdCategory = 0;

private:
    QLocale oldLocale_;
    QFont oldFont_;
};
