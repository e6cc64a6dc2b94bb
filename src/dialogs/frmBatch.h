#pragma once

#include <QDialog>

class QComboBox;
class QDateEdit;
class QFrame;
class QPushButton;

namespace tivomar {

class Application;

// Asks for one value for the tasks selected in the main list: a category
// (cmbCategory shown) or a day to move them to (dtPicker shown). The caller
// makes exactly one of the two visible before exec().
class frmBatch : public QDialog {
    Q_OBJECT
public:
    frmBatch(Application& app, QWidget* owner);
    ~frmBatch() override;

    QComboBox* cmbCategory = nullptr;
    QDateEdit* dtPicker = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

public slots:
    void cmdOK_Click();

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Application& app_;
    QFrame* border_ = nullptr;
    bool closed_ = false;
};

}  // namespace tivomar
