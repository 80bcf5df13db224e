// The modal editor of one device of the account, opened from the device
// page: its name, saved with modify_device. The access-policy section shows
// a choice that is not open in this version. Section buttons on the left
// scroll to their section and follow the scroll position.
#pragma once

#include <QDialog>
#include <memory>

#include "tunnel/api/user/Device.h"

class IMainWindow;
class SectionNavigator;

namespace Ui {
class DeviceEditDialog;
}

class DeviceEditDialog : public QDialog {
    Q_OBJECT

public:
    // mainWindow is the parent and the way to the cloud; not owned.
    explicit DeviceEditDialog(IMainWindow* mainWindow);
    ~DeviceEditDialog() override;

    // Edits a copy of device; true when the cloud took the new name. False
    // at once while the dialog already shows.
    bool exec(tunnel::Device const& device);
    using QDialog::exec;
    // Whether the save failed with an unknown outcome (the cloud may have
    // taken the name): the caller's list is stale then, even when the
    // dialog was not accepted.
    bool outcomeWasUnknown() const { return m_outcomeUnknown; }

private slots:
    void on_btnClose_clicked();
    void on_btnCancel_clicked();
    void on_btnCreateInstance_clicked();
    void on_btnOK_clicked();

private:
    std::unique_ptr<Ui::DeviceEditDialog> m_ui;
    IMainWindow* m_mainWindow;     // not owned; the parent
    SectionNavigator* m_sections;  // child of the scroll area
    tunnel::Device m_device;       // the record being edited, blank outside exec
    bool m_outcomeUnknown;
};
