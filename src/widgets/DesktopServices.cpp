/*
 * Each method first asks the queue of test answers for an answer of its own type. When one is
 * there, that answer is used and no window appears; otherwise the real Qt dialog or desktop call
 * runs. Queued answers are taken strictly from the front, so tests must queue them in the order
 * the windows ask. openUrl differs: it records every URL and only defers to urlOpener when one is
 * set. chooseFont builds a non-native font dialog with an extra colour button, whose own dialog
 * goes back through chooseColor.
 */
#include "widgets/DesktopServices.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QIcon>
#include <QLayout>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>

namespace tivomar {

template <typename T>
std::optional<T> DesktopServices::takeNext()
{
    // Every call counts as asked, whether or not a queued answer is used.
    ++asked_;
    // A head of another type stays queued and this call falls back to the real dialog, so a queued
    // answer is only consumed by the kind of call it was made for.
    if (next_.isEmpty() || !std::holds_alternative<T>(next_.first()))
        return std::nullopt;
    return std::get<T>(next_.takeFirst());
}

bool DesktopServices::openUrl(const QUrl& url)
{
    openedUrls.append(url);
    if (urlOpener)
        return urlOpener(url);
    // Handed to the desktop as a URL, never through a shell.
    return QDesktopServices::openUrl(url);
}

QColor DesktopServices::chooseColor(const QColor& initial, QWidget* parent, const QString& title)
{
    if (auto next = takeNext<QColor>())
        return *next;
    return QColorDialog::getColor(initial, parent, title);
}

std::optional<TextFont> DesktopServices::chooseFont(const QFont& initial, const QColor& initialColor,
                                                    QWidget* parent, const QString& title)
{
    // A queued nullopt stands for a cancelled dialog and comes back as nullopt without showing
    // anything.
    if (auto next = takeNext<std::optional<TextFont>>())
        return *next;
    QFontDialog dialog(initial, parent);
    dialog.setWindowTitle(title);
    // Our own dialog, so the colour can sit with the other effects.
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    QColor chosen;
    QGroupBox* effects = nullptr;
    // The group box that holds a check box and has a layout takes the colour button; if several
    // match, the last one found wins. With none, no colour button is added and the colour stays
    // invalid.
    for (QGroupBox* box : dialog.findChildren<QGroupBox*>()) {
        if (box->findChild<QCheckBox*>() && box->layout())
            effects = box;
    }
    if (effects) {
        auto* colorButton = new QPushButton(QStringLiteral("C&olor..."), effects);
        colorButton->setObjectName(QStringLiteral("cmdFontColor"));
        const auto showSwatch = [colorButton](const QColor& c) {
            QPixmap swatch(12, 12);
            swatch.fill(c.isValid() ? c : QColor(Qt::black));
            colorButton->setIcon(QIcon(swatch));
        };
        showSwatch(initialColor);
        effects->layout()->addWidget(colorButton);
        // The colour dialog goes through chooseColor, so a queued colour answers it in tests. It
        // starts from the last colour picked here, else initialColor, and a cancel keeps the
        // earlier choice.
        QObject::connect(colorButton, &QPushButton::clicked, &dialog, [&, showSwatch] {
            const QColor c = chooseColor(chosen.isValid() ? chosen : initialColor, &dialog, QStringLiteral("Color"));
            if (c.isValid()) {
                chosen = c;
                showSwatch(c);
            }
        });
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // chosen is still invalid when the user never picked a colour, so callers can tell that apart
    // from black.
    return TextFont{dialog.selectedFont(), chosen};
}

QString DesktopServices::chooseSaveFile(QWidget* parent, const QString& title,
                                        const QString& startPath, const QString& filter)
{
    if (auto next = takeNext<QString>())
        return *next;
    // The overwrite question is the program's own.
    return QFileDialog::getSaveFileName(parent, title, startPath, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString DesktopServices::chooseOpenFile(QWidget* parent, const QString& title, const QString& startPath,
                                        const QString& filter)
{
    if (auto next = takeNext<QString>())
        return *next;
    return QFileDialog::getOpenFileName(parent, title, startPath, filter);
}

void DesktopServices::previewDocument(QTextDocument& doc, QWidget* parent)
{
    // In tests the preview is skipped, and only the document's plain text is recorded for
    // checking.
    if (takeNext<PreviewClosed>()) {
        previewedTexts.append(doc.toPlainText());
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, parent);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&doc](QPrinter* target) { doc.print(target); });
    preview.exec();
}

bool DesktopServices::printDocument(QTextDocument& doc, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    if (auto next = takeNext<PrintTarget>()) {
        // An empty queued path acts as a cancelled print dialog, and nothing is printed.
        if (next->pdfPath.isEmpty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(next->pdfPath);
    } else {
        QPrintDialog dialog(&printer, parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    doc.print(&printer);
    return true;
}

}  // namespace tivomar
