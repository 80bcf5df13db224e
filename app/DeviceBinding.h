// This computer's binding to a device of the account: "device.id" (decimal)
// and "device.token" (opaque) in the user settings, properties.cfg, with
// which the service program logs in as that device. The one reader and the
// one writer of the two entries in the desktop client.
#pragma once

#include "gt/core/lang/String.h"
#include "tunnel/api/EncryptedProperties.h"

namespace tunnel {

class DeviceBinding {
public:
    static char16_t const* const ID_KEY;     // "device.id"
    static char16_t const* const TOKEN_KEY;  // "device.token"

    // Both entries hold something.
    static bool isBound(EncryptedProperties const& settings);
    // "device.id" read as a decimal number; 0 when it is unset or holds no
    // number, which names no device.
    static long long deviceId(EncryptedProperties const& settings);
    // Writes both entries in one save, so that the service reads the old
    // binding or the new one, never half of each; empty texts unbind. A
    // failed save reads the file back, so that what never reached the file
    // does not count as the binding here either; reason (when given) then
    // says why, else it is emptied.
    static bool save(EncryptedProperties* settings, gt::core::String const& id, gt::core::String const& token,
                     gt::core::String* reason);

    // What the user must hear about the settings file as it was loaded,
    // before anything offers to bind this computer anew: why it did not
    // load, and where a copy of its bytes now lies (kept here, see
    // EncryptedProperties::keepUnloaded) or why no save can be made. Empty
    // when it loaded cleanly or is missing.
    static gt::core::String settingsNotice(EncryptedProperties* settings);
    // Whether a binding can be saved now, asked before a device is created
    // in the cloud for it: the file is read again (it may have been mended,
    // or broken, since) and the unchanged entries written back. Else false,
    // with what to tell the user (the file, the cause, what to do) in
    // problem.
    static bool canSave(EncryptedProperties* settings, gt::core::String* problem);
};

}  // namespace tunnel
