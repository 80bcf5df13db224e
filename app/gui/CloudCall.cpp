/*
 * Runs one cloud call on the busy runner and brings back its error text and unknown-outcome flag,
 * and builds the warning shown when a change's outcome is unknown.
 */
#include "app/gui/CloudCall.h"

#include "app/IBusyRunner.h"
#include "app/gui/GuiUtil.h"
#include "tunnel/api/ApiClient.h"

bool cloudCall(tunnel::IBusyRunner* runner, QString const& text, tunnel::ApiClient* api,
               std::function<bool()> const& call, QString* error, bool* unknown) {
    QString message;
    bool unknownOutcome = false;
    bool const ok = runner->executeResult(text, [&] {
        if (call()) return true;
        // These are read only when the call failed, inside the worker lambda.
        message = toQString(api->errorMessage());
        unknownOutcome = api->outcomeUnknown();
        return false;
    });
    if (!ok && error) *error = message;
    // false whenever the call succeeded, whatever the API client reported.
    if (unknown) *unknown = !ok && unknownOutcome;
    return ok;
}

QString unknownOutcomeText(QString const& error) {
    return error + QStringLiteral(
                       "\n服务器可能已经执行了本次操作，已重新读取列表。请先查看列表中的结果，"
                       "需要时再重试，以免重复操作。");
}
