/*
 * Answers DirectInput 8 calls from a scripted machine instead of real hardware. Each device is a
 * Scripted record, shared by the interfaces and effects opened on it, so it outlives unplugging
 * and a reset. Tests alter a record mostly through Change, which then signals the events of the
 * open interfaces; GetDeviceState brings the record back in the shape of the data format set. What
 * callers do is logged in the same record for tests to read. One recursive lock guards it all, and
 * enumeration callbacks run after it is let go. An interface needs a format before Acquire, and
 * Acquire before a read.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/input/dinput.h"
#include "platform/input/detail/input_internal.h"
#include "platform/input/input_testing.h"

// Our own identifiers: they only have to be distinct and stable.
const GUID GUID_XAxis = {0x4B4F0001, 0x0001, 0x0000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
const GUID GUID_YAxis = {0x4B4F0001, 0x0001, 0x0000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
const GUID GUID_ZAxis = {0x4B4F0001, 0x0001, 0x0000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};
const GUID GUID_Button = {0x4B4F0001, 0x0001, 0x0000, {0x80, 0, 0, 0, 0, 0, 0, 0x10}};
const GUID GUID_Key = {0x4B4F0001, 0x0001, 0x0000, {0x80, 0, 0, 0, 0, 0, 0, 0x11}};
const GUID GUID_POV = {0x4B4F0001, 0x0001, 0x0000, {0x80, 0, 0, 0, 0, 0, 0, 0x12}};
const GUID GUID_SysKeyboard = {0x4B4F0002, 0x0001, 0x0000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
const GUID GUID_SysMouse = {0x4B4F0002, 0x0001, 0x0000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
const GUID GUID_RampForce = {0x4B4F0003, 0x0001, 0x0000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
const IID IID_IDirectInput8A = {0x4B4F0004, 0x0001, 0x0000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
const IID IID_IDirectInputDevice8A = {0x4B4F0004, 0x0001, 0x0000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};

// Both ready-made formats carry no object table. Fill recognises them by address, so a copy of one
// of them would be treated as a custom format with no objects.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, 256, 0,
                                     nullptr};
const DIDATAFORMAT c_dfDIMouse2 = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS,
                                   sizeof(DIMOUSESTATE2), 0, nullptr};

namespace input_internal {
// Recursive because the lock is taken again while held: CreateDevice and CreateEffect hold it
// while the constructors they run call AddLive. As a local static it is ready for whichever caller
// comes first.
std::recursive_mutex& Lock() {
    static std::recursive_mutex lock;
    return lock;
}
}  // namespace input_internal

namespace {

using input_testing::DeviceScript;
using input_testing::EffectCall;
using input_testing::EffectCallKind;
typedef std::lock_guard<std::recursive_mutex> Guard;

struct DeviceObject;

// One device of the machine: its description, its present state, the results it is told to give,
// and the record of what was done to it. Interfaces and effects hold it by shared_ptr, so it stays
// valid after it leaves the device list.
struct Scripted {
    DeviceScript script;
    // False once unplugged, cleared or reset. Nothing sets it back to true; plugging in again
    // means a new record from AddDevice.
    bool attached = true;
    BYTE keys[256] = {};
    BYTE mouseButtons[8] = {};
    std::vector<BYTE> buttons;
    std::vector<LONG> axes;
    std::vector<DWORD> hats;
    HRESULT acquireResult = DI_OK;
    HRESULT createResult = DI_OK;
    input_testing::DeviceLog log;
    std::vector<EffectCall> calls;
    // The last ramp start of each effect, indexed by effect number. Entries are never removed, so
    // a number stays valid and is not reused after its effect is released.
    std::vector<LONG> ramps;
    DWORD liveEffects = 0;
    // The open interfaces, not owned. The DeviceObject constructor adds itself and its last
    // Release takes it out, so a signal cannot reach a deleted object.
    std::vector<DeviceObject*> interfaces;
};

// The whole scripted PC. The devices list holds what is plugged in now and serves the engine's
// calls; known serves the test side through Require.
struct Machine {
    std::vector<std::shared_ptr<Scripted>> devices;
    // Every device scripted since the last reset, unplugged ones too, so that
    // tests can still read what was done to them.
    std::vector<std::shared_ptr<Scripted>> known;
    bool unavailable = false;
    // Numbers the instance GUIDs that AddDevice makes up. ResetMachine leaves it alone, so
    // numbering goes on across resets.
    uint32_t nextGuid = 1;
    // Every object handed out and not released yet. The engine may keep them
    // only in memory a leak checker does not scan; listed here, a program
    // that ends without releasing them is not reported.
    std::vector<const void*> live;
};

std::shared_ptr<Scripted> MakeSystemDevice(const GUID& instance, DWORD type, const char* name) {
    auto d = std::make_shared<Scripted>();
    d->script.instance = instance;
    d->script.product = instance;
    // Flips one bit to get a product GUID that differs from the instance GUID: for the system
    // keyboard, Data1 0x4B4F0002 becomes 0x4B4E0002.
    d->script.product.Data1 ^= 0x00010000u;
    d->script.devType = type;
    d->script.name = name;
    if (type == DI8DEVTYPE_MOUSE) {
        d->script.axes = 3;
        d->script.buttons = 8;
    } else {
        d->script.buttons = 256;
    }
    return d;
}

// Builds fresh records for keyboard and mouse under the same GUIDs as before, so old state and
// logs do not carry over. The live list is kept, since objects handed out earlier can still be
// released later.
void ResetMachine(Machine& m) {
    m.devices.clear();
    m.known.clear();
    m.unavailable = false;
    m.devices.push_back(MakeSystemDevice(GUID_SysKeyboard, DI8DEVTYPE_KEYBOARD | (0x04u << 8), "Keyboard"));
    m.devices.push_back(MakeSystemDevice(GUID_SysMouse, DI8DEVTYPE_MOUSE | (0x02u << 8), "Mouse"));
    m.known = m.devices;
}

// A PC with its system keyboard and mouse until a test says otherwise.
Machine& TheMachine() {
    // Made on first use and never deleted, so the list of live objects stays reachable through
    // this pointer when the program ends.
    static Machine* machine = [] {
        auto* m = new Machine;
        ResetMachine(*m);
        return m;
    }();
    return *machine;
}

void AddLive(const void* object) {
    Guard guard(input_internal::Lock());
    TheMachine().live.push_back(object);
}

void RemoveLive(const void* object) {
    Guard guard(input_internal::Lock());
    auto& live = TheMachine().live;
    live.erase(std::remove(live.begin(), live.end(), object), live.end());
}

// Looks among plugged-in devices only, so an unplugged one cannot be opened or reported as
// present. The caller must hold the lock.
std::shared_ptr<Scripted> Find(const GUID& instance) {
    for (auto& d : TheMachine().devices)
        if (IsEqualGUID(d->script.instance, instance)) return d;
    return nullptr;
}

// The filter is either a device class or a device type. Classes map to one or more types; any
// other value is compared by its type byte, which leaves the subtype in the second byte out of the
// match.
bool InClass(const DeviceScript& s, DWORD filter) {
    const BYTE type = GET_DIDEVICE_TYPE(s.devType);
    switch (filter) {
        case DI8DEVCLASS_ALL: return true;
        case DI8DEVCLASS_DEVICE: return type == DI8DEVTYPE_DEVICE;
        case DI8DEVCLASS_POINTER: return type == DI8DEVTYPE_MOUSE || type == DI8DEVTYPE_SCREENPOINTER;
        case DI8DEVCLASS_KEYBOARD: return type == DI8DEVTYPE_KEYBOARD;
        case DI8DEVCLASS_GAMECTRL: return type >= DI8DEVTYPE_JOYSTICK && type <= DI8DEVTYPE_1STPERSON;
        default: return type == GET_DIDEVICE_TYPE(filter);
    }
}

void FillInstance(const Scripted& d, DIDEVICEINSTANCEA* out) {
    // Clears everything but the leading dwSize, which the caller has already set. The zero fill
    // also ends the names below: strncpy copies at most MAX_PATH_DI - 1 characters and adds no
    // terminator to a longer name.
    std::memset(reinterpret_cast<char*>(out) + sizeof(DWORD), 0, sizeof(*out) - sizeof(DWORD));
    out->guidInstance = d.script.instance;
    out->guidProduct = d.script.product;
    out->dwDevType = d.script.devType;
    std::strncpy(out->tszInstanceName, d.script.name.c_str(), MAX_PATH_DI - 1);
    std::strncpy(out->tszProductName, d.script.name.c_str(), MAX_PATH_DI - 1);
}

// A force feedback effect that plays nothing and appends its calls to the device's list. It shares
// ownership of the device record, so it can still log after the device is unplugged or its
// interface released.
class EffectObject final : public IDirectInputEffect {
public:
    EffectObject(std::shared_ptr<Scripted> device, DWORD number) : m_device(std::move(device)), m_number(number) {
        AddLive(this);
    }
    HRESULT QueryInterface(REFIID, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        if (--m_refs) return m_refs;
        {
            Guard guard(input_internal::Lock());
            m_device->calls.push_back({m_number, EffectCallKind::Release, 0, 0, 0});
            --m_device->liveEffects;
        }
        RemoveLive(this);
        delete this;
        return 0;
    }
    HRESULT SetParameters(const DIEFFECT* peff, DWORD dwFlags) override {
        if (!peff) return DIERR_INVALIDPARAM;
        Guard guard(input_internal::Lock());
        LONG start = 0, end = 0;
        // Start and end are read only when the flag is given and the block has exactly the size of
        // a ramp. Otherwise the call is still logged, with both as 0, and the stored ramp start
        // keeps its value.
        if ((dwFlags & DIEP_TYPESPECIFICPARAMS) && peff->lpvTypeSpecificParams &&
            peff->cbTypeSpecificParams == sizeof(DIRAMPFORCE)) {
            DIRAMPFORCE ramp;
            std::memcpy(&ramp, peff->lpvTypeSpecificParams, sizeof ramp);
            start = ramp.lStart;
            end = ramp.lEnd;
            m_device->ramps[m_number] = start;
        }
        m_device->calls.push_back({m_number, EffectCallKind::SetParameters, start, end, dwFlags});
        return DI_OK;
    }
    HRESULT Start(DWORD, DWORD dwFlags) override {
        Guard guard(input_internal::Lock());
        m_device->calls.push_back({m_number, EffectCallKind::Start, 0, 0, dwFlags});
        return DI_OK;
    }
    HRESULT Stop() override {
        Guard guard(input_internal::Lock());
        m_device->calls.push_back({m_number, EffectCallKind::Stop, 0, 0, 0});
        return DI_OK;
    }

private:
    ~EffectObject() = default;
    std::shared_ptr<Scripted> m_device;
    DWORD m_number;
    ULONG m_refs = 1;
};

// One opened interface to a device. Format, acquisition, event and gathered mouse motion belong to
// the interface, while keys, buttons, axes and logs are in the shared record; two interfaces on
// one device therefore see the same keys but acquire separately.
struct DeviceObject final : public IDirectInputDevice8A {
    // Changes the shared record, so the caller must hold the lock, as CreateDevice does.
    explicit DeviceObject(std::shared_ptr<Scripted> device) : m_device(std::move(device)) {
        m_device->interfaces.push_back(this);
        ++m_device->log.creates;
        ++m_device->log.liveInterfaces;
        AddLive(this);
    }
    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualGUID(riid, IID_IDirectInputDevice8A)) {
            AddRef();
            *out = static_cast<IDirectInputDevice8A*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        if (--m_refs) return m_refs;
        {
            Guard guard(input_internal::Lock());
            auto& list = m_device->interfaces;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
            --m_device->log.liveInterfaces;
        }
        RemoveLive(this);
        delete this;
        return 0;
    }
    HRESULT GetCapabilities(DIDEVCAPS* caps) override {
        if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
        Guard guard(input_internal::Lock());
        const DeviceScript& s = m_device->script;
        // Keeps the caller's dwSize and clears the rest, so fields not filled in below read as 0.
        std::memset(reinterpret_cast<char*>(caps) + sizeof(DWORD), 0, sizeof(*caps) - sizeof(DWORD));
        caps->dwFlags = (m_device->attached ? DIDC_ATTACHED : 0) | (s.actuators ? DIDC_FORCEFEEDBACK : 0);
        caps->dwDevType = s.devType;
        caps->dwAxes = s.axes;
        caps->dwButtons = s.buttons;
        caps->dwPOVs = s.hats;
        return DI_OK;
    }
    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, LPVOID ref, DWORD flags) override {
        if (!callback) return DIERR_INVALIDPARAM;
        // Works on a copy of the script, so the callback runs without the lock and may call back
        // into this layer.
        DeviceScript s;
        {
            Guard guard(input_internal::Lock());
            s = m_device->script;
        }
        const DWORD kind = flags & 0xFF;
        struct Group {
            DWORD type;
            DWORD count;
            const GUID* guid;
        };
        // The order of the groups fixes the offsets: axes first, then buttons, then hats, 4 bytes
        // each. With 2 axes, 10 buttons and 1 hat, the axes are at 0 and 4, the buttons from 8 to
        // 44 and the hat at 48.
        const Group groups[] = {{DIDFT_ABSAXIS, s.axes, &GUID_XAxis},
                                {DIDFT_PSHBUTTON, s.buttons, &GUID_Button},
                                {DIDFT_POV, s.hats, &GUID_POV}};
        DWORD offset = 0;
        for (const Group& g : groups) {
            if (kind != DIDFT_ALL && !(kind & g.type) && !(g.type == DIDFT_ABSAXIS && (kind & DIDFT_AXIS))) {
                // A group left out by the filter still uses up its offsets, so an object has the
                // same offset whatever the caller asks for.
                offset += g.count * 4;
                continue;
            }
            for (DWORD i = 0; i < g.count; ++i, offset += 4) {
                DIDEVICEOBJECTINSTANCEA object{};
                object.dwSize = sizeof object;
                object.guidType = *g.guid;
                object.dwOfs = offset;
                object.dwType = g.type | DIDFT_MAKEINSTANCE(i);
                // The script gives a number of actuators, and the first that many axes are marked
                // as able to play forces. With 1 actuator and 2 axes, only axis 0 is marked.
                const bool actuator = g.type == DIDFT_ABSAXIS && i < s.actuators;
                if (actuator) {
                    object.dwType |= DIDFT_FFACTUATOR;
                    object.dwFlags = DIDOI_FFACTUATOR;
                    object.dwFFMaxForce = DI_FFNOMINALMAX;
                }
                std::snprintf(object.tszName, sizeof object.tszName, "Object %u", static_cast<unsigned>(i));
                if (callback(&object, ref) == DIENUM_STOP) return DI_OK;
            }
        }
        return DI_OK;
    }
    // Hands back what SetProperty stored in the log. The header must be the start of a
    // DIPROPDWORD, which is what makes the cast below valid.
    HRESULT GetProperty(DIPROPERTY prop, DIPROPHEADER* header) override {
        if (!header || header->dwSize != sizeof(DIPROPDWORD)) return DIERR_INVALIDPARAM;
        Guard guard(input_internal::Lock());
        DWORD value;
        switch (prop) {
            case DIPROP_BUFFERSIZE: value = m_device->log.bufferSize; break;
            case DIPROP_AXISMODE: value = m_device->log.axisMode; break;
            case DIPROP_AUTOCENTER: value = m_device->log.autoCenter; break;
            default: return DIERR_UNSUPPORTED;
        }
        reinterpret_cast<DIPROPDWORD*>(header)->dwData = value;
        return DI_OK;
    }
    HRESULT SetProperty(DIPROPERTY prop, const DIPROPHEADER* header) override {
        if (!header || header->dwSize != sizeof(DIPROPDWORD) || header->dwHeaderSize != sizeof(DIPROPHEADER))
            return DIERR_INVALIDPARAM;
        Guard guard(input_internal::Lock());
        const DWORD value = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        switch (prop) {
            case DIPROP_BUFFERSIZE: m_device->log.bufferSize = value; return DI_OK;
            case DIPROP_AXISMODE: m_device->log.axisMode = value; return DI_OK;
            case DIPROP_AUTOCENTER: m_device->log.autoCenter = value; return DI_OK;
            default: return DIERR_UNSUPPORTED;
        }
    }
    // Counts the attempt even when it fails. A format must be set and the device plugged in, then
    // a scripted failure is given; on those paths the acquired state is left as it was. Success is
    // the one place where a lost state is cleared, and a second Acquire answers S_FALSE.
    HRESULT Acquire() override {
        Guard guard(input_internal::Lock());
        ++m_device->log.acquires;
        if (!m_format) return DIERR_INVALIDPARAM;
        if (!m_device->attached) return DIERR_INPUTLOST;
        if (FAILED(m_device->acquireResult)) return m_device->acquireResult;
        const bool was = m_acquired;
        m_acquired = true;
        m_lost = false;
        return was ? S_FALSE : DI_OK;
    }
    // Does not clear m_lost: after LoseInput, reads go on answering DIERR_INPUTLOST until an
    // Acquire succeeds.
    HRESULT Unacquire() override {
        Guard guard(input_internal::Lock());
        ++m_device->log.unacquires;
        const bool was = m_acquired;
        m_acquired = false;
        return was ? DI_OK : DI_NOEFFECT;
    }
    HRESULT GetDeviceState(DWORD size, LPVOID data) override {
        Guard guard(input_internal::Lock());
        // Due script events are applied before the state is looked at, so this read already sees
        // them, including one that changes whether the device can be read.
        input_internal::PlayInputScript();
        ++m_device->log.stateReads;
        m_device->log.lastStateSize = size;
        if (!data) return DIERR_INVALIDPARAM;
        if (!m_format) return DIERR_NOTINITIALIZED;
        // The size must match the format exactly, which also bounds what Fill writes.
        if (size != m_format->dwDataSize) return DIERR_INVALIDPARAM;
        // Lost is tested before not acquired, since LoseInput sets both and the caller should
        // learn that the input was lost.
        if (!m_device->attached || m_lost) return DIERR_INPUTLOST;
        if (!m_acquired) return DIERR_NOTACQUIRED;
        // Filled in a zeroed local copy, so bytes that no object covers read as 0. A failed read
        // returns before this point and leaves the caller's buffer and the gathered mouse motion
        // alone.
        std::vector<BYTE> state(size, 0);
        Fill(state);
        std::memcpy(data, state.data(), size);
        return DI_OK;
    }
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
        if (!format || format->dwSize != sizeof(DIDATAFORMAT) || format->dwObjSize != sizeof(DIOBJECTDATAFORMAT) ||
            (format->dwNumObjs && !format->rgodf))
            return DIERR_INVALIDPARAM;
        Guard guard(input_internal::Lock());
        if (m_acquired) return DIERR_ACQUIRED;
        // The format is kept by address, not copied: it and its object table must outlive their
        // use by this device. Refusing a change while acquired keeps the expected read size steady
        // between Acquire and Unacquire.
        m_format = format;
        return DI_OK;
    }
    HRESULT SetEventNotification(HANDLE event) override {
        Guard guard(input_internal::Lock());
        if (m_acquired) return DIERR_ACQUIRED;
        // The handle is kept, not owned. A null handle turns the signals off.
        m_event = event;
        return DI_OK;
    }
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        // Exactly one flag of each pair must be given; none or both is refused. The level is only
        // recorded for tests and has no effect on Acquire or reads here.
        const DWORD access = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
        const DWORD when = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
        if (access == 0 || access == (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE) || when == 0 ||
            when == (DISCL_FOREGROUND | DISCL_BACKGROUND))
            return DIERR_INVALIDPARAM;
        Guard guard(input_internal::Lock());
        m_device->log.cooperativeLevel = flags;
        m_device->log.cooperativeWindow = window;
        return DI_OK;
    }
    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) override {
        if (!info || info->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
        Guard guard(input_internal::Lock());
        FillInstance(*m_device, info);
        return DI_OK;
    }
    HRESULT CreateEffect(REFGUID type, const DIEFFECT* effect, LPDIRECTINPUTEFFECT* out, IUnknown*) override {
        if (!out) return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (!effect || effect->dwSize != sizeof(DIEFFECT)) return DIERR_INVALIDPARAM;
        if (!IsEqualGUID(type, GUID_RampForce)) return DIERR_DEVICENOTREG;
        Guard guard(input_internal::Lock());
        if (!m_device->script.actuators) return DIERR_UNSUPPORTED;
        // The number is the index of the slot pushed next, so the two lines belong together under
        // the lock. The first effect of a device gets 0, and its ramp start reads 0 until
        // SetParameters gives another.
        const DWORD number = static_cast<DWORD>(m_device->ramps.size());
        m_device->ramps.push_back(0);
        ++m_device->liveEffects;
        *out = new EffectObject(m_device, number);
        return DI_OK;
    }
    // Plays the script and checks the state as a read does, but takes no data, so gathered mouse
    // motion stays for the next GetDeviceState.
    HRESULT Poll() override {
        Guard guard(input_internal::Lock());
        input_internal::PlayInputScript();
        ++m_device->log.polls;
        if (!m_device->attached || m_lost) return DIERR_INPUTLOST;
        if (!m_acquired) return DIERR_NOTACQUIRED;
        return DI_OK;
    }

    // Writes the device's state in the shape of the data format set.
    void Fill(std::vector<BYTE>& state) {
        const DWORD size = static_cast<DWORD>(state.size());
        if (m_format == &c_dfDIKeyboard) {
            std::memcpy(state.data(), m_device->keys, std::min<DWORD>(size, 256));
            return;
        }
        if (m_format == &c_dfDIMouse2) {
            // Motion is relative: it is what this interface gathered since its last successful
            // mouse read, and it is set back to 0 once copied.
            DIMOUSESTATE2 mouse{m_dx, m_dy, m_dz, {}};
            std::memcpy(mouse.rgbButtons, m_device->mouseButtons, 8);
            std::memcpy(state.data(), &mouse, std::min<DWORD>(size, sizeof mouse));
            m_dx = m_dy = m_dz = 0;
            return;
        }
        // Any other format: its objects take the device's objects of their
        // kind in order; an object the device lacks stays 0 (hats: centred).
        DWORD axis = 0, button = 0, hat = 0;
        // Matches by kind and order, not by GUID or instance number. In a format of axis, button,
        // axis, the two axes take device axes 0 and 1 and the button takes button 0.
        for (DWORD i = 0; i < m_format->dwNumObjs; ++i) {
            const DIOBJECTDATAFORMAT& o = m_format->rgodf[i];
            const DWORD type = o.dwType & 0xFF;
            if (type & DIDFT_AXIS) {
                const DWORD n = axis++;
                // The index has already moved on, so an object that does not fit in the data is
                // skipped but still uses up its place, and later ones keep their match.
                if (o.dwOfs + 4 > size) continue;
                const LONG v = n < m_device->script.axes ? m_device->axes[n] : 0;
                std::memcpy(&state[o.dwOfs], &v, 4);
            } else if (type & DIDFT_BUTTON) {
                const DWORD n = button++;
                if (o.dwOfs + 1 > size) continue;
                state[o.dwOfs] = n < m_device->script.buttons ? m_device->buttons[n] : 0;
            } else if (type & DIDFT_POV) {
                const DWORD n = hat++;
                if (o.dwOfs + 4 > size) continue;
                // 0 is a valid hat direction, so a hat the device lacks must read as 0xFFFFFFFF to
                // count as centred.
                const DWORD v = n < m_device->script.hats ? m_device->hats[n] : 0xFFFFFFFFu;
                std::memcpy(&state[o.dwOfs], &v, 4);
            }
        }
    }

    // Called with the lock held. It does nothing for an interface that has no event set.
    void Signal() {
        if (m_event) SetEvent(m_event);
    }

    std::shared_ptr<Scripted> m_device;
    ULONG m_refs = 1;
    const DIDATAFORMAT* m_format = nullptr;
    bool m_acquired = false;
    // Set by LoseInput and cleared by a successful Acquire.
    bool m_lost = false;
    HANDLE m_event = nullptr;
    LONG m_dx = 0, m_dy = 0, m_dz = 0;

private:
    ~DeviceObject() = default;
};

// The root object. It holds no devices itself: the calls go to the one shared machine, so several
// of these see the same device list.
class DirectInputObject final : public IDirectInput8A {
public:
    DirectInputObject() { AddLive(this); }
    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualGUID(riid, IID_IDirectInput8A)) {
            AddRef();
            *out = static_cast<IDirectInput8A*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        if (--m_refs) return m_refs;
        RemoveLive(this);
        delete this;
        return 0;
    }
    HRESULT CreateDevice(REFGUID instance, LPDIRECTINPUTDEVICE8A* out, IUnknown*) override {
        if (!out) return DIERR_INVALIDPARAM;
        *out = nullptr;
        Guard guard(input_internal::Lock());
        std::shared_ptr<Scripted> device = Find(instance);
        if (!device) return DIERR_DEVICENOTREG;
        // A scripted failure comes after the lookup, so an unknown GUID answers DIERR_DEVICENOTREG
        // first. A success code in createResult changes nothing.
        if (FAILED(device->createResult)) return device->createResult;
        *out = new DeviceObject(device);
        return DI_OK;
    }
    HRESULT EnumDevices(DWORD filter, LPDIENUMDEVICESCALLBACKA callback, LPVOID ref, DWORD flags) override {
        if (!callback) return DIERR_INVALIDPARAM;
        // The callback may create devices: it runs on a copy of the list.
        std::vector<DIDEVICEINSTANCEA> found;
        {
            Guard guard(input_internal::Lock());
            for (auto& d : TheMachine().devices) {
                if (!InClass(d->script, filter)) continue;
                if ((flags & DIEDFL_FORCEFEEDBACK) && !d->script.actuators) continue;
                DIDEVICEINSTANCEA instance;
                // Must be set here, since FillInstance leaves the size field untouched and the
                // struct starts uninitialised.
                instance.dwSize = sizeof instance;
                FillInstance(*d, &instance);
                found.push_back(instance);
            }
        }
        for (const DIDEVICEINSTANCEA& instance : found)
            if (callback(&instance, ref) == DIENUM_STOP) break;
        return DI_OK;
    }
    HRESULT GetDeviceStatus(REFGUID instance) override {
        Guard guard(input_internal::Lock());
        // Unplugged devices leave the list, so being found is the same as being attached.
        return Find(instance) ? DI_OK : DI_NOEFFECT;
    }

private:
    ~DirectInputObject() = default;
    ULONG m_refs = 1;
};

// A device by instance for the test side, the most recent of that GUID,
// unplugged or not.
std::shared_ptr<Scripted> Require(const GUID& instance) {
    auto& known = TheMachine().known;
    for (auto it = known.rbegin(); it != known.rend(); ++it)
        if (IsEqualGUID((*it)->script.instance, instance)) return *it;
    return nullptr;
}

}  // namespace

HRESULT DirectInput8Create(HINSTANCE, DWORD version, REFIID riid, LPVOID* out, IUnknown*) {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    {
        Guard guard(input_internal::Lock());
        // Scripted unavailability is answered before the version and the interface id are checked.
        if (TheMachine().unavailable) return DIERR_GENERIC;
    }
    if (version != DIRECTINPUT_VERSION) return DIERR_BADDRIVERVER;
    if (!IsEqualGUID(riid, IID_IDirectInput8A)) return DIERR_NOINTERFACE;
    *out = static_cast<IDirectInput8A*>(new DirectInputObject);
    return DI_OK;
}

namespace input_testing {

// Plugs in a device and returns its instance GUID, which is the handle the other test calls take.
GUID AddDevice(const DeviceScript& script) {
    Guard guard(input_internal::Lock());
    Machine& m = TheMachine();
    auto d = std::make_shared<Scripted>();
    d->script = script;
    static const GUID zero{};
    // A script without an instance GUID gets one made from the counter: the first such device has
    // 1 in the third field, the next 2.
    if (IsEqualGUID(d->script.instance, zero)) d->script.instance = {0x4B4F1000, 0x0002, static_cast<uint16_t>(m.nextGuid++), {0x80, 1, 2, 3, 4, 5, 6, 7}};
    // The state vectors get the lengths the script names, because Fill checks an index against the
    // script's counts. Buttons start released and hats centred.
    d->buttons.assign(script.buttons, 0);
    d->axes.assign(script.axes, 32767);
    d->hats.assign(script.hats, 0xFFFFFFFFu);
    m.devices.push_back(d);
    m.known.push_back(d);
    return d->script.instance;
}

void RemoveDevice(const GUID& instance) {
    Guard guard(input_internal::Lock());
    auto& list = TheMachine().devices;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (!IsEqualGUID((*it)->script.instance, instance)) continue;
        (*it)->attached = false;
        for (DeviceObject* object : (*it)->interfaces) object->Signal();
        list.erase(it);
        // The erase has made the iterator invalid, so the loop must end here.
        return;
    }
}

// Takes out the system keyboard and mouse as well. The records stay in known, so their logs can
// still be read.
void ClearDevices() {
    Guard guard(input_internal::Lock());
    for (auto& d : TheMachine().devices) d->attached = false;
    TheMachine().devices.clear();
}

// Vendor 0x045E with product 0x028E gives 0x028E045E in the first field.
GUID ProductGuid(WORD vendorId, WORD productId) {
    // DirectInput's product GUIDs for USB devices: the ids in the first
    // field, then a fixed tail.
    return {static_cast<uint32_t>(productId) << 16 | vendorId, 0x0000, 0x0000,
            {0x00, 0x00, 0x50, 0x49, 0x44, 0x56, 0x49, 0x44}};
}

namespace {
// The common path of the test setters: finds the device, alters it under the lock, then signals
// each open interface so that a waiting reader wakes after the new state is in place. An unknown
// GUID is ignored without an error. The signal goes out even when the change altered nothing.
template <class F>
void Change(const GUID& instance, F&& change) {
    Guard guard(input_internal::Lock());
    std::shared_ptr<Scripted> d = Require(instance);
    if (!d) return;
    change(*d);
    for (DeviceObject* object : d->interfaces) object->Signal();
}
}  // namespace

void SetKey(const GUID& keyboard, BYTE code, bool down) {
    // A key that is down is the high bit, 0x80, as in a DirectInput keyboard state. The table has
    // 256 entries, so no BYTE code can fall outside it.
    Change(keyboard, [&](Scripted& d) { d.keys[code] = down ? 0x80 : 0; });
}
void MoveMouse(LONG dx, LONG dy, LONG dz, const GUID& mouse) {
    Change(mouse, [&](Scripted& d) {
        // Motion gathered between two reads saturates rather than wraps.
        auto add = [](LONG& sum, LONG delta) {
            const int64_t total = int64_t{sum} + delta;
            sum = static_cast<LONG>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
        };
        // Motion goes to each interface separately, so one reader does not use up another's. An
        // interface opened later does not see it, and with none open the motion is gone.
        for (DeviceObject* object : d.interfaces) {
            add(object->m_dx, dx);
            add(object->m_dy, dy);
            add(object->m_dz, dz);
        }
    });
}
void SetMouseButton(int button, bool down, const GUID& mouse) {
    if (button < 0 || button >= 8) return;
    Change(mouse, [&](Scripted& d) { d.mouseButtons[button] = down ? 0x80 : 0; });
}
// The value is stored as given and read back unchanged, so the caller picks the byte for a pressed
// button. An index the device lacks is ignored.
void SetButton(const GUID& device, DWORD button, BYTE value) {
    Change(device, [&](Scripted& d) {
        if (button < d.buttons.size()) d.buttons[button] = value;
    });
}
void SetAxis(const GUID& device, DWORD axis, LONG value) {
    Change(device, [&](Scripted& d) {
        if (axis < d.axes.size()) d.axes[axis] = value;
    });
}
void SetHat(const GUID& device, DWORD hat, DWORD value) {
    Change(device, [&](Scripted& d) {
        if (hat < d.hats.size()) d.hats[hat] = value;
    });
}
void SignalDevice(const GUID& device) {
    // An empty change: the signal alone wakes the readers, with no new state.
    Change(device, [](Scripted&) {});
}
// Each open interface loses its acquisition and the device stays plugged in, so the reader can
// recover with Acquire.
void LoseInput(const GUID& device) {
    Change(device, [](Scripted& d) {
        for (DeviceObject* object : d.interfaces) {
            object->m_acquired = false;
            object->m_lost = true;
        }
    });
}
// Only a failure code has an effect; setting a success code lets Acquire work normally again.
void SetAcquireResult(const GUID& device, HRESULT hr) {
    Change(device, [&](Scripted& d) { d.acquireResult = hr; });
}
void SetCreateResult(const GUID& device, HRESULT hr) {
    Change(device, [&](Scripted& d) { d.createResult = hr; });
}
void SetDirectInputUnavailable(bool unavailable) {
    Guard guard(input_internal::Lock());
    TheMachine().unavailable = unavailable;
}

// Returns a copy, so the caller's log does not change with later calls. An unknown device gives an
// empty log.
DeviceLog Log(const GUID& device) {
    Guard guard(input_internal::Lock());
    std::shared_ptr<Scripted> d = Require(device);
    return d ? d->log : DeviceLog{};
}
std::vector<EffectCall> EffectCalls(const GUID& device) {
    Guard guard(input_internal::Lock());
    std::shared_ptr<Scripted> d = Require(device);
    return d ? d->calls : std::vector<EffectCall>{};
}
void ClearEffectCalls(const GUID& device) {
    // Removes the list of calls only: ramp starts, effect numbers and the live count stay. As it
    // goes through Change, it signals the open events too.
    Change(device, [](Scripted& d) { d.calls.clear(); });
}
DWORD LiveEffects(const GUID& device) {
    Guard guard(input_internal::Lock());
    std::shared_ptr<Scripted> d = Require(device);
    return d ? d->liveEffects : 0;
}
// Indexed by effect number in order of creation, with released effects still in their places.
std::vector<LONG> RampStarts(const GUID& device) {
    Guard guard(input_internal::Lock());
    std::shared_ptr<Scripted> d = Require(device);
    return d ? d->ramps : std::vector<LONG>{};
}

}  // namespace input_testing

namespace input_internal {

void ResetDirectInput() {
    Guard guard(input_internal::Lock());
    // Must come before the records are dropped from the list: interfaces still open keep their
    // record, and now answer DIERR_INPUTLOST instead of reading a device that the new machine does
    // not have.
    for (auto& d : TheMachine().devices) d->attached = false;
    ResetMachine(TheMachine());
}

}  // namespace input_internal
