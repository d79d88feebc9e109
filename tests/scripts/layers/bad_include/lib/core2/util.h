#pragma once
// lib/core2 is no module, whatever its name starts with.
