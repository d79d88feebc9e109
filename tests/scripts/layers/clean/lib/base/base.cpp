/*
 * Implements BaseValue() by forwarding to the inline DetailValue(), which gives 1.
 */
#include "lib/base/base.h"
#include "detail/impl.h"
int BaseValue() { return DetailValue(); }
