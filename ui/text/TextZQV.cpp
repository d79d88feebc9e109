#include "ui/text/TextZQV.h"

namespace quarn {

// Constructed before any package loads; the binding's package loader sizes
// and switches it.
MemoryPool<TextZQV> TextZQV::s_Pool(1, 0, nullptr);

}  // namespace quarn
