// A drop-down list for names of any length (devices, access policies): the
// closed box shows the current entry cut with "…" to its own field instead
// of clipping it mid-glyph, as the list does with an entry wider than
// itself. The whole text is each entry's tooltip and the box's tooltip while
// it is current, as plain text.
#pragma once

#include <QComboBox>
#include <QStringList>

class ElidedComboBox : public QComboBox {
    Q_OBJECT
public:
    // The unscaled height of an entry in the list (UiScale::scaled applies).
    static constexpr int ENTRY_HEIGHT = 28;

    explicit ElidedComboBox(QWidget* parent = nullptr);

    // Replaces the entries with texts (no icon, no data), each ENTRY_HEIGHT
    // high, and selects current (-1 or one outside the list: none). With a
    // cutWidth (pixels, as on the screen) an entry's own text is cut with
    // "…" to it, which bounds the list's width once it grows with its
    // entries; otherwise the entries hold their whole texts. Quiet: no
    // currentIndexChanged while the list is refilled; the caller acts on the
    // new list itself.
    void setEntries(QStringList const& texts, int current, int cutWidth = 0);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _showCurrentTip();
};
