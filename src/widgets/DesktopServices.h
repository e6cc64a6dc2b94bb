#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <variant>

class QTextDocument;
class QWidget;

namespace tivomar {

// A font with the colour chosen beside it; the colour is invalid unless the
// user picked one.
struct TextFont {
    QFont font;
    QColor color;
};

// What the windows ask of the desktop: open a page or a mail, choose a
// colour, a font or a file. Tests queue the next answers, which are then
// taken without showing anything; what was asked is recorded.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    bool openUrl(const QUrl& url);
    // Invalid when the user cancelled.
    QColor chooseColor(const QColor& initial, QWidget* parent, const QString& title);
    // nullopt when the user cancelled. The dialog offers the text colour
    // among its effects, starting from initialColor.
    std::optional<TextFont> chooseFont(const QFont& initial, const QColor& initialColor, QWidget* parent,
                                       const QString& title);
    // Empty when the user cancelled.
    QString chooseSaveFile(QWidget* parent, const QString& title, const QString& startPath,
                           const QString& filter);
    QString chooseOpenFile(QWidget* parent, const QString& title, const QString& startPath,
                           const QString& filter);
    // The print preview of doc, until the user closes it.
    void previewDocument(QTextDocument& doc, QWidget* parent);
    // The print dialog, then doc printed where the user chose (a printer or
    // a PDF file). False when the user cancelled.
    bool printDocument(QTextDocument& doc, QWidget* parent);

    // --- seams for tests ---
    // Every URL handed to the desktop, and what the opener answers.
    std::function<bool(const QUrl&)> urlOpener;
    QList<QUrl> openedUrls;
    void setNextColor(const QColor& c) { next_.append(c); }
    void setNextFont(const std::optional<QFont>& f, const QColor& color = QColor())
    {
        next_.append(f ? std::optional<TextFont>(TextFont{*f, color}) : std::nullopt);
    }
    void setNextSaveFile(const QString& path) { next_.append(path); }
    void setNextOpenFile(const QString& path) { next_.append(path); }
    // The next print dialog prints into this PDF file; an empty path cancels.
    void setNextPrintToPdf(const QString& path) { next_.append(PrintTarget{path}); }
    // The next preview is closed at once; its document's text is kept.
    void setNextPreviewClosed() { next_.append(PreviewClosed{}); }
    QStringList previewedTexts;
    int asked() const { return asked_; }

private:
    struct PrintTarget {
        QString pdfPath;
    };
    struct PreviewClosed {};
    using Answer = std::variant<QColor, std::optional<TextFont>, QString, PrintTarget, PreviewClosed>;
    template <typename T>
    std::optional<T> takeNext();

    QList<Answer> next_;
    int asked_ = 0;
};

}  // namespace tivomar
