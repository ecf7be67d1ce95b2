/*
 * Defines the application, database and fiscal logging categories.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcApp, "zanqvelmora.app")
Q_LOGGING_CATEGORY(lcDb, "zanqvelmora.db")
Q_LOGGING_CATEGORY(lcFiscal, "zanqvelmora.fiscal")
