/*
 * Declares a(), whose callers need not know about a_private() behind it.
 */
#pragma once
int a(void);
