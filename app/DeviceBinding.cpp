/*
 * Reads and writes this computer's device binding and local address in the encrypted settings, and
 * turns load and save failures of that file into texts for the user. Every write goes through
 * _save, which reads the file back after a failed set, so memory never holds entries the file
 * lacks. settingsNotice tries, in turn, to restore a kept copy and to keep the unloaded bytes
 * aside before it words its notice. canSave reloads the file and writes an empty set of entries to
 * learn whether a save can succeed.
 */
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
    // On success the reason is emptied, so a caller reusing one String never shows an earlier
    // failure.
    if (reason) *reason = saved ? String() : settings->lastSaveError();
    // Without this reload, values that never reached the file would still be read here as the
    // binding.
    if (!saved) settings->load();
    return saved;
}

namespace {

// What to do about a file that cannot be read; the repair link checks again.
String unreadableText(EncryptedProperties const& settings) {
    return u"设置文件无法读取，本设备的绑定和密码都无法保存。\n" + settings.lastLoadError() +
           u"\n请让当前用户能够读取该文件（它须是普通文件，不超过 4 MiB），"
           u"或将它移走，然后点击“点击修复”重试。";
}

}  // namespace

String DeviceBinding::settingsNotice(EncryptedProperties* settings) {
    // No load error means the file loaded cleanly or was missing, and then there is nothing to
    // tell.
    if (settings->lastLoadError().isEmpty()) return String();
    if (settings->isUnreadable()) return unreadableText(*settings);
    // Renamed back after a save under the other name: the copy kept under
    // that name, from when this one was left, is the file of this name.
    String const cause = settings->lastLoadError();
    String restored;
    String replaced;
    // Restoring comes before keeping a copy. When it succeeds, the values are back, and the notice
    // names both the copy that was used and where the replaced file now lies.
    if (settings->restoreKeptCopy(&restored, &replaced)) {
        return u"设置文件未能用本机当前名称的密钥读取，已用本机在此名称下保存的副本恢复，绑定和密码已找回。"
               u"\n" +
               cause + u"\n恢复所用的副本：" + restored + u"\n被替换的文件已原样保存为：" + replaced;
    }
    String why;
    // When not even a copy can be written beside the file, no later save is expected to work
    // either, so the user is asked to free space or fix the permissions.
    if (!settings->keepUnloaded(&why)) {
        return u"设置文件未能读取，也无法在它旁边保存一份副本，在此之前本设备的绑定和密码都无法保存。\n" +
               settings->lastLoadError() + u"\n" + why +
               u"\n请腾出磁盘空间或修正该文件夹的权限，然后点击“点击修复”重试。";
    }
    // A damaged file may still have given the binding; another key gives nothing.
    String const what = settings->values().isEmpty() ? u"设置文件未能读取，其中的绑定和密码没有读到。\n"
                                                     : u"设置文件已损坏，其中只有一部分设置读到了。\n";
    // The wording above depends on whether any values loaded: a damaged file may have given some
    // entries, a file under another key gives none.
    return what + settings->lastLoadError() + u"\n原文件已原样保存为：" + settings->keptCopy() +
           u"\n若本机改过计算机名，改回原名后再启动客户端即可自动找回；"
           u"否则请重新登录，必要时将本机作为新设备加入。";
}

bool DeviceBinding::canSave(EncryptedProperties* settings, String* problem) {
    // The file is read again first, so the probe sees the file as it is now rather than as it was
    // at start.
    settings->load();
    // An empty set of entries leaves every value unchanged, so success only proves that the file
    // can be written.
    if (settings->set(gt::core::Dictionary<String>())) {
        if (problem) problem->clear();
        return true;
    }
    // Without a problem to fill, the message is not built.
    if (!problem) return false;
    if (settings->isUnreadable()) {
        *problem = unreadableText(*settings);
    } else {
        *problem = u"设置文件无法保存，本设备的绑定无法保存。\n" + settings->lastSaveError() +
                   u"\n请修正后点击“点击修复”重试。";
    }
    return false;
}

}  // namespace tunnel
