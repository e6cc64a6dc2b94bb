#pragma once

#include <QColor>
#include "widgets/TivomarDialog.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tivomar {


// The list of task categories: a name and a colour each. Every change is
// written to the database at once.
class frmManageCategories : public TivomarDialog {
    Q_OBJECT
public:
    frmManageCategories(const WindowServices& services, QWidget* owner);
    ~frmManageCategories() override;

    // The colour dialog; an invalid colour means cancelled. Replaceable so
    // that tests need no real dialog.

    // The swatch's colour as stored: 0x00BBGGRR or a system colour reference.
    qint32 SwatchColor() const { return swatchColor_; }
    void SetSwatchColor(qint32 stored);

    void RefreshCategoryList();
    void UpdateCategoryButtons();
    void ShowSelectedCategory();
    void FocusCategoryName();

    QLabel* lblManage = nullptr;
    QLabel* lblManageShaddow = nullptr;
    QLineEdit* txtCategory = nullptr;
    QLabel* lblColor = nullptr;
    QTreeWidget* lstTypes = nullptr;
    QPushButton* cmdAddType = nullptr;
    QPushButton* cmdRemoveType = nullptr;
    QPushButton* cmdChangeType = nullptr;
    QPushButton* cmdClose = nullptr;

public slots:
    void cmdAddType_Click();
    void cmdChangeType_Click();
    void cmdRemoveType_Click();
    void cmdClose_Click();  // also Escape
    void lblColor_Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool nameTaken(const QString& name, int exceptRow) const;
    void selectFirstRow();

    qint32 swatchColor_;
};

}  // namespace tivomar
