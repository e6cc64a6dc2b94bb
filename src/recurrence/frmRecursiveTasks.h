#pragma once

#include <QDate>

#include "widgets/TivomarDialog.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace tivomar {


// The list of recurrent templates with add, edit and remove.
class frmRecursiveTasks : public TivomarDialog {
    Q_OBJECT
public:
    // shownDay: the main window's day, which gets a new template's task at once.
    frmRecursiveTasks(const WindowServices& services, QWidget* owner, const QDate& shownDay);

    void RefreshList(bool keepSelection);
    void FixButtons();
    qint64 SelectedKey() const;  // 0 without a selection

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

private:
    QDate shownDay_;
};

}  // namespace tivomar
