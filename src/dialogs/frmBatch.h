#pragma once

#include <QList>

#include "widgets/TivomarDialog.h"

class QComboBox;
class QDateEdit;
class QFrame;
class QPushButton;

namespace tivomar {

// Asks for one value for the tasks that were selected when it opened (held
// by their row keys): a category (cmbCategory shown) or a day to move them
// to (dtPicker shown). The caller makes exactly one of the two visible
// before exec().
class frmBatch : public TivomarDialog {
    Q_OBJECT
public:
    frmBatch(const WindowServices& services, QWidget* owner, QList<qint64> taskKeys);
    ~frmBatch() override;

    QComboBox* cmbCategory = nullptr;
    QDateEdit* dtPicker = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

public slots:
    void cmdOK_Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<qint64> keys_;
    QFrame* border_ = nullptr;
};

}  // namespace tivomar
