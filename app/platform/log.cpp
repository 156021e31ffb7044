/*
 * Defines the engine category, with messages below info level off by default.
 */
#include "app/platform/log.h"

Q_LOGGING_CATEGORY(lcEngine, "engine", QtInfoMsg)
