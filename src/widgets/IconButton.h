#pragma once

#include <QToolButton>

namespace tivomar {

// A flat button showing only a picture: greyed while disabled, raised
// under the pointer, clicked with the left button only. Tag names the
// command it stands for.
class IconButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString Tag READ tag WRITE setTag)
public:
    explicit IconButton(QWidget* parent = nullptr);

    QString tag() const { return tag_; }
    void setTag(const QString& t) { tag_ = t; }

private:
    QString tag_;
};

}  // namespace tivomar
