#include "app/gui/PendingDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include "app/gui/FramelessWindow.h"
#include "ui_PendingDialog.h"

PendingDialog::PendingDialog(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::PendingDialog>()) {
    m_ui->setupUi(this);
    FramelessWindow::setupDialog(this, parent);
}

PendingDialog::~PendingDialog() = default;

void PendingDialog::closeEvent(QCloseEvent* event) {
    // The window manager's close of the busy window: the call it stands for
    // cannot be stopped, so the window stays until the call has ended.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void PendingDialog::showText(QString const& text) {
    m_ui->labelInfo->setText(text);
    setModal(true);
    show();
    raise();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString PendingDialog::text() const { return m_ui->labelInfo->text(); }
