/*
 * Declares base() without a body, so callers need its definition when linking.
 */
#pragma once
int base();
