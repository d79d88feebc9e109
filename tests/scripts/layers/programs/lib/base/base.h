/*
 * Declares base(), which also reaches those who include lib/core/core.h.
 */
#pragma once
int base();
