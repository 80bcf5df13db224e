/*
 * Sets up the designer form in a frameless modal dialog; select() fills the combo box, runs exec()
 * and turns the outcome into an index.
 */
#include "app/gui/SelectDialog.h"

#include "app/gui/ElidedComboBox.h"
#include "app/gui/FramelessWindow.h"
#include "ui_SelectDialog.h"

SelectDialog::SelectDialog(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::SelectDialog>()) {
    m_ui->setupUi(this);
    // The combo box's popup gets the frameless setup too.
    FramelessWindow::setupDialog(this, parent);
    FramelessWindow::setupPopup(m_ui->comboBox);
}

SelectDialog::~SelectDialog() = default;

int SelectDialog::select(QString const& title, QString const& text, QStringList const& items, int current) {
    if (items.isEmpty()) return -1;
    m_ui->labelTitle->setText(title);
    m_ui->labelMsg->setText(text);
    m_ui->comboBox->setEntries(items, current);
    m_ui->comboBox->setFocus();
    if (exec() == QDialog::Accepted) return m_ui->comboBox->currentIndex();
    // Only a cancelled run clears the entries; an accepted one keeps them until the next select()
    // sets new ones.
    m_ui->comboBox->clear();
    return -1;
}

void SelectDialog::on_btnClose_clicked() { close(); }

// The title-bar close and the second button both close without accept, so exec() returns Rejected
// and select() gives -1.
void SelectDialog::on_btn_2_clicked() { close(); }

void SelectDialog::on_btn_1_clicked() { accept(); }
