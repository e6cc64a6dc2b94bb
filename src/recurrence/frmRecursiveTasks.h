#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace tivomar {

class Application;

// The list of recurrent templates with add, edit and remove.
class frmRecursiveTasks : public QDialog {
    Q_OBJECT
public:
    frmRecursiveTasks(Application& app, QWidget* owner);

    void RefreshList(bool keepSelection);
    void FixButtons();
    int SelectedOrderId() const;  // 0 without a selection

    QLabel* lblTitle = nullptr;
    QLabel* lblTitleShaddow = nullptr;
    QGroupBox* fraRecurrentTasks = nullptr;
    QTreeWidget* lvRecurrentTasks = nullptr;
    QPushButton* cmdAddNew = nullptr;
    QPushButton* cmdEdit = nullptr;
    QPushButton* cmdRemoveTask = nullptr;
    QPushButton* cmdOK = nullptr;

public slots:
    void cmdAddNew_Click();
    void cmdEdit_Click();
    void cmdRemoveTask_Click();

protected:
    void done(int result) override;

private:
    Application& app_;
    bool closed_ = false;
};

}  // namespace tivomar
