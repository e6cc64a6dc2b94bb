// Linked only into the copy of the program that the tests driving it through
// an X server start (tivomar_probed). With TIVOMAR_PROBE set, each line
// "probe" on standard input is answered on standard output with what the
// windows show, so a test finds rows by their text and waits for what a key
// or click should bring about:
//   active <title>            the active window
//   modal <title>             the innermost modal window, if any
//   popup <object name> <item>  the open menu and its highlighted item
//   focus <object name> <checked>
//   drag <0|1>                a drag under way
//   row <x> <y> <w> <h> <selected> <text>...   the day list's rows
//   header <x> <y> <w> <h>    the day list's column header
//   notes <x> <y> <w> <h>     the notes editor
//   end
// Places are in the main window's coordinates; fields are tab-separated.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

#include <unistd.h>

namespace tivomar {

namespace {

QString field(QString s)
{
    return s.replace(u'\t', u' ').replace(u'\n', u' ');
}

QString place(const QWidget* w, const QRect& r, const QWidget* window)
{
    const QPoint at = w->mapTo(window, r.topLeft());
    return QStringLiteral("%1\t%2\t%3\t%4").arg(at.x()).arg(at.y()).arg(r.width()).arg(r.height());
}

QString answer()
{
    QString out;
    QTextStream s(&out);
    const QWidget* active = QApplication::activeWindow();
    s << "active\t" << (active ? field(active->windowTitle()) : QString()) << '\n';
    const QWidget* modal = QApplication::activeModalWidget();
    s << "modal\t" << (modal ? field(modal->windowTitle()) : QString()) << '\n';
    const QWidget* popup = QApplication::activePopupWidget();
    const auto* menu = qobject_cast<const QMenu*>(popup);
    s << "popup\t" << (popup ? popup->objectName() : QString()) << '\t'
      << (menu && menu->activeAction() ? field(menu->activeAction()->text()) : QString()) << '\n';
    const QWidget* focus = QApplication::focusWidget();
    const auto* button = qobject_cast<const QAbstractButton*>(focus);
    s << "focus\t" << (focus ? focus->objectName() : QString()) << '\t' << (button && button->isChecked() ? 1 : 0)
      << '\n';

    QWidget* main = nullptr;
    bool dragging = false;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("frmMain"))
            main = top;
        dragging = dragging || !top->findChildren<QDrag*>().isEmpty();
    }
    s << "drag\t" << (dragging ? 1 : 0) << '\n';
    if (main) {
        if (auto* list = main->findChild<QTreeView*>(QStringLiteral("lvTasks"))) {
            const QAbstractItemModel* model = list->model();
            for (int r = 0; model && r < model->rowCount(); ++r) {
                const QModelIndex first = model->index(r, 0);
                QRect rect = list->visualRect(first);
                for (int c = 1; c < model->columnCount(); ++c)
                    rect |= list->visualRect(model->index(r, c));
                s << "row\t" << place(list->viewport(), rect, main) << '\t'
                  << (list->selectionModel() && list->selectionModel()->isSelected(first) ? 1 : 0);
                for (int c = 0; c < model->columnCount(); ++c)
                    s << '\t' << field(model->index(r, c).data().toString());
                s << '\n';
            }
            const QHeaderView* header = list->header();
            if (header->isVisible())
                s << "header\t" << place(header, header->rect(), main) << '\n';
        }
        if (const auto* notes = main->findChild<QWidget*>(QStringLiteral("rtfNotes")); notes && notes->isVisible())
            s << "notes\t" << place(notes, notes->rect(), main) << '\n';
    }
    s << "end\n";
    return out;
}

void installProbe()
{
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    auto* pending = new QByteArray;
    QObject::connect(notifier, &QObject::destroyed, [pending] { delete pending; });
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, pending] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            notifier->setEnabled(false);  // the test closed its end
            return;
        }
        pending->append(buffer, n);
        qsizetype newline;
        while ((newline = pending->indexOf('\n')) >= 0) {
            const QByteArray line = pending->left(newline).trimmed();
            pending->remove(0, newline + 1);
            if (line == "probe") {
                std::fputs(answer().toUtf8().constData(), stdout);
                std::fflush(stdout);
            }
        }
    });
}

// Installed once the event loop runs; standard input stays the program's
// own (--password-stdin) unless the test asks for the probe.
void installProbeLater()
{
    if (qEnvironmentVariableIsSet("TIVOMAR_PROBE"))
        QTimer::singleShot(0, qApp, &installProbe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbeLater)

}  // namespace tivomar
