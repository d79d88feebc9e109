#pragma once
// The one upward path of the core: objects that only the framework factory
// (ui/package) may create, asked for by code below it (the material manager
// wants textures, the font files of the text layer want serializers). The
// factory fills the table when it is created and clears it when it goes;
// an empty entry answers none, with a message.
#include "ui/core/TypeInfo.h"

namespace quarn {

class Texture;
class ReadSerializer;
class Material;
class TextCommand;

struct FactoryServices {
    Texture* (*CreateTexture)();
    ReadSerializer* (*CreateSerializer)();
    Material* (*CreateMaterial)();
    // A text command of the class (the text states copy command lists).
    TextCommand* (*CreateTextCommand)(const TypeInfo* type);
};

extern FactoryServices g_stFactoryServices;

// The entries, or none (with a message naming the missing entry).
Texture* CreateTextureThroughFactory();
ReadSerializer* CreateSerializerThroughFactory();
Material* CreateMaterialThroughFactory();
TextCommand* CreateTextCommandThroughFactory(const TypeInfo* type);

}  // namespace quarn
