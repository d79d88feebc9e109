#pragma once
// Framework subclasses of the tests' own, as an embedding would add them:
// each registers a type record of its own, on top of the framework's 150.
#include "ui/package/detail/Factory.h"

namespace uikit {

class TestImage : public quarn::Image {
    QUARN_TYPE_INFO(TestImage, quarn::Image)

public:
    const quarn::TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
};

class TestPage : public quarn::Page {
    QUARN_TYPE_INFO(TestPage, quarn::Page)

public:
    const quarn::TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
};

constexpr int kTestTypeCount = 2;

// A widget factory that makes TestImage for Image.
class TestImageFactory : public quarn::WidgetFactory {
public:
    quarn::Widget* CreateImage() override { return new TestImage(); }
};

}  // namespace uikit
