/*
 * Defines the type records that the two test widget classes declare.
 */
#include "TestClasses.h"

namespace uikit {

QUARN_DEFINE_TYPE_INFO(TestImage, quarn::Image)
QUARN_DEFINE_TYPE_INFO(TestPage, quarn::Page)

}  // namespace uikit
