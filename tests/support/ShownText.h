// What a label, a tooltip or a button shows of its text, the way Qt decides it: rich
// text when the format says so or, for AutoText (tooltips always), when the
// text looks like markup. A test of text from outside compares this with the
// text itself: any markup that was interpreted makes them differ. And whether
// a closed combo box shows a long text cut with "…" or clipped mid-glyph.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextDocument>

namespace gt {
namespace test {

inline bool shownAsRichText(QString const& text, Qt::TextFormat format = Qt::AutoText) {
    return format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
}

// Only parsed, never laid out: an image the markup names is not loaded.
inline QString shownText(QString const& text, Qt::TextFormat format = Qt::AutoText) {
    if (!shownAsRichText(text, format)) return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

inline QString shownText(QLabel const* label) { return shownText(label->text(), label->textFormat()); }

// A button's text as drawn: a lone '&' marks the shortcut key and is not
// drawn, "&&" is drawn as one '&'.
inline QString shownText(QAbstractButton const* button) {
    QString const text = button->text();
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && ++i == text.size()) break;
        shown += text[i];
    }
    return shown;
}

// Whether the closed box draws in its text field what a plain combo box in
// its place (same parent, name and style) draws for some beginning of whole
// cut with "…" and not wider than that field: the ellipsis shows, and no
// glyph is cut at the field's edge.
inline bool drawsCutWithEllipsis(QComboBox* box, QString const& whole) {
    QComboBox reference(box->parentWidget());
    reference.setObjectName(box->objectName());
    reference.setStyleSheet(box->styleSheet());
    reference.setGeometry(box->geometry());
    reference.ensurePolished();
    QStyleOptionComboBox option;
    option.initFrom(&reference);
    QRect const field = reference.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, &reference);
    QImage const shown = box->grab(field).toImage();
    QString tried;
    for (int width = field.width(); width > 0; --width) {
        QString const cut = reference.fontMetrics().elidedText(whole, Qt::ElideRight, width);
        if (cut == tried || !cut.endsWith(QChar(0x2026))) continue;
        tried = cut;
        reference.clear();
        reference.addItem(cut);
        if (reference.grab(field).toImage() == shown) return true;
    }
    return false;
}

}  // namespace test
}  // namespace gt
