#pragma once

#include <QDate>

#include "widgets/TivomarDialog.h"

class QLabel;
class QProgressBar;

namespace tivomar {

// Shown while the change of day steps through many passed days: which day
// is being done and how far the walk has come. It is modal, so nothing but
// the walk changes the lists meanwhile; the user cannot close it, only a
// quit request does (and the walk then stops after the current day).
class CatchUpProgress : public TivomarDialog {
    Q_OBJECT
public:
    CatchUpProgress(const WindowServices& services, QWidget* owner, qint64 days);

    // The day now being done, its number (1-based) and the whole count.
    void ShowDay(const QDate& day, qint64 index, qint64 count);

    QLabel* lblDay = nullptr;
    QProgressBar* pbDays = nullptr;

public slots:
    void reject() override;
};

}  // namespace tivomar
