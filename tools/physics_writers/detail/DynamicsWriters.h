#pragma once
// Dynamics definitions (joint sets, type 0x4113) as the engine reads them,
// in a bigfile entry or embedded in a game-object record: the configuration
// count, then per configuration its counts, flag byte and packed bodies,
// parts and joints. Damaged variants for the tests of the reader.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/simulation/physics/PHY_Dynamics.h"
#include "tools/bigfile/BigfileBuilder.h"

namespace dynwrite {

struct Config {
    uint8_t flags = 0;
    std::vector<PHY_st_BodyDef> bodies;
    std::vector<PHY_st_PartDef> parts;     // with flag bit 7 the density and trailing bytes are written
    std::vector<PHY_st_JointDef> joints;
};

PHY_st_BodyDef body(uint8_t flags);
PHY_st_PartDef part(uint8_t body, uint8_t flags, uint8_t source);
PHY_st_JointDef joint(uint8_t kind, uint8_t first, uint8_t second);

// One free body: gravity on, not kinematic, the object as pose source, no
// part and no joint.
Config freeBody();

std::vector<uint8_t> definition(const std::vector<Config>& configs);
// The definition as a bigfile record of its own (type 0x4113, no keys).
bigbuild::Entry jointSetEntry(uint32_t key, const std::vector<Config>& configs);

struct Damaged {
    std::string what;
    std::vector<uint8_t> bytes;
};
// Every truncation of the definition, and counts that promise more than
// the bytes hold.
std::vector<Damaged> damagedDefinitions(const std::vector<Config>& configs);

}  // namespace dynwrite
