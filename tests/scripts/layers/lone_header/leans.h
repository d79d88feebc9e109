#pragma once
// Leans on its includers for <string>: it does not compile alone.
inline std::string Farewell() { return "bye"; }
