/*
 * Check box indicators are drawn by the wrapped style first; only on a dark base, where that
 * style's edge would not stand out, a one-pixel outline is drawn over them. Install wraps the
 * application's current style in this proxy once.
 */
#include "widgets/ReadableCheckStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include "widgets/CategoryColor.h"

namespace tivomar {

ReadableCheckStyle::ReadableCheckStyle(QStyle* base) : QProxyStyle(base) {}

void ReadableCheckStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                       const QWidget* widget) const
{
    // The base style always draws first, so the outline lands on top of its indicator; every other
    // element passes through unchanged.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorItemViewItemCheck)
        return;
    const QColor base = option->palette.color(QPalette::Base);
    const QColor edge = option->palette.color(QPalette::Window).darker(140);
    // Lightness runs 0..255, so the outline is drawn only on a dark base whose edge (the window
    // colour made darker by darker(140)) has a contrast ratio under 3.0 against it.
    if (base.lightness() >= 128 || ContrastRatio(edge, base) >= 3.0)
        return;
    // Half way from the base to the text: plain against the base, quieter
    // than the tick.
    const QColor text = option->palette.color(QPalette::Text);
    // For a base of (30,30,30) and text of (230,230,230) the outline is (130,130,130).
    const QColor outline((base.red() + text.red()) / 2, (base.green() + text.green()) / 2,
                         (base.blue() + text.blue()) / 2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(outline);
    painter->setBrush(Qt::NoBrush);
    const QRect r = option->rect;
    const int side = qMin(r.width(), r.height());
    // A centred square: a 16x20 rect gives side 16 and a top offset of 2; side - 1 because an
    // unantialiased one-pixel pen covers one pixel past the given width.
    painter->drawRect(QRect(r.left() + (r.width() - side) / 2, r.top() + (r.height() - side) / 2, side - 1, side - 1));
    painter->restore();
}

void ReadableCheckStyle::Install()
{
    // Nothing happens without a widget application, or when the proxy is already installed, so
    // repeated calls never wrap the proxy in another one.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())
        || qobject_cast<ReadableCheckStyle*>(QApplication::style()))
        return;
    // A fresh instance of the current style by its name; if the factory knows no such name, the
    // style is left as it is.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    if (base)
        QApplication::setStyle(new ReadableCheckStyle(base));
}

}  // namespace tivomar
