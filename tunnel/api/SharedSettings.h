// The entries of the user settings, properties.cfg, that the desktop client
// writes and the service program reads: this computer's binding to a device
// of the account, and the local address through which the service reaches
// the cloud and the relays. Both programs spell the keys from here, so that a
// renamed key cannot split them (.ci/check_keys.py fails any other
// spelling); the client reads and writes them through its DeviceBinding.
#pragma once

namespace tunnel {

class SharedSettings {
public:
    // The bound device's id, in decimal.
    static constexpr char16_t KEY_DEVICE_ID[] = u"device.id";
    // The bound device's token, opaque; the service logs in with it.
    static constexpr char16_t KEY_DEVICE_TOKEN[] = u"device.token";
    // A dotted IPv4 address to bind to; empty: any.
    static constexpr char16_t KEY_LOCAL_IP[] = u"net.local_ip";
};

}  // namespace tunnel
