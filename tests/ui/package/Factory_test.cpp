// The framework factory and its specialised factories.
#include <gtest/gtest.h>

#include "TestClasses.h"
#include "UiKit.h"
#include "tests/kit/Kit.h"
#include "ui/core/Core.h"

namespace {

using quarn::Factory;

// Checks which concrete class the framework factory builds when it is handed a type record, and
// what it answers when it has nothing to build. The tests get the current factory, ask for an
// object by type, compare the type records of the result and of the parts attached to it, and then
// free it. Two tests change the shared state itself, by installing another factory or destroying
// the current one, and the action test also depends on a separate server being installed.
class FactoryTest : public ::testing::Test {
protected:
    // A member of the fixture, so it exists before the test body starts and outlives it. The tests
    // call through Factory::Get() without making a factory first.
    uikit::Services m_services;
};

TEST_F(FactoryTest, ACheckBoxInstanceElementIsACheckableWithAScaleState) {
    // The type passed in is the widget's, not the element's. One call builds the matching element,
    // the widget inside it and the widget's first state, and links the widget back to its element.
    quarn::Element* element = Factory::Get()->CreateElement(&quarn::CheckBoxInstance::s_TypeInfo);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetTypeInfo(), &quarn::Checkable::s_TypeInfo);
    quarn::Widget* widget = element->GetWidget();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->GetTypeInfo(), &quarn::CheckBoxInstance::s_TypeInfo);
    EXPECT_EQ(widget->GetOwnerElement(), element);
    ASSERT_NE(widget->GetCurrentState(), nullptr);
    EXPECT_EQ(widget->GetCurrentState()->GetTypeInfo(), &quarn::ScaleState::s_TypeInfo);
    // The only delete in the test: the widget and the state were reached through the element and
    // are not freed separately.
    delete element;
}

TEST_F(FactoryTest, ElementsStatesAndExecutersByWidgetClass) {
    // Each row gives the widget class that is asked for and the three classes chosen from it. The
    // choices are independent: a ListBox and a Slider share element and state but differ in their
    // executer.
    const struct {
        const quarn::TypeInfo* widget;
        const quarn::TypeInfo* element;
        const quarn::TypeInfo* state;
        const quarn::TypeInfo* executer;
    } cases[] = {
        {&quarn::Image::s_TypeInfo, &quarn::Element::s_TypeInfo, &quarn::ImageState::s_TypeInfo,
         &quarn::ActionExecuterEvent::s_TypeInfo},
        {&quarn::RichText::s_TypeInfo, &quarn::Element::s_TypeInfo, &quarn::RichTextState::s_TypeInfo,
         &quarn::ActionExecuterEvent::s_TypeInfo},
        {&quarn::RadioButtonInstance::s_TypeInfo, &quarn::Radioable::s_TypeInfo, &quarn::ScaleState::s_TypeInfo,
         &quarn::ActionExecuterFocusable::s_TypeInfo},
        {&quarn::PageInstance::s_TypeInfo, &quarn::PageFocusable::s_TypeInfo, &quarn::ScaleState::s_TypeInfo,
         &quarn::ActionExecuterPageInstance::s_TypeInfo},
        {&quarn::ListBox::s_TypeInfo, &quarn::Focusable::s_TypeInfo, &quarn::ScaleState::s_TypeInfo,
         &quarn::ActionExecuterListbox::s_TypeInfo},
        {&quarn::EditBox::s_TypeInfo, &quarn::Focusable::s_TypeInfo, &quarn::ScaleState::s_TypeInfo,
         &quarn::ActionExecuterEditbox::s_TypeInfo},
        {&quarn::Slider::s_TypeInfo, &quarn::Focusable::s_TypeInfo, &quarn::ScaleState::s_TypeInfo,
         &quarn::ActionExecuterSlider::s_TypeInfo},
    };
    for (const auto& c : cases) {
        quarn::Element* element = Factory::Get()->CreateElement(c.widget);
        ASSERT_NE(element, nullptr) << c.widget->GetName();
        EXPECT_EQ(element->GetTypeInfo(), c.element) << c.widget->GetName();
        EXPECT_EQ(element->GetWidget()->GetTypeInfo(), c.widget);
        EXPECT_EQ(element->GetWidget()->GetCurrentState()->GetTypeInfo(), c.state) << c.widget->GetName();
        delete element;
        // The executer is not part of the element. It comes from a second call with the same
        // widget type and has to be deleted on its own.
        quarn::ActionExecuter* executer = Factory::Get()->CreateElementExecuter(c.widget);
        ASSERT_NE(executer, nullptr);
        EXPECT_EQ(executer->GetTypeInfo(), c.executer) << c.widget->GetName();
        delete executer;
    }
    quarn::ActionExecuter* pageExecuter = Factory::Get()->CreateAreaExecuter(&quarn::Page::s_TypeInfo);
    ASSERT_NE(pageExecuter, nullptr);
    EXPECT_EQ(pageExecuter->GetTypeInfo(), &quarn::ActionExecuterPage::s_TypeInfo);
    EXPECT_EQ(pageExecuter->CastTo(&quarn::ActionExecuterEvent::s_TypeInfo), pageExecuter);
    EXPECT_EQ(pageExecuter->CastTo(&quarn::ActionExecuterFocusable::s_TypeInfo), nullptr);
    delete pageExecuter;
}

TEST_F(FactoryTest, ASubclassMadeByASubclassedFactoryGoesByItsNearestBase) {
    // Puts a test factory in the sixth place and the stock ones in the others. The test frees none
    // of them after handing them over.
    Factory::Create(new quarn::PackageFactory(), new quarn::AreaFactory(), new quarn::ElementFactory(),
                    new quarn::KeyframeFactory(), new quarn::StateFactory(), new uikit::TestImageFactory(),
                    new quarn::VisitorFactory(), new quarn::ActionExecuterFactory(), new quarn::SerializerFactory(),
                    new quarn::TextCommandFactory(), new quarn::StringFactory(), new quarn::LoadingPostProcessFactory(),
                    new quarn::HandlerFactory(), new quarn::GenericObjectFactory());
    // Both requests end in a TestImage widget, since the replaced factory makes that even for a
    // plain Image. The element and state factories are the stock ones and answer for TestImage as
    // they do for its base, with an Element and an ImageState.
    for (const quarn::TypeInfo* type : std::initializer_list<const quarn::TypeInfo*>{&quarn::Image::s_TypeInfo, &uikit::TestImage::s_TypeInfo}) {
        quarn::Element* element = Factory::Get()->CreateElement(type);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->GetTypeInfo(), &quarn::Element::s_TypeInfo);
        EXPECT_EQ(element->GetWidget()->GetTypeInfo(), &uikit::TestImage::s_TypeInfo);
        EXPECT_EQ(element->GetWidget()->GetCurrentState()->GetTypeInfo(), &quarn::ImageState::s_TypeInfo);
        delete element;
    }
}

TEST_F(FactoryTest, KeyframesAreasAndOtherCreations) {
    quarn::Keyframe* keyframe = Factory::Get()->CreateKeyframe(&quarn::Placeholder::s_TypeInfo);
    ASSERT_NE(keyframe, nullptr);
    ASSERT_NE(keyframe->m_pState, nullptr);
    EXPECT_EQ(keyframe->m_pState->GetTypeInfo(), &quarn::RectState::s_TypeInfo);
    delete keyframe;

    // A class derived from Page without a creator of its own is made as a Page.
    quarn::Area* area = Factory::Get()->CreateArea(&uikit::TestPage::s_TypeInfo);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->GetTypeInfo(), &quarn::Page::s_TypeInfo);
    delete area;

    quarn::TextCommand* command = Factory::Get()->CreateTextCommand(&quarn::InterpolationTextCommand::s_TypeInfo);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetTypeInfo(), &quarn::InterpolationTextCommand::s_TypeInfo);
    delete command;

    quarn::Handler* handler = Factory::Get()->CreateHandler(&quarn::PageHandler::s_TypeInfo);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->m_ucEnabled, 1);
    // A handler is given back with Release, unlike the keyframe, area and command above, which are
    // deleted.
    handler->Release();

    quarn::ReadSerializer* serializer = Factory::Get()->CreateSerializer();
    EXPECT_NE(dynamic_cast<quarn::BinaryReadSerializer*>(serializer), nullptr);
    // A new serializer has no archive attached yet.
    EXPECT_EQ(serializer->m_pArchive, nullptr);
    delete serializer;
}

TEST_F(FactoryTest, ATypeWithoutAnEntryMakesNothing) {
    EXPECT_EQ(Factory::Get()->CreateElement(&quarn::Material::s_TypeInfo), nullptr);
    EXPECT_EQ(Factory::Get()->CreateWidget(&quarn::Material::s_TypeInfo), nullptr);
    EXPECT_EQ(Factory::Get()->CreateState(&quarn::Material::s_TypeInfo), nullptr);
    EXPECT_EQ(Factory::Get()->CreateArea(&quarn::Material::s_TypeInfo), nullptr);
    EXPECT_EQ(Factory::Get()->CreateTextCommand(&quarn::Image::s_TypeInfo), nullptr);
    // The search for an entry goes from a class to its bases, never down to a derived class, so
    // asking for the common base of the commands yields null and not some default command.
    EXPECT_EQ(Factory::Get()->CreateTextCommand(&quarn::TextCommand::s_TypeInfo), nullptr);
    EXPECT_EQ(Factory::Get()->CreateHandler(&quarn::EventHandler::s_TypeInfo), nullptr);
    EXPECT_EQ(Factory::Get()->CreateAreaExecuter(&quarn::Image::s_TypeInfo), nullptr);
    for (int kind : {0, 1, 2, -1}) EXPECT_EQ(Factory::Get()->CreateLoadingPostProcess(kind), nullptr) << kind;
}

TEST_F(FactoryTest, AfterDestroyThereIsNoFactory) {
    Factory::Destroy();
    EXPECT_EQ(Factory::Get(), nullptr);
    // The layers below find no factory either, and say so.
    kit::DbgCapture capture;
    EXPECT_EQ(quarn::CreateSerializerThroughFactory(), nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "CreateSerializer"));
    Factory::Destroy();  // a second time does nothing
}

TEST_F(FactoryTest, ActionsByKind) {
    quarn::ActionServer server;
    // The server is a local object behind a static pointer. It has to be installed before actions
    // are made and its default kinds registered before they are looked up; the reset further down
    // keeps the pointer from outliving it.
    quarn::ActionServer::SetInstance(&server);
    server.RegisterDefaultActions();
    EXPECT_EQ(server.GetEntryCount(), 6u);
    // The first six rows are the six registered kinds. The match is exact, case included:
    // "GotoKeyframe" is found, but "GotoKeyFrame", the spelling in the class name, is not. An
    // unmatched kind still gives an object, a plain Action, and not null.
    const struct {
        const char* kind;
        const quarn::TypeInfo* type;
    } cases[] = {
        {"Stop", &quarn::ActionStop::s_TypeInfo},
        {"Continue", &quarn::ActionContinue::s_TypeInfo},
        {"PushPage", &quarn::ActionPushPage::s_TypeInfo},
        {"PopPage", &quarn::ActionPopPage::s_TypeInfo},
        {"GotoFrameIndex", &quarn::ActionGotoFrameIndex::s_TypeInfo},
        {"GotoKeyframe", &quarn::ActionGotoKeyFrame::s_TypeInfo},
        {"Unknown", &quarn::Action::s_TypeInfo},
        {"stop", &quarn::Action::s_TypeInfo},  // the Id of the exact name
        {"GotoKeyFrame", &quarn::Action::s_TypeInfo},
    };
    for (const auto& c : cases) {
        quarn::Action* action = Factory::Get()->CreateActionByName(c.kind);
        ASSERT_NE(action, nullptr) << c.kind;
        EXPECT_EQ(action->GetTypeInfo(), c.type) << c.kind;
        delete action;
    }
    // Null is the answer only when no server is installed, which differs from an unknown kind
    // above.
    quarn::ActionServer::SetInstance(nullptr);
    kit::DbgCapture capture;
    EXPECT_EQ(Factory::Get()->CreateActionByName("Stop"), nullptr);
}

TEST_F(FactoryTest, TheCoreWidgetFactoryHasNoTexture) {
    // Built directly, not through the installed factory, to test this class by itself. It can make
    // a material, but for a texture it reports an error and returns null.
    quarn::WidgetFactory core;
    kit::DbgCapture capture;
    EXPECT_EQ(core.CreateTexture(), nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "CreateTexture"));
    quarn::Material* material = core.CreateMaterial();
    ASSERT_NE(material, nullptr);
    delete material;
}

}  // namespace
