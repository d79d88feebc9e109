#pragma once
// The base of every text widget: which string is shown, its alignment and
// flags, the scroll bar, and the passes a derived text supplies.
#include <cstdint>
#include <vector>

#include "ui/core/Memory.h"
#include "ui/core/Object.h"
#include "ui/core/String.h"
#include "ui/core/Values.h"
#include "ui/core/Visitor.h"
#include "ui/widgets/State.h"
#include "ui/widgets/Widget.h"

namespace quarn {

class TextBase : public IScrollable {
  QUARN_TYPE_INFO_PROPERTIES(TextBase, IScrollable)

public:
  static MemoryPool<TextBase> s_Pool;
  QUARN_POOLED_OPERATORS(TextBase)

  // Overflow is no setting: the draw passes write it.
  enum Flags : uint8_t {
    kWrap = 1,
    kClip = 2,
    kEllipsis = 4,
    kFitBox = 8,
    kOverflow = 0x10
  };

  const TypeInfo *GetTypeInfo() const override { return &s_TypeInfo; }
  QUARN_ACCEPT()
  void CopyFrom(const EngineObject &source) override;

  // The text shows the string of the reference from then on: its own
  // string is cleared.
  virtual void SetStringReference(const StringResourceExternalId &id);
  StringResourceExternalId GetStringReference() const { return m_StringId; }
  // Fits the rectangle of the state (none: of every keyframe state of the
  // owner element) to the laid-out text. The layout comes with the text
  // layer; until then the boxes stay as loaded.
  virtual void FitBoxToText(State *, bool) {}

  // As a scrollable: the slider ranges over 0..1000 whatever the text, and
  // the text reads the slider when it draws, so ScrollTo does nothing.
  // Unlinked, the text shows from its top again.
  void SetSlider(Focusable *element) override;
  void ScrollTo(int32_t) override {}
  void UpdateSliderRange() override;

  // Nothing unless the derived text can draw; the string shown is the
  // display stack's override text, else the string resource's, else the
  // text's own, drawn in the current state's box.
  void Draw() override;
  // The string Draw would show.
  const WString &GetShownString() const;
  void ResetLayoutCache() {
    for (int16_t &value : m_asLayoutCache)
      value = -1;
  }

  // How a string is measured, broken into lines and drawn is the derived
  // class's: these are the passes the draw and the box fitting call. A null
  // state means the current one; the cache is a layout cache the passes
  // may ignore.
  virtual void ComputeTextBounds(const WString &string, Rect &bounds,
                                 int16_t *cache, State *state) = 0;
  virtual bool TestOverflow(const WString &string, int16_t *cache) = 0;
  virtual bool CanDraw() = 0;
  virtual void DrawLines(const WString &string, int16_t offsetY) = 0;
  virtual void DrawText(const WString &string) = 0;
  virtual uint16_t GetTextHeight(const WString &string, State *state) = 0;
  virtual uint16_t FormatText(WString &string) = 0;

  WString m_String;
  StringResourceExternalId m_StringId;
  uint32_t m_uiAlignment = 0; // bits 0-2 horizontal, 3-5 vertical
  uint8_t m_ucFlags = 0;
  int16_t m_asLayoutCache[3] = {-1, -1, -1};
};

} // namespace quarn
