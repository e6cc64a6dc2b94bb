#pragma once

#include <functional>
#include <memory>

#include <QStringList>

#include "widgets/TivomarDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace tivomar {

class TaskSearch;

// Finds tasks of every day by the words of their subject or notes. Modeless:
// it stays open while the user works in the main window, and choosing a
// result asks the main window to show it.
class frmFind : public TivomarDialog {
    Q_OBJECT
public:
    // Shows the task with this key in the main window; false when there is
    // no such task any more.
    using ShowTask = std::function<bool(qint64 key)>;
    // Item data role of a result row: the task's key.
    static constexpr int KeyRole = Qt::UserRole + 1;

    frmFind(const WindowServices& services, QWidget* owner, ShowTask showTask);
    ~frmFind() override;

    QLineEdit* txtFind = nullptr;
    QCheckBox* chkUndoneOnly = nullptr;
    QTreeWidget* lvResults = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* cmdClose = nullptr;

    // The search box takes the keyboard with its words selected.
    void FocusWords();
    // Searches now for what the box holds (typing waits a moment first).
    void RunSearch();
    // Shows the result row in the main window, or says it is gone.
    void ChooseResult(QTreeWidgetItem* row);
    // True while the words of older tasks are still being read.

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void prepareStep();
    void setStatus(qsizetype found, bool more);

    ShowTask showTask_;
    std::unique_ptr<TaskSearch> search_;
    QTimer* typing_ = nullptr;
    QTimer* preparer_ = nullptr;
    bool preparing_ = false;
    bool placed_ = false;
    // What the rows show, one text per row, to tell a changed answer.
    QStringList shown_;
};

}  // namespace tivomar
