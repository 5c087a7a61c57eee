/*
 * Turns a stored exception or a failed write into the text the user reads, falling back to one
 * translated "Unknown error" whenever no reason is available. Both failureText overloads share
 * that fallback, and settingsNotSavedText puts its prefix before the write overload's text.
 */
#include "model/failure_text.h"

#include "wire/wire_error.h"

#include <QCoreApplication>

namespace velmora {
namespace {

QString unknownError()
{
    return QCoreApplication::translate("velmora::failureText", "Unknown error");
}

} // namespace

QString failureText(std::exception_ptr failure)
{
    if (!failure) return unknownError();
    try {
        // Rethrowing is the only way to learn the stored exception's type; the handlers are tried
        // in order, so a MySQLWireError keeps its own message.
        std::rethrow_exception(failure);
    } catch (const MySQLWireError &error) {
        return QString::fromStdString(error.message);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        // Thrown values of any other type carry no text to show.
        return unknownError();
    }
}

QString failureText(const WriteResult &result)
{
    if (result.ok) return {};
    return result.reason.isEmpty() ? unknownError() : result.reason;
}

QString settingsNotSavedText(const WriteResult &result)
{
    return QCoreApplication::translate("velmora::failureText", "Settings not saved: %1").arg(failureText(result));
}

} // namespace velmora
