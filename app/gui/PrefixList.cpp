/*
 * Fetches the account's prefix names through cloudCall behind the busy window, or warns over
 * from's window with the call's error text and returns false.
 */
#include "app/gui/PrefixList.h"

#include <QString>

#include "app/IContext.h"
#include "app/gui/CloudCall.h"
#include "app/gui/DialogParent.h"
#include "app/gui/IMainWindow.h"
#include "tunnel/api/ApiClient.h"

bool PrefixList::load(IMainWindow* mainWindow, QWidget* from, gt::core::Array<gt::core::String>* names) {
    tunnel::ApiClient* api = mainWindow->context()->apiClient();
    gt::core::Array<gt::core::String> loaded;
    QString error;
    if (!cloudCall(
            mainWindow, QStringLiteral("正在加载…"), api, [&] { return api->enumPrefixes(&loaded); },
            &error)) {
        DialogParent::warn(from, QStringLiteral("未能刷新"), error);
        return false;
    }
    // The names are loaded into a local array and swapped in only after success, so a failed call
    // leaves *names as it was.
    names->swap(loaded);
    return true;
}
