// The application's one logging category, "engine". Spoken text and secrets
// never reach it above debug level (secrets never).
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcEngine)
