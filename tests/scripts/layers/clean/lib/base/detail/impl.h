/*
 * Defines DetailValue() inline, so several sources can include it without clashing definitions.
 */
#pragma once
inline int DetailValue() { return 1; }
