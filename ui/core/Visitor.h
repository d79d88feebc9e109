#pragma once
// The visitor interfaces: one visit per framework class, each doing nothing
// in the base. The classes of the object model are listed here; the classes
// built on it add their visits beside these.
namespace quarn {

class NamedObject;
class UserData;
class UserDataItem;
class FullLink;

class ConstVisitor {
public:
    virtual ~ConstVisitor() = default;
    virtual void Visit(const NamedObject&) {}
    virtual void Visit(const UserData&) {}
    virtual void Visit(const UserDataItem&) {}
    virtual void Visit(const FullLink&) {}
};

class Visitor {
public:
    virtual ~Visitor() = default;
    virtual void Visit(NamedObject&) {}
    virtual void Visit(UserData&) {}
    virtual void Visit(UserDataItem&) {}
    virtual void Visit(FullLink&) {}
};

}  // namespace quarn
