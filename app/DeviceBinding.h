// This computer's binding to a device of the account: "device.id" (decimal)
// and "device.token" (opaque) in the user settings, properties.cfg, with
// which the service program logs in as that device, and the local address
// the service program binds to ("net.local_ip"). The one reader and the one
// writer of these entries in the desktop client (their keys are shared with
// the service program through tunnel::SharedSettings).
#pragma once

#include "gt/core/lang/String.h"
#include "gt/core/util/Dictionary.h"
#include "tunnel/api/EncryptedProperties.h"

namespace tunnel {

class DeviceBinding {
public:
    static char16_t const* const ID_KEY;        // "device.id"
    static char16_t const* const TOKEN_KEY;     // "device.token"
    static char16_t const* const LOCAL_IP_KEY;  // "net.local_ip"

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
    // EncryptedProperties::keepUnloaded) or why no save can be made. A file
    // of which nothing loaded is first replaced by a kept copy that loads
    // with this computer's key, when there is one (named back after a
    // rename, see EncryptedProperties::restoreKeptCopy); the notice then
    // says which copy came back and where the replaced file lies. Empty
    // when it loaded cleanly or is missing.
    static gt::core::String settingsNotice(EncryptedProperties* settings);
    // Whether a binding can be saved now, asked before a device is created
    // in the cloud for it: the file is read again (it may have been mended,
    // or broken, since) and the unchanged entries written back. Else false,
    // with what to tell the user (the file, the cause, what to do) in
    // problem.
    static bool canSave(EncryptedProperties* settings, gt::core::String* problem);
    // The local IPv4 address the service program is to bind to; empty: any.
    static gt::core::String localAddress(EncryptedProperties const& settings);
    // Stores it (empty: any) as save stores the binding: a failed save reads
    // the file back and says why in reason.
    static bool saveLocalAddress(EncryptedProperties* settings, gt::core::String const& address,
                                 gt::core::String* reason);

private:
    static bool _save(EncryptedProperties* settings, gt::core::Dictionary<gt::core::String> const& entries,
                      gt::core::String* reason);
};

}  // namespace tunnel
