#pragma once

#include "widgets/TivomarDialog.h"

class QLabel;
class QLineEdit;

namespace tivomar {

struct QuickAddEntry;

// One line that becomes a task: "call Bob tomorrow 9:00 !high #Work". The
// line below it shows what Enter will add; Esc closes without adding.
class frmQuickAdd : public TivomarDialog {
    Q_OBJECT
public:
    explicit frmQuickAdd(const WindowServices& services);
    ~frmQuickAdd() override;

    // Centred on the screen, above other windows, modal.
    int ShowQuickAdd();

    QLineEdit* txtQuickAdd = nullptr;
    QLabel* lblPreview = nullptr;

public slots:
    void AddEntry();

private:
    QuickAddEntry read() const;
    void updatePreview();
};

}  // namespace tivomar
