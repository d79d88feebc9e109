#pragma once
// The one upward path of the core: objects that only the framework factory
// (ui/package) may create, asked for by code below it (the material manager
// wants textures, the font files of the text layer want serializers). The
// factory fills the table when it is created and clears it when it goes;
// an empty entry answers none, with a message.
#include "ui/core/detail/String.h"
#include "ui/core/detail/TypeInfo.h"

namespace quarn {

class Texture;
class ReadSerializer;
class Material;
class TextCommand;
class AreaLink;
class StringResource;
struct StringResourceExternalId;

struct FactoryServices {
    Texture* (*CreateTexture)();
    ReadSerializer* (*CreateSerializer)();
    Material* (*CreateMaterial)();
    // A text command of the class (the text states copy command lists).
    TextCommand* (*CreateTextCommand)(const TypeInfo* type);
    // The text of the string server's entry for {table id, string id}, or
    // none when the server has no such string.
    const WString* (*FindString)(const StringResourceExternalId& id);
    // A list-box item's own copy of the area the template link shows: a new
    // link (the caller's) to a fresh copy whose links are solved; none when
    // the template shows no area. DestroyItemCopy releases the copy and
    // deletes the link.
    AreaLink* (*CreateItemCopy)(const AreaLink& templateLink);
    void (*DestroyItemCopy)(AreaLink* link);
    // Runs the loading post-process of the kind (0 material textures, 1
    // font textures) on a material that has loaded; nothing when the
    // framework has none of that kind.
    void (*PostProcessMaterial)(int32_t kind, Material* material);
    // The string server's entry itself for {table id, string id}, or none:
    // a text keeps the entry it shows, not a copy of its text.
    StringResource* (*FindStringResource)(const StringResourceExternalId& id);
};

extern FactoryServices g_stFactoryServices;

// The entries, or none (with a message naming the missing entry).
Texture* CreateTextureThroughFactory();
ReadSerializer* CreateSerializerThroughFactory();
Material* CreateMaterialThroughFactory();
TextCommand* CreateTextCommandThroughFactory(const TypeInfo* type);
// Quietly none without the entry: a string the server does not know is an
// ordinary case for its callers, which fall back to their own text.
inline const WString* FindStringThroughFactory(const StringResourceExternalId& id) {
    return g_stFactoryServices.FindString ? g_stFactoryServices.FindString(id) : nullptr;
}
inline StringResource* FindStringResourceThroughFactory(const StringResourceExternalId& id) {
    return g_stFactoryServices.FindStringResource ? g_stFactoryServices.FindStringResource(id) : nullptr;
}

}  // namespace quarn
