/*
 * Declares the print dialog, which builds its controls, owns the PrintExport driver and serves as
 * that driver's private host, so the driver calls back into it for the save path, the opened file,
 * preview and print, the writing state and responsiveness. The controls are public pointers set
 * once by the constructor; the three action slots share one private path that sets the pending
 * request and starts the driver.
 */
#pragma once

#include <QElapsedTimer>
#include <QTextDocument>

#include <memory>

#include "export/PrintExport.h"
#include "widgets/TivomarDialog.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tivomar {

// Prints, previews or saves as HTML the lists of today or of a range of
// days, with the choices remembered in the settings file.
class frmPrint : public TivomarDialog, private PrintExportHost {
    Q_OBJECT
public:
    frmPrint(const WindowServices& services, QWidget* owner);
    ~frmPrint() override;

    QWidget* lblDesign = nullptr;
    QLabel* lblAdvancedExport = nullptr;
    QLabel* lblAdvancedExportShaddow = nullptr;
    QLabel* imgPrintIconBig = nullptr;
    QFrame* lnDesign = nullptr;  // "lnDesign(2)"

    QGroupBox* fraOutput = nullptr;
    QRadioButton* optTodayToDoList = nullptr;
    QRadioButton* optRange = nullptr;
    QDateEdit* dtDate = nullptr;
    QLabel* lblTo = nullptr;
    QDateEdit* dtDate2 = nullptr;

    QGroupBox* fraFilter = nullptr;
    QComboBox* cmbFilterDoneUndone = nullptr;

    QGroupBox* fraOptions = nullptr;
    QLabel* lblFontSize = nullptr;
    QComboBox* cmbFontSize = nullptr;
    QLabel* lblHeadingSize = nullptr;
    QComboBox* cmbHeadingSize = nullptr;
    QCheckBox* chkNotes = nullptr;
    QCheckBox* chkStripFormatting = nullptr;

    QGroupBox* fraColumns = nullptr;
    QCheckBox* chkCheckbox = nullptr;
    QCheckBox* chkPriority = nullptr;
    QCheckBox* chkType = nullptr;

    QGroupBox* fraPrint = nullptr;
    QPushButton* cmdPreview = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdSaveToHtml = nullptr;
    QPushButton* cmdClose = nullptr;

    // The driver of the three actions, with the pending requests.
    PrintExport& exporter() { return *exporter_; }
    // The document last built for printing.
    const QTextDocument& printDocument() const { return exporter_->printed(); }
    // True while a document is being written.
    bool writingDocument() const { return writing_; }

public slots:
    void cmdPreview_Click();
    void cmdPrint_Click();
    void cmdSaveToHtml_Click();

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Action { Preview, Print, Save };
    void buildControls();
    void LoadPrintOptions();
    void SavePrintOptions();
    void ApplyOptionRule();
    void ApplyNotesRule();
    void runAction(Action action);
    ExportOptions chosenOptions() const;

    // PrintExportHost
    QString chooseSaveFile(const QString& startPath) override;
    void openFile(const QString& path) override;
    // Overloads the public printDocument(), which takes no argument and returns the driver's last
    // built document; this one takes the built document and runs the pending requests.
    void printDocument(QTextDocument& doc) override;
    void writing(bool started) override;
    void keepResponsive() override;

    std::unique_ptr<PrintExport> exporter_;
    // Invalid from the start of writing until the first keepResponsive, so that first call always
    // processes events.
    QElapsedTimer sinceEvents_;
    bool writing_ = false;
    // Set by done and never cleared, so once the dialog has closed every later keepResponsive call
    // throws.
    bool stopWriting_ = false;
    bool closed_ = false;
};

}  // namespace tivomar
