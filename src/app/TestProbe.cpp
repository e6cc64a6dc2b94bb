/*
 * Answers test probes without blocking the GUI. A socket notifier on standard input fires as bytes
 * arrive, complete lines are cut from a buffer, and each line reading "probe" gets a snapshot of
 * the windows written to standard output and flushed at once. The snapshot built by answer() is
 * tab-separated lines covering the active, modal and popup windows, the focus, any drag, and the
 * main window's task list and notes editor, ending with "end".
 */
#include "app/TestProbe.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTreeView>

#include <cstdio>

#include <unistd.h>

namespace tivomar {

namespace {

QString field(QString s)
{
    // Tabs and newlines in shown text become spaces, so they cannot split a field or a line of the
    // answer.
    return s.replace(u'\t', u' ').replace(u'\n', u' ');
}

QString place(const QWidget* w, const QRect& r, const QWidget* window)
{
    // Maps the rectangle's top-left corner from the widget's coordinates into the window's and
    // keeps its size.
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
    // The main window is the top-level widget named frmMain, and with several the last one wins; a
    // drag counts when any top-level widget has a QDrag child.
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
                // A row's rectangle is the union of its cells' rectangles across all columns.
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

}  // namespace

void InstallTestProbe(QObject* parent)
{
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, parent);
    // Holds bytes of a line still waiting for its newline between notifications; it is freed when
    // the notifier is destroyed.
    auto* pending = new QByteArray;
    QObject::connect(notifier, &QObject::destroyed, [pending] { delete pending; });
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, pending] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Zero means end of input and a negative value means a read error; both stop further
        // notifications.
        if (n <= 0) {
            notifier->setEnabled(false);  // the test closed its end
            return;
        }
        pending->append(buffer, n);
        qsizetype newline;
        while ((newline = pending->indexOf('\n')) >= 0) {
            const QByteArray line = pending->left(newline).trimmed();
            pending->remove(0, newline + 1);
            // Any other complete line is dropped without an answer.
            if (line == "probe") {
                std::fputs(answer().toUtf8().constData(), stdout);
                std::fflush(stdout);
            }
        }
    });
}

}  // namespace tivomar
