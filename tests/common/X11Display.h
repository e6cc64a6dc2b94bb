#pragma once
// The real program on an X server of its own (Xvfb), with xdotool as the
// user's hands. Tests are skipped where the tools are missing.

#include <QFile>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

#include "common/TempHome.h"
#include "common/WaitFor.h"

class X11Display : public ::testing::Test {
protected:
    // Starts one Xvfb for the suite; `tools` must all be on the PATH.
    static void startDisplay(const QStringList& tools)
    {
        // They drive the real program under Xvfb: once, in the plain pass, is enough.
        if (qEnvironmentVariable("TIVOMAR_X11_SUITES") == QLatin1String("0")) {
            skipReason_ = QStringLiteral("the X11 suites run in the plain pass");
            return;
        }
        for (const QString& tool : tools + QStringList{QStringLiteral("Xvfb"), QStringLiteral("xdotool")}) {
            if (QStandardPaths::findExecutable(tool).isEmpty()) {
                skipReason_ = tool + QStringLiteral(" is not installed");
                return;
            }
        }
        xvfb_ = new QProcess;
        xvfb_->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                              QStringLiteral("-screen"), QStringLiteral("0"),
                                              QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                              QStringLiteral("tcp")});
        QByteArray number;
        waitFor([&] {
            xvfb_->waitForReadyRead(50);
            number += xvfb_->readAllStandardOutput();
            return number.contains('\n') || xvfb_->state() == QProcess::NotRunning;
        }, 10000);
        if (!number.contains('\n')) {
            skipReason_ = QStringLiteral("no X server could start");
            return;
        }
        display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }

    static void stopDisplay()
    {
        if (xvfb_) {
            xvfb_->terminate();
            xvfb_->waitForFinished(5000);
            delete xvfb_;
            xvfb_ = nullptr;
        }
    }

    void SetUp() override
    {
        if (!skipReason_.isEmpty())
            GTEST_SKIP() << skipReason_.toStdString();
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("DISPLAY"), display_);
        env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env_.insert(QStringLiteral("TIVOMAR_REPORT_STARTUP"), QStringLiteral("1"));
        env_.insert(QStringLiteral("TIVOMAR_PROBE"), QStringLiteral("1"));
        env_.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env_.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));  // the X11 tray, not a D-Bus one
        useHome(home);
    }

    void TearDown() override
    {
        for (auto& p : running_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
        running_.clear();
    }

    QProcess* spawn(const QString& program, const QStringList& args)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env_);
        p->setProcessChannelMode(captureErrors_ ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(5000)) << program.toStdString();
        running_.push_back(std::move(p));
        return running_.back().get();
    }

    QString xdotool(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(5000);
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }

    QStringList windows(const QStringList& search)
    {
        const QString out = xdotool(QStringList{QStringLiteral("search")} + search);
        return out.isEmpty() ? QStringList() : out.split(u'\n');
    }
    QStringList visibleWindowsNamed(const QString& pattern)
    {
        return windows({QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern});
    }
    bool mainWindowVisible() { return !visibleWindowsNamed(QStringLiteral("^Tivomar$")).isEmpty(); }
    // The main window's id once it is visible; empty when it does not show.
    QString mainWindow()
    {
        QString w;
        waitFor([&] {
            const QStringList all = visibleWindowsNamed(QStringLiteral("^Tivomar$"));
            w = all.isEmpty() ? QString() : all.first();
            return !w.isEmpty();
        }, 5000);
        return w;
    }

    // The program with the probe (TIVOMAR_BINARY names another to drive).
    static QString programUnderTest()
    {
        return qEnvironmentVariable("TIVOMAR_BINARY", QStringLiteral(TIVOMAR_PROBED_BINARY));
    }

    // The program started from the command line the user's session uses;
    // returns once it has shown (or hidden) its window.
    QProcess* startProgram(const QStringList& args = {})
    {
        QProcess* p = spawn(programUnderTest(), args);
        EXPECT_TRUE(waitFor([&] {
            p->waitForReadyRead(50);
            return p->readAllStandardOutput().contains("started") || p->state() == QProcess::NotRunning;
        }, 15000));
        EXPECT_EQ(p->state(), QProcess::Running);
        return p;
    }

    // Sends the signal and waits; the exit code, or -1 when it crashed or hung.
    static int endWith(QProcess* p, int signal)
    {
        ::kill(static_cast<pid_t>(p->processId()), signal);
        if (!p->waitForFinished(10000) || p->exitStatus() != QProcess::NormalExit)
            return -1;
        return p->exitCode();
    }

    // What the program's windows show, as its probe answers (see
    // tests/common/ProgramProbe.cpp); answered is false when no answer came.
    struct Probe {
        struct Row {
            QRect rect;
            bool selected = false;
            QStringList texts;
        };
        bool answered = false;
        QString active, modal, popup, popupItem, focus;
        bool focusChecked = false;
        bool dragging = false;
        QList<Row> rows;
        QRect header, notes;

        // The row whose first column reads text; null when none does.
        const Row* row(const QString& text) const
        {
            for (const Row& r : rows)
                if (!r.texts.isEmpty() && r.texts.first() == text)
                    return &r;
            return nullptr;
        }
        QStringList texts() const
        {
            QStringList all;
            for (const Row& r : rows)
                all << r.texts.value(0);
            return all;
        }
        // Which window, menu and widget the keys go to.
        QString keyTarget() const { return QStringList{active, modal, popup, popupItem, focus}.join(u'|'); }
    };
    static Probe probe(QProcess* p)
    {
        Probe r;
        if (p->state() != QProcess::Running)
            return r;
        p->readAllStandardOutput();  // nothing stale is taken for the answer
        p->write("probe\n");
        QByteArray out;
        waitFor([&] {
            p->waitForReadyRead(20);
            out += p->readAllStandardOutput();
            return out.startsWith("end\n") || out.contains("\nend\n") || p->state() != QProcess::Running;
        }, 5000);
        for (const QByteArray& raw : out.split('\n')) {
            const QStringList f = QString::fromUtf8(raw).split(u'\t');
            const QString& what = f.first();
            auto rect = [&](int at) { return QRect(f.value(at).toInt(), f.value(at + 1).toInt(), f.value(at + 2).toInt(), f.value(at + 3).toInt()); };
            if (what == QLatin1String("active"))
                r.active = f.value(1);
            else if (what == QLatin1String("modal"))
                r.modal = f.value(1);
            else if (what == QLatin1String("popup")) {
                r.popup = f.value(1);
                r.popupItem = f.value(2);
            }
            else if (what == QLatin1String("focus")) {
                r.focus = f.value(1);
                r.focusChecked = f.value(2) == QLatin1String("1");
            } else if (what == QLatin1String("drag"))
                r.dragging = f.value(1) == QLatin1String("1");
            else if (what == QLatin1String("row"))
                r.rows.append({rect(1), f.value(5) == QLatin1String("1"), f.mid(6)});
            else if (what == QLatin1String("header"))
                r.header = rect(1);
            else if (what == QLatin1String("notes"))
                r.notes = rect(1);
            else if (what == QLatin1String("end"))
                r.answered = true;
        }
        return r;
    }
    // Polls the probe until condition holds of its answer.
    static bool waitForProbe(QProcess* p, const std::function<bool(const Probe&)>& condition, int ms)
    {
        return waitFor([&] {
            const Probe now = probe(p);
            return now.answered && condition(now);
        }, ms);
    }

    void useHome(const TempHome& h)
    {
        env_.insert(QStringLiteral("TIVOMAR_HOME"), h.home());
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), h.config());
        env_.insert(QStringLiteral("TIVOMAR_SYSTEM_CONFIG_DIR"), h.systemConfig());
    }

    static void writeSettings(const TempHome& h, const QByteArray& general)
    {
        QFile f(h.file(QStringLiteral("settings.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\r\n" + general);
    }

    TempHome home;
    QProcessEnvironment env_;
    bool captureErrors_ = false;  // standard error kept for the test to read
    std::vector<std::unique_ptr<QProcess>> running_;

    static inline QProcess* xvfb_ = nullptr;
    static inline QString display_;
    static inline QString skipReason_;
};
