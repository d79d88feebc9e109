// Double dispatch: each object reaches the visit of its own class, and only
// WidgetVisitor forwards and walks.
#include <gtest/gtest.h>

#include <string>

#include "UiKit.h"
#include "ui/package/detail/PackageVisitors.h"
#include "ui/text/Texts.h"

namespace {

// Records the visits it overrides.
class Recorder : public quarn::WidgetVisitor {
public:
    using WidgetVisitor::Visit;
    // Logs first and then calls the base, so the log shows the area ahead of whatever the base
    // forwards it to.
    void Visit(quarn::Area& area) override {
        log += "Area;";
        WidgetVisitor::Visit(area);
    }
    // The overrides from here on do not call the base, so forwarding ends at each of them and
    // every visit adds one entry.
    void Visit(quarn::UserData&) override { log += "UserData;"; }
    void Visit(quarn::ActionCaller&) override { log += "ActionCaller;"; }
    void Visit(quarn::CheckBoxInstance&) override { log += "CheckBoxInstance;"; }
    void Visit(quarn::GenericObject&) override { log += "GenericObject;"; }
    std::string log;
};

// A plain visitor overriding only Visit(Area).
class AreaOnly : public quarn::Visitor {
public:
    using Visitor::Visit;
    // Without forwarding in the plain Visitor, this count rises only for objects whose own Accept
    // picks the area overload.
    void Visit(quarn::Area&) override { ++areas; }
    int areas = 0;
};

// Records which visit an object reaches, for the classes of the table.
class Which : public quarn::ConstVisitor {
public:
    using ConstVisitor::Visit;
    // Each visit overwrites the same field, so it names the last overload reached; an object that
    // reaches none leaves it empty.
    void Visit(const quarn::RectState&) override { last = "RectState"; }
    void Visit(const quarn::TextBaseState&) override { last = "TextBaseState"; }
    void Visit(const quarn::TextState&) override { last = "TextState"; }
    void Visit(const quarn::Font&) override { last = "Font"; }
    void Visit(const quarn::PixmapFont&) override { last = "PixmapFont"; }
    void Visit(const quarn::TextCommand&) override { last = "TextCommand"; }
    void Visit(const quarn::PageHandler&) override { last = "PageHandler"; }
    void Visit(const quarn::Action&) override { last = "Action"; }
    void Visit(const quarn::VariantContainer&) override { last = "VariantContainer"; }
    std::string last;
};

// The two command bases are abstract: the least commands of each, which
// accept visitors as their base does.
struct ObjectCommand : quarn::TextObjectCommand {
    // The return values here and in the next struct do not matter to the test, which only calls
    // Accept and never runs a command.
    void Reset() override {}
    bool Wrap(quarn::WString&, quarn::text::WrapState&, quarn::text::TextCursor&, quarn::text::TextStyle&, int16_t*,
              const quarn::text::TextLayout&) override {
        return true;
    }
    bool Measure(const quarn::WString&, int16_t*, quarn::text::TextCursor&, quarn::text::TextStyle&,
                 const quarn::text::TextLayout&, bool, bool, bool&) override {
        return true;
    }
    bool Draw(const quarn::WString&, quarn::TextInfo&, int16_t, bool, bool&) override { return true; }
    bool Skip(int16_t, quarn::TextInfo&) override { return true; }
    bool Sync(quarn::TextInfo&, bool&) override { return false; }
};
struct PropertyCommand : quarn::TextPropertyCommand {
    void Reset() override {}
    bool ApplyToStyle(quarn::text::TextStyle&) override { return true; }
    bool StyleHolds(const quarn::text::TextStyle&) const override { return true; }
};

TEST(VisitorTest, EachObjectReachesTheVisitOfItsOwnClassOrTheListedOne) {
    quarn::CompleteRegistration();
    quarn::TextBaseState textBaseState;
    quarn::TextState textState;
    quarn::GlyphFont glyphFont;
    quarn::PixmapFont pixmapFont;
    ObjectCommand objectCommand;
    PropertyCommand propertyCommand;
    quarn::TextScrollerPageHandler scrollerHandler;
    quarn::ActionStop stop;
    // The expected visit is not always the object's own class. A TextBaseState arrives as
    // RectState although the visitor also overrides the TextBaseState overload, a GlyphFont
    // arrives as its base Font, and both command bases arrive as TextCommand.
    const struct {
        const quarn::Acceptor* object;
        const char* visit;
    } cases[] = {
        {&textBaseState, "RectState"}, {&textState, "TextState"},         {&glyphFont, "Font"},
        {&pixmapFont, "PixmapFont"},   {&objectCommand, "TextCommand"},   {&propertyCommand, "TextCommand"},
        {&scrollerHandler, "PageHandler"}, {&stop, "Action"},
    };
    for (const auto& c : cases) {
        // A new visitor for each case, so a missed dispatch shows as an empty name and not as the
        // result of the case before.
        Which which;
        c.object->Accept(which);
        EXPECT_EQ(which.last, c.visit) << c.object->GetTypeInfo()->GetName();
    }
    quarn::VariantContainer container;
    Which which;
    container.Accept(which);
    EXPECT_EQ(which.last, "VariantContainer");
}

TEST(VisitorTest, AWidgetVisitorHandlesACheckBoxAsAButtonAPlainVisitorDoesNot) {
    quarn::CompleteRegistration();
    quarn::CheckBox checkBox;
    quarn::Page page;
    AreaOnly plain;
    checkBox.Accept(plain);
    page.Accept(plain);
    // Check box and page both miss the area overload here, because a plain visitor does not pass a
    // class on to its base.
    EXPECT_EQ(plain.areas, 0);

    Recorder recorder;
    checkBox.Accept(recorder);
    // The check box is passed on as a button and then as an area, which the recorder logs before
    // the base hands it on as user data. The action caller visit comes last.
    EXPECT_EQ(recorder.log, "Area;UserData;ActionCaller;");

    // Through Visit(Button) on its way to Visit(Area).
    class ButtonOnly : public quarn::WidgetVisitor {
    public:
        using WidgetVisitor::Visit;
        void Visit(quarn::Button&) override { ++buttons; }
        int buttons = 0;
    } buttons;
    checkBox.Accept(buttons);
    page.Accept(buttons);
    // The check box counts once and the page not at all, since a page is no button.
    EXPECT_EQ(buttons.buttons, 1);
}

TEST(VisitorTest, AWidgetVisitorWalksAPackage) {
    // Needed because the test makes its objects through the framework factory, which exists only
    // while the services do.
    uikit::Services services;
    quarn::Package package;
    Recorder bare;
    package.Accept(bare);
    // An empty package is visited as user data and has nothing to walk.
    EXPECT_EQ(bare.log, "UserData;");

    // Passing the type record of Button makes a button, which is why the log below has an action
    // caller entry for this area.
    quarn::Area* area = quarn::Factory::Get()->CreateArea(&quarn::Button::s_TypeInfo);
    area->m_Elements.push_back(quarn::Factory::Get()->CreateElement(&quarn::CheckBoxInstance::s_TypeInfo));
    package.AttachArea(area);
    package.m_pGenericObjectTable = quarn::Factory::Get()->CreateGenericObjectTable();
    package.m_pGenericObjectTable->m_Objects.push_back(quarn::Factory::Get()->CreateGenericObject());
    // A second recorder, since the first already holds an entry from the empty package.
    Recorder recorder;
    package.Accept(recorder);
    // Package, generic objects, the button as an area, its checkable as an
    // element, the element's widget.
    EXPECT_EQ(recorder.log, "UserData;GenericObject;Area;UserData;ActionCaller;UserData;CheckBoxInstance;");
}

// A loader that opens nothing but records the names it is asked for.
class NameLoader : public quarn::BaseLoadVisitor {
public:
    using BaseLoadVisitor::BaseLoadVisitor;
    // The 4 is an arbitrary nonzero result that the test can recognise when OpenRelative passes it
    // back.
    uint32_t Open(const quarn::FileName* name) override {
        opened = name->GetText().c_str();
        return 4;
    }
    void Close() override {}
    std::string opened;
};

TEST(VisitorTest, ABaseLoadVisitorOpensRelativeToItsBaseName) {
    uikit::Services services;
    quarn::FileNameStd base;
    base.Set("ui\\menus\\main.qrb");
    quarn::PackageList packages;
    quarn::Package package;
    NameLoader loader(&package, &base, &packages);
    EXPECT_EQ(loader.m_uiResult, 0u);
    // The name is resolved against the folder of the base name: "ui\menus" with ".." leaves "ui",
    // and "shared/common.qrb" is added with backslashes.
    EXPECT_EQ(loader.OpenRelative("../shared/common.qrb"), 4u);
    EXPECT_EQ(loader.opened, "ui\\shared\\common.qrb");
    // Set to nonzero values by hand, so that the zeros below prove that visiting a package resets
    // both counters.
    loader.m_uiUnresolvedCount = 3;
    loader.m_uiInvalidLinkCount = 2;
    package.Accept(loader);
    EXPECT_EQ(loader.m_uiUnresolvedCount, 0u);
    EXPECT_EQ(loader.m_uiInvalidLinkCount, 0u);
}

}  // namespace
