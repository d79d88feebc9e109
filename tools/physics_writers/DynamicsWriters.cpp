/*
 * Builds dynamics definitions out of bodies, parts and joints and writes them as a byte stream,
 * alone or as a joint-set entry. The small builders start from the engine's defaults and then set
 * what the caller chose; definition turns a list of configurations into bytes. damagedDefinitions
 * relies on the position of the count bytes in that layout, so the two must change together.
 */
#include "tools/physics_writers/detail/DynamicsWriters.h"

#include <cstring>

#include "engine/foundation/base/ByteStream.h"
#include "engine/simulation/physics/PHY_Dynamics.h"

namespace dynwrite {

PHY_st_BodyDef body(uint8_t flags) {
    PHY_st_BodyDef b{};
    // The defaults go in first, so that they cannot replace the flags set after them; part and
    // joint keep the same order.
    PHY_fn_vDefaultBodyDef(&b);
    b.m_ucFlags = flags;
    return b;
}

PHY_st_PartDef part(uint8_t bodyIndex, uint8_t flags, uint8_t source) {
    PHY_st_PartDef p{};
    PHY_fn_vDefaultPartDef(&p);
    p.m_ucBodyIndex = bodyIndex;
    p.m_ucFlags = flags;
    p.m_ucSourceIndex = source;
    return p;
}

PHY_st_JointDef joint(uint8_t kind, uint8_t first, uint8_t second) {
    PHY_st_JointDef j{};
    PHY_fn_vDefaultJointDef(&j);
    j.m_ucKind = kind;
    j.m_ucFirstBody = first;
    j.m_ucSecondBody = second;
    return j;
}

Config freeBody() {
    Config c;
    c.bodies.push_back(body(PHY_k_BodyGravity));
    return c;
}

namespace {
void dynwrite_Floats(ByteWriter& w, const float* f, int n) {
    for (int i = 0; i < n; ++i) w.f32(f[i]);
}
}  // namespace

std::vector<uint8_t> definition(const std::vector<Config>& configs) {
    ByteWriter w;
    // The counts are single bytes, so 255 is the limit for configurations and for the bodies,
    // parts and joints of one. A lone empty configuration takes five bytes: 1, three zero counts
    // and its flags.
    w.u8(static_cast<uint8_t>(configs.size()));
    for (const Config& c : configs) {
        w.u8(static_cast<uint8_t>(c.bodies.size()));
        w.u8(static_cast<uint8_t>(c.parts.size()));
        w.u8(static_cast<uint8_t>(c.joints.size()));
        w.u8(c.flags);
        for (const PHY_st_BodyDef& b : c.bodies) {
            w.u8(b.m_ucFlags);
            w.u8(b.m_ucSourceIndex);
            w.u8(b.m_ucParent);
            w.u8(0);
            w.u8(b.m_ucLinearDamping);
            w.u8(b.m_ucAngularDamping);
            for (uint16_t v : b.m_auwValues) w.u16(v);
        }
        for (const PHY_st_PartDef& p : c.parts) {
            w.u8(p.m_ucBodyIndex);
            w.u8(p.m_ucFlags);
            w.u8(p.m_ucSourceIndex);
            w.u8(0);
            w.u32(p.m_ucBoneIndex);
            w.u32(0);
            // A part takes 12 bytes, and the density and the bytes after it follow just when this
            // flag is set. The flag byte has already been written, so a reader can tell which form
            // it has.
            if (p.m_ucFlags & PHY_k_PartFlagWritten) {
                w.f32(p.m_fDensity);
                w.u8(p.m_ucThree);
                for (uint8_t s : p.m_aucSpare) w.u8(s);
            }
        }
        for (const PHY_st_JointDef& j : c.joints) {
            w.u8(j.m_ucKind);
            w.u8(j.m_ucFirstBody);
            w.u8(j.m_ucSecondBody);
            w.u8(j.m_ucAnchorBone);
            for (uint16_t h : j.m_auwLowLimit) w.u16(h);
            for (uint16_t h : j.m_auwHighLimit) w.u16(h);
            // Reads nine floats in a row from the first element, which relies on the frame's rows
            // lying next to each other in memory.
            dynwrite_Floats(w, &j.m_afFrame[0][0], 9);
            dynwrite_Floats(w, j.m_afAnchorOffset, 3);
            dynwrite_Floats(w, j.m_afSpringAngles, 3);
            w.u16(j.m_uwSpring);
            w.u16(j.m_uwMotorVelocity);
            dynwrite_Floats(w, j.m_afDamperSaturation, 3);
            w.u16(j.m_uwDamper);
            w.u16(j.m_uwDamping);
            w.u16(j.m_uwBreakForce);
            w.u16(j.m_uwBreakTorque);
        }
    }
    return w.take();
}

bigbuild::Entry jointSetEntry(uint32_t key, const std::vector<Config>& configs) {
    bigbuild::Entry e;
    e.key = key;
    e.type = PHY_k_JointSetType;
    e.payload = definition(configs);
    return e;
}

std::vector<Damaged> damagedDefinitions(const std::vector<Config>& configs) {
    const std::vector<uint8_t> whole = definition(configs);
    std::vector<Damaged> out;
    for (size_t n = 0; n < whole.size(); ++n)
        out.push_back({"cut to " + std::to_string(n) + " bytes", std::vector<uint8_t>(whole.begin(), whole.begin() + n)});
    // An empty list gives a one-byte body, without the bytes at 1 and 3 that are patched below.
    if (!configs.empty()) {
        std::vector<uint8_t> more = whole;
        more[0] = static_cast<uint8_t>(configs.size() + 1);
        out.push_back({"one configuration more than written", more});
        std::vector<uint8_t> bodies = whole;
        // Bytes 1 to 3 are the body, part and joint counts of the first configuration. For
        // freeBody() the body count goes from 1 to 255 while the data stays the same. Each variant
        // patches a fresh copy, so it carries one change.
        bodies[1] = 255;
        out.push_back({"255 bodies promised", bodies});
        std::vector<uint8_t> joints = whole;
        joints[3] = 200;
        out.push_back({"200 joints promised", joints});
    }
    return out;
}

}  // namespace dynwrite
