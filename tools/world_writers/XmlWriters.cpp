/*
 * Serialises a node tree depth first and builds test input from the result. xmlBody writes the
 * four leading bytes and recurses through xmlwWriteNode; xmlEntry wraps that body in an entry, and
 * damagedXmlBodies cuts or changes the same bytes.
 */
#include "tools/world_writers/detail/XmlWriters.h"

#include "engine/foundation/base/ByteStream.h"

namespace xmlwriters {

namespace {

void xmlwWriteNode(ByteWriter& w, const Node& n) {
    if (n.text) {
        // The marker takes the place of the child count, so an element must have fewer than 65535
        // children.
        w.u16(0xFFFF);
        w.cstr(n.name);
        return;
    }
    w.u16(static_cast<uint16_t>(n.children.size()));
    w.cstr(n.name);
    w.u8(static_cast<uint8_t>(n.attributes.size()));
    for (const auto& [name, value] : n.attributes) {
        w.cstr(name);
        w.cstr(value);
    }
    for (const Node& c : n.children) xmlwWriteNode(w, c);
}

}  // namespace

Node element(std::string name, std::vector<std::pair<std::string, std::string>> attributes, std::vector<Node> children) {
    return Node{std::move(name), std::move(attributes), std::move(children), false};
}

Node text(std::string value) { return Node{std::move(value), {}, {}, true}; }

std::vector<uint8_t> xmlBody(const Node& root, uint16_t version) {
    ByteWriter w;
    w.u16(version);
    w.u8(0);
    w.u8(0);
    xmlwWriteNode(w, root);
    return w.take();
}

bigbuild::Entry xmlEntry(uint32_t key, const Node& root, std::vector<uint32_t> keys) {
    bigbuild::Entry e;
    e.key = key;
    e.type = kXmlDocumentType;
    e.keys = std::move(keys);
    e.payload = xmlBody(root);
    return e;
}

Node nested(uint32_t depth) {
    Node root = element("n");
    Node* at = &root;
    // Each vector gets a single child, so it never grows again and the node under `at` stays in
    // place. Depths 0 and 1 both give one element.
    for (uint32_t i = 1; i < depth; ++i) {
        at->children.push_back(element("n"));
        at = &at->children.back();
    }
    return root;
}

std::vector<Damaged> damagedXmlBodies(const Node& root) {
    const std::vector<uint8_t> whole = xmlBody(root);
    std::vector<Damaged> out;
    for (size_t n = 1; n < whole.size(); ++n)
        out.push_back({"cut to " + std::to_string(n) + " bytes", std::vector<uint8_t>(whole.begin(), whole.begin() + n)});
    out.push_back({"version 2", xmlBody(root, 2)});
    if (!root.text) {
        std::vector<uint8_t> more = whole;
        // The root's child count starts at byte 4, after the version word and the two spare bytes.
        // A text root has 0xFFFF there instead.
        more[4] = static_cast<uint8_t>(root.children.size() + 1);
        out.push_back({"one child more than written", more});
    }
    return out;
}

}  // namespace xmlwriters
