#include "app/DeviceBinding.h"

#include "gt/core/lang/Long.h"
#include "gt/core/util/Dictionary.h"
#include "tunnel/api/SharedSettings.h"

using gt::core::String;

namespace tunnel {

char16_t const* const DeviceBinding::ID_KEY = SharedSettings::KEY_DEVICE_ID;
char16_t const* const DeviceBinding::TOKEN_KEY = SharedSettings::KEY_DEVICE_TOKEN;
char16_t const* const DeviceBinding::LOCAL_IP_KEY = SharedSettings::KEY_LOCAL_IP;

bool DeviceBinding::isBound(EncryptedProperties const& settings) {
    return !settings.get(TOKEN_KEY).isEmpty() && !settings.get(ID_KEY).isEmpty();
}

long long DeviceBinding::deviceId(EncryptedProperties const& settings) {
    return gt::core::Long::parse(settings.get(ID_KEY));
}

bool DeviceBinding::save(EncryptedProperties* settings, String const& id, String const& token,
                         String* reason) {
    gt::core::Dictionary<String> binding;
    binding.set(ID_KEY, id);
    binding.set(TOKEN_KEY, token);
    return _save(settings, binding, reason);
}

String DeviceBinding::localAddress(EncryptedProperties const& settings) { return settings.get(LOCAL_IP_KEY); }

bool DeviceBinding::saveLocalAddress(EncryptedProperties* settings, String const& address, String* reason) {
    gt::core::Dictionary<String> entry;
    entry.set(LOCAL_IP_KEY, address);
    return _save(settings, entry, reason);
}

bool DeviceBinding::_save(EncryptedProperties* settings, gt::core::Dictionary<String> const& entries,
                          String* reason) {
    bool const saved = settings->set(entries);
    if (reason) *reason = saved ? String() : settings->lastSaveError();
    if (!saved) settings->load();
    return saved;
}

}  // namespace tunnel
