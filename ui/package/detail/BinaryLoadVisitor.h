#pragma once
// The package loader: reads a binary package file front to back into an
// empty package. Open checks the header and the class table; the package's
// Accept reads the body, one visit per record class; Close lets the file go.
//
// The file is outside input. Counts and lengths are checked against the
// bytes left before anything is allocated for them, a class byte that names
// no class (or one the asked factory cannot make) and values the framework
// cannot hold stop the load: the result code becomes 3 and one message on
// the error channel names the reason and the byte offset. Everything read
// until then stays attached to the package, which the engine destroys.
#include <cstdint>

#include "ui/core/Core.h"
#include "ui/package/detail/PackageVisitors.h"
#include "ui/text/Texts.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

class BinaryLoadVisitor : public BaseLoadVisitor {
public:
    // The pooled classes whose pools the loader sizes, in the order of the
    // reservation hooks.
    enum PoolClass : uint8_t {
        kPoolMaterial,
        kPoolTexture,
        kPoolArea,
        kPoolPage,
        kPoolButton,
        kPoolCheckBox,
        kPoolCursor,
        kPoolElement,
        kPoolFocusable,
        kPoolPageFocusable,
        kPoolCheckable,
        kPoolRadioable,
        kPoolScaleState,
        kPoolRectState,
        kPoolTextState,
        kPoolRichTextState,
        kPoolImageState,
        kPoolRectShapeState,
        kPoolImage,
        kPoolText,
        kPoolRichText,
        kPoolRectShape,
        kPoolEditBox,
        kPoolListBox,
        kPoolSlider,
        kPoolPlaceholder,
        kPoolAreaInstance,
        kPoolAutonomousAreaInstance,
        kPoolButtonInstance,
        kPoolCheckBoxInstance,
        kPoolRadioButtonInstance,
        kPoolPageInstance,
        kPoolKeyframe,
        kPoolByteVector,
        kPoolFontTextCommand,
        kPoolColorTextCommand,
        kPoolOpacityShadowTextCommand,
        kPoolOpacityTextCommand,
        kPoolBoldTextCommand,
        kPoolItalicTextCommand,
        kPoolUnderlineTextCommand,
        kPoolTextStringTextCommand,
        kPoolFontHeightTextCommand,
        kPoolShadowColorTextCommand,
        kPoolShadowOffsetXTextCommand,
        kPoolShadowOffsetYTextCommand,
        kPoolOffsetXTextCommand,
        kPoolOffsetYTextCommand,
        kPoolTrackingTextCommand,
        kPoolAreaInstanceTextCommand,
        kPoolStringResource,
        kPoolVariantContainer,
        kPoolFullLink,
        kPoolUserDataItem,
        kPoolActionExecuter,
        kPoolActionExecuterEvent,
        kPoolActionExecuterInputable,
        kPoolActionExecuterFocusable,
        kPoolActionExecuterPage,
        kPoolClassCount
    };

    // The tag, the accepted version and the damage code.
    static constexpr uint32_t kVersion = 1300000;
    static constexpr uint32_t kDamaged = 3;
    static constexpr uint32_t kClassCounts = 64;

    BinaryLoadVisitor(Package* package, const FileName* baseName, PackageList* packages);
    ~BinaryLoadVisitor() override;

    // 0; 2 when the file does not open; 4 tag, 5 version, 6 byte-order
    // marker; 3 when the header ends early.
    uint32_t Open(const FileName* name) override;
    // Harmless twice.
    void Close() override;

    using BaseLoadVisitor::Visit;
    void Visit(NamedObject& object) override;
    void Visit(UserData& object) override;
    void Visit(Package& package) override;

    void Visit(Area& area) override;
    void Visit(Page& page) override;
    void Visit(Button& button) override;
    void Visit(CheckBox& checkBox) override;
    void Visit(Cursor& cursor) override;
    void Visit(Element& element) override;
    void Visit(Focusable& focusable) override;
    void Visit(PageFocusable& focusable) override { Visit(static_cast<Focusable&>(focusable)); }
    void Visit(Checkable& checkable) override { Visit(static_cast<Focusable&>(checkable)); }
    void Visit(Radioable& radioable) override { Visit(static_cast<Focusable&>(radioable)); }
    void Visit(Keyframe& keyframe) override;

    void Visit(State& state) override;
    void Visit(RotationState& state) override;
    void Visit(PosState& state) override;
    void Visit(ScaleState& state) override;
    void Visit(RectState& state) override;
    void Visit(TextBaseState& state) override;
    void Visit(TextState& state) override;
    void Visit(RichTextState& state) override;
    void Visit(ImageState& state) override;
    void Visit(RectShapeState& state) override;

    void Visit(TextBase& text) override;
    void Visit(Text& text) override;
    void Visit(RichText& text) override { Visit(static_cast<TextBase&>(text)); }
    void Visit(Image& image) override;
    void Visit(RectShape& shape) override;
    void Visit(ListBox& listBox) override;
    void Visit(EditBox& editBox) override;
    void Visit(Slider& slider) override;
    void Visit(AreaInstance& instance) override;
    void Visit(AutonomousAreaInstance& instance) override { Visit(static_cast<AreaInstance&>(instance)); }
    void Visit(ButtonInstance& instance) override { Visit(static_cast<AreaInstance&>(instance)); }
    void Visit(CheckBoxInstance& instance) override { Visit(static_cast<AreaInstance&>(instance)); }
    void Visit(RadioButtonInstance& instance) override { Visit(static_cast<AreaInstance&>(instance)); }
    void Visit(PageInstance& instance) override;

    void Visit(AreaLink& link) override;
    void Visit(FullLink& link) override;
    void Visit(Material& material) override;
    void Visit(ExternalFont& font) override;
    void Visit(FontFamily& family) override;

    void Visit(FontTextCommand& command) override;
    void Visit(ColorTextCommand& command) override;
    void Visit(OpacityShadowTextCommand& command) override;
    void Visit(OpacityTextCommand& command) override;
    void Visit(BoldTextCommand& command) override;
    void Visit(ItalicTextCommand& command) override;
    void Visit(UnderlineTextCommand& command) override;
    void Visit(TextStringTextCommand& command) override;
    void Visit(FontHeightTextCommand& command) override;
    void Visit(ShadowColorTextCommand& command) override;
    void Visit(ShadowOffsetXTextCommand& command) override;
    void Visit(ShadowOffsetYTextCommand& command) override;
    void Visit(OffsetXTextCommand& command) override;
    void Visit(OffsetYTextCommand& command) override;
    void Visit(TrackingTextCommand& command) override;
    void Visit(AreaInstanceTextCommand& command) override;
    void Visit(InterpolationTextCommand& command) override;

    void Visit(StringTable& table) override;
    void Visit(StringResource& resource) override;
    void Visit(StringResourceExternalId& id) override;

    void Visit(Action& action) override { Visit(static_cast<UserData&>(action)); }
    void Visit(ActionCaller& caller) override { ReadActionCaller(caller, nullptr); }
    void Visit(ActionExecuter& executer) override;
    void Visit(ActionExecuterEvent& executer) override;
    void Visit(ActionExecuterInputable& e) override { Visit(static_cast<ActionExecuterEvent&>(e)); }
    void Visit(ActionExecuterFocusable& e) override { Visit(static_cast<ActionExecuterEvent&>(e)); }
    void Visit(ActionExecuterPage& e) override { Visit(static_cast<ActionExecuterEvent&>(e)); }
    void Visit(ActionExecuterEditbox& e) override { Visit(static_cast<ActionExecuterEvent&>(e)); }
    void Visit(ActionExecuterListbox& e) override { Visit(static_cast<ActionExecuterEvent&>(e)); }
    void Visit(ActionExecuterPageInstance& e) override { Visit(static_cast<ActionExecuterEvent&>(e)); }
    void Visit(ActionExecuterSlider& e) override { Visit(static_cast<ActionExecuterEvent&>(e)); }

    void Visit(GenericObjectTable& table) override;
    void Visit(GenericObject& object) override;

    // Pool hooks, virtual so that a binding redirects them to the pools of
    // its own classes. ReservePool adds one block of exactly `count`
    // elements (nothing for 0); SetPoolActive switches the class's pool.
    virtual void ReservePool(PoolClass pool, uint32_t count);
    virtual void SetPoolActive(PoolClass pool, uint8_t active);
    // The core pool of the class.
    static MemoryPoolImpl* CorePool(PoolClass pool);

    // The loaded package whose file name is `name` relative to the base
    // file name; none when no such package is loaded.
    Package* FindPackage(const char* name);

    // The byte offset of the next read, for messages and tests.
    uint32_t GetOffset() const { return m_uiOffset; }
    bool Failed() const { return m_uiResult != 0; }

private:
    uint32_t ReadHeader();
    void ReadBody(Package& package);
    void ReserveForDuplication(Package& package);
    // Sets the result to 3 with one message naming the reason and offset;
    // later failures add nothing.
    void Fail(const char* reason, uint32_t value = 0);

    // Primitive reads; past the end of the file they give 0 and fail the load.
    uint8_t U8();
    int8_t I8();
    uint16_t U16();
    int16_t I16();
    uint32_t U32();
    int32_t I32();
    float F32();
    bool Check(uint32_t width);
    // A count of records that take at least `minimum` bytes each: 0 and a
    // failure when the bytes left cannot hold them.
    uint32_t ReadCount(uint32_t minimum, const char* what);
    String ReadNarrow();
    WString ReadWide();
    // The type of a class byte; none (and a failure) when it maps to no class.
    const TypeInfo* ReadClass();
    uint8_t* GetBuffer(uint32_t size);
    void ReleaseBuffer() { m_ucScratchFree = 1; }

    void ReadArea(Area& area);
    void ReadElement(Element& element);
    void ReadActionCaller(ActionCaller& caller, NamedObject* owner);
    void ReadAreaLink(AreaLink& link);
    // An area link behind a presence byte (set when not 0).
    void ReadOptionalAreaLink(AreaLink& link);
    void ReadUserDataItems(UserData& object);
    Package* ReferencedPackage(const String& name);
    Material* ReadMaterialReference();
    FontFamily* ReadFontFamilyReference();
    Font* ReadFontReference();
    void ReadFonts(Package& package);

    FileReader* m_pReader = nullptr;
    ReadFileArchive* m_pArchive = nullptr;
    ReadSerializer* m_pSerializer = nullptr;
    uint8_t* m_pScratch = nullptr;
    int32_t m_iScratchCapacity = 0;
    uint8_t m_ucScratchFree = 1;
    FileName* m_pReferenceName = nullptr;
    uint8_t m_aucClassTable[255] = {};
    uint32_t m_uiOffset = 0;
    uint32_t m_uiSize = 0;
    String m_FileText;
    String m_ShownName;  // the package's name as messages show it
};

}  // namespace quarn
