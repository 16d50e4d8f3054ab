// Loopback routes of the client foundation: the log collector (LogCollector.h).
#pragma once

#include "testing/loopback/LogCollector.h"
