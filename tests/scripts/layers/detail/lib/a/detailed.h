/*
 * Declares a_detailed() in a header beside the detail folder, not inside it.
 */
#pragma once
int a_detailed(void);
