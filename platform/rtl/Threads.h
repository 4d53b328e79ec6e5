#pragma once

// Thread priorities in the platform's order, idle to time-critical.
enum TThreadPriority : int { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };
