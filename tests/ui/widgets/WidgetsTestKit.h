#pragma once
// The timeline side of the widget tests: a widget that records what its
// element asks of it, actions that count or jump, handlers that log, and an
// area builder.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/widgets/detail/Action.h"
#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/Handler.h"
#include "ui/widgets/detail/State.h"
#include "ui/widgets/detail/Widget.h"

namespace widgetstest {

// Records blends, ticks, times and draws; its state is a plain rect state.
class RecordingWidget : public quarn::Widget {
public:
    struct Call {
        uint32_t time, step;
        bool changed;
    };
    RecordingWidget() { SetCurrentState(new quarn::RectState()); }
    void ApplyKeyframe(quarn::KeyframeBlend& blend) override {
        m_Blends.push_back(blend);
        Widget::ApplyKeyframe(blend);
    }
    void Tick(uint32_t time, uint32_t step, bool changed) override { m_Ticks.push_back({time, step, changed}); }
    void SetTime(uint32_t time, bool changed, bool) override { m_Times.push_back({time, 0, changed}); }
    void Draw() override { ++m_iDraws; }
    void SetPlaying(bool playing, bool) override { m_Playing.push_back(playing); }

    std::vector<quarn::KeyframeBlend> m_Blends;
    std::vector<Call> m_Ticks;
    std::vector<Call> m_Times;
    std::vector<bool> m_Playing;
    int m_iDraws = 0;
};

// An action that runs a function.
class CallAction : public quarn::Action {
public:
    explicit CallAction(std::function<void(quarn::EventParams*)> call) : m_Call(std::move(call)) { m_ucEnabled = 1; }
    bool Execute(quarn::EventParams* params) override {
        m_Call(params);
        return false;
    }
    std::function<void(quarn::EventParams*)> m_Call;
};

// A keyframe at the frame, with the interpolation type, over a new rect state.
inline quarn::Keyframe* keyframe(int frame, int type = 0) {
    auto* k = new quarn::Keyframe(new quarn::RectState());
    k->m_uiFrameWord = (static_cast<uint32_t>(frame) & 0xFFFu) | ((static_cast<uint32_t>(type) & 0xFu) << 12);
    return k;
}

// Runs the function whenever the keyframe's actions run.
inline void onKeyframe(quarn::Keyframe* k, std::function<void(quarn::EventParams*)> call) {
    if (!k->m_Caller.m_pExecuter) k->m_Caller.m_pExecuter = new quarn::ActionExecuter();
    k->m_Caller.m_pExecuter->InsertAction(new CallAction(std::move(call)), nullptr, -1);
}

// Runs the function on the caller's event; a caller without executer gets
// one that knows every event number (17).
inline CallAction* onEvent(quarn::ActionCaller& caller, uint32_t event, std::function<void(quarn::EventParams*)> call) {
    auto* events = static_cast<quarn::ActionExecuterEvent*>(caller.m_pExecuter);
    if (!events) {
        events = new quarn::ActionExecuterListbox();
        events->Initialize();
        caller.m_pExecuter = events;
    }
    auto* action = new CallAction(std::move(call));
    const std::vector<int32_t> list{static_cast<int32_t>(event)};
    events->InsertAction(action, &list, -1);
    return action;
}

// An element showing a recording widget, with keyframes at the frames.
inline quarn::Element* element(std::initializer_list<int> frames, RecordingWidget** widget = nullptr) {
    auto* e = new quarn::Element();
    auto* w = new RecordingWidget();
    e->SetWidget(w);
    for (int frame : frames) e->InsertKeyframe(keyframe(frame));
    if (widget) *widget = w;
    return e;
}

// Handlers that append their name and hook to a log and answer as told; the
// flag, when given, notes their destruction.
template <class Base, class Target>
class LogHandler : public Base {
public:
    LogHandler(std::vector<std::string>& log, std::string name, bool answer = false, uint8_t enabled = 1,
               bool* destroyed = nullptr)
        : Base(enabled), m_Log(log), m_Name(std::move(name)), m_bAnswer(answer), m_pDestroyed(destroyed) {}
    ~LogHandler() override {
        if (m_pDestroyed) *m_pDestroyed = true;
    }
    bool OnBeforeDraw(Target*) override { return Note("before"); }
    bool OnAfterDraw(Target*) override { return Note("after"); }
    bool Note(const char* hook) {
        m_Log.push_back(m_Name + " " + hook);
        return m_bAnswer;
    }
    std::vector<std::string>& m_Log;
    std::string m_Name;
    bool m_bAnswer;
    bool* m_pDestroyed;
};
using LogAreaHandler = LogHandler<quarn::AreaHandler, quarn::Area>;
using LogDrawHandler = LogHandler<quarn::DrawHandler, quarn::Element>;

}  // namespace widgetstest
