#pragma once
// Writer of XML document records (0x61AC) as the engine reads them: a
// version word, two spare bytes, then the tree as binary nodes (a child
// count, or 0xFFFF for a text node; the element's name, its attributes and
// its children). Damaged variants for the tests of the reader.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/bigfile/BigfileBuilder.h"

namespace xmlwriters {

constexpr uint16_t kXmlDocumentType = 0x61AC;

// A node: an element (its name, attributes and children) or, with `text`
// set, a text node holding `name` as its text.
struct Node {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<Node> children;
    bool text = false;
};

Node element(std::string name, std::vector<std::pair<std::string, std::string>> attributes = {},
             std::vector<Node> children = {});
Node text(std::string value);

// The record body (what follows the key list).
std::vector<uint8_t> xmlBody(const Node& root, uint16_t version = 1);
bigbuild::Entry xmlEntry(uint32_t key, const Node& root, std::vector<uint32_t> keys = {});
// A chain of `depth` nested elements named "n", the innermost empty.
Node nested(uint32_t depth);

struct Damaged {
    std::string what;
    std::vector<uint8_t> body;
};
// Every cut of the body from 1 byte on (a body of 0 bytes is an empty
// document), an unknown version, a child count above the children written.
std::vector<Damaged> damagedXmlBodies(const Node& root);

}  // namespace xmlwriters
