#include "app/gui/ElidedComboBox.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QIcon>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "app/gui/GuiUtil.h"
#include "app/gui/UiScale.h"

ElidedComboBox::ElidedComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, &ElidedComboBox::_showCurrentTip);
}

void ElidedComboBox::setEntries(QStringList const& texts, int current, int cutWidth) {
    {
        QSignalBlocker blocker(this);
        clear();
        ensurePolished();  // the style sheet's font, also before the box first shows
        QFontMetrics const metrics(font());
        for (QString const& text : texts) {
            addItem(QIcon(), cutWidth > 0 ? metrics.elidedText(text, Qt::ElideRight, cutWidth) : text);
            setItemData(count() - 1, plainToolTip(text), Qt::ToolTipRole);
        }
        QSize const hint(0, UiScale::scaled(ENTRY_HEIGHT));
        for (int row = 0; row < model()->rowCount(); ++row)
            model()->setData(model()->index(row, 0), hint, Qt::SizeHintRole);
        setCurrentIndex(current >= 0 && current < count() ? current : -1);
    }
    _showCurrentTip();
}

void ElidedComboBox::paintEvent(QPaintEvent*) {
    // As QComboBox paints itself, with the text cut to the field it is drawn in.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    QRect const field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The styles draw the label a pixel in from either side of the field.
    int width = field.width() - 2;
    if (!option.currentIcon.isNull()) width -= option.iconSize.width() + 4;
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, qMax(width, 0));
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void ElidedComboBox::_showCurrentTip() { setToolTip(itemData(currentIndex(), Qt::ToolTipRole).toString()); }
