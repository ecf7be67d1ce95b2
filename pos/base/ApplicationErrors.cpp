/*
 * Builds the text shown for an error nobody caught, and shows it through the prompter after
 * logging the error's class name and message.
 */
#include "ApplicationErrors.h"
#include "Errors.h"
#include "Logging.h"
#include "Prompter.h"

QString ApplicationErrorText(const std::exception& e)
{
    const QString message = errorMessage(e);
    // The match ignores case, so "Canvas" or "canvas" anywhere in the message gives the
    // two-language printer hint instead of the error's own text.
    if (message.toUpper().contains(QLatin1String("CANVAS")))
        return QStringLiteral("Damit das Programm korrekt funktioniert\rlegen Sie bitte einen Standarddrucker unter "
                              "Windows fest!\r\rPlease set a standardprinter under windows otherwise you get "
                              "errormessages!");
    return errorClassName(e) + '\r' + message;
}

void HandleApplicationError(const std::exception& e)
{
    qCWarning(lcApp).noquote() << "unhandled error:" << errorClassName(e) << errorMessage(e);
    Prompter::instance().message(ApplicationErrorText(e));
}
