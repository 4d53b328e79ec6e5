#pragma once

// XML document, node and node-list interfaces. Documents, nodes and node lists are small handles
// that share the document they belong to (like counted interface references): a node keeps its
// document alive, and a default-constructed handle is nil.

#include "platform/rtl/SysUtils.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

class QFileDevice;

namespace pugi {
struct xml_node_struct;
struct xml_attribute_struct;
}

QZ_DECLARE_EXCEPTION(EXMLDocError, Exception)

// Printed documents indent each level by two blanks down to this depth and no further, so that the
// text of a deeply nested document grows linearly with its depth.
constexpr unsigned XMLMaxIndentLevels = 256;

enum TNodeType : int {
    ntReserved,
    ntElement,
    ntAttribute,
    ntText,
    ntCData,
    ntEntityRef,
    ntEntity,
    ntProcessingInstr,
    ntComment,
    ntDocument,
    ntDocType,
    ntDocFragment,
    ntNotation
};

class TXMLDocumentImpl;
class IXMLNodeList;
class IXMLDocument;

// One attribute of a node view, valid as long as the view is; names and values are UTF-8.
class TXMLAttributeView {
public:
    TXMLAttributeView() = default;
    explicit operator bool() const { return FAttribute != nullptr; }
    // The next attribute of the same element in document order; nil past the last.
    TXMLAttributeView Next() const;
    const char* NameUtf8() const;
    const char* ValueUtf8() const;

private:
    friend class TXMLNodeView;
    explicit TXMLAttributeView(pugi::xml_attribute_struct* Attribute)
        : FAttribute(Attribute)
    {
    }
    pugi::xml_attribute_struct* FAttribute = nullptr;
};

// A view of one node for reads in bulk: unlike IXMLNode it shares nothing, so making and copying
// one costs nothing. It is valid while a handle of its document is held and the document is
// neither changed nor loaded again; texts and names are the document's own UTF-8.
class TXMLNodeView {
public:
    TXMLNodeView() = default;
    explicit operator bool() const { return FNode != nullptr; }
    bool operator==(const TXMLNodeView& Other) const { return FNode == Other.FNode; }

    // Children and siblings of every kind, in document order; nil past the last.
    TXMLNodeView FirstChild() const;
    TXMLNodeView NextSibling() const;
    // An element's name, or null for other nodes.
    const char* ElementNameUtf8() const;
    // The value of an attribute, or null when the node has none of that name.
    const char* AttributeUtf8(const char* Name) const;
    // The first attribute in document order, nil when there is none.
    TXMLAttributeView FirstAttribute() const;
    // An element whose only child is one text or CDATA node, as IXMLNode::IsTextElement.
    bool IsTextElement() const;
    // The text IXMLNode::Text gives, in UTF-8: the document's own when the node holds at most
    // one text or CDATA node, else gathered into Scratch.
    std::string_view TextUtf8(std::string& Scratch) const;

private:
    friend class IXMLNode;
    friend class IXMLDocument;
    TXMLNodeView(const TXMLDocumentImpl* Doc, pugi::xml_node_struct* Node)
        : FDoc(Doc)
        , FNode(Node)
    {
    }
    const TXMLDocumentImpl* FDoc = nullptr;
    pugi::xml_node_struct* FNode = nullptr;
};

class IXMLNode {
public:
    IXMLNode() = default;
    IXMLNode(const IXMLNode& Other) = default;
    IXMLNode(IXMLNode&& Other) noexcept = default;
    // A handle given another node of its own document keeps its share of the document.
    IXMLNode& operator=(const IXMLNode& Other);
    IXMLNode& operator=(IXMLNode&& Other) noexcept;

    explicit operator bool() const { return FNode != nullptr; }
    bool operator==(const IXMLNode& Other) const { return FNode == Other.FNode; }

    QString NodeName() const;
    TNodeType NodeType() const;

    // An element's text is the text of its direct text and CDATA children; setting it replaces
    // all children of the element by one text node.
    QString Text() const;
    void SetText(const QString& Value) const;
    // The same for a text given in UTF-8.
    void SetTextUtf8(const char* Value) const;
    QVariant NodeValue() const;
    void SetNodeValue(const QVariant& Value) const;

    // An element whose only child is one text or CDATA node.
    bool IsTextElement() const;
    bool HasChildNodes() const;
    IXMLNodeList ChildNodes() const;

    // Adds an element; Index -1 appends it after the last child. Invalid names raise EXMLDocError.
    IXMLNode AddChild(const QString& TagName, int Index = -1) const;
    // Appends an element named in UTF-8; for writes in bulk.
    IXMLNode AddChildUtf8(std::string_view TagName) const;
    // The first child element of a name given in UTF-8, as IXMLNodeList::FindNode finds it, else a
    // new one appended as AddChildUtf8 appends it; Added tells which. Looked up and added in one probe.
    IXMLNode FindOrAddChildUtf8(std::string_view Name, bool& Added) const;
    // Makes this handle the element FindOrAddChildUtf8 gives; for walks down paths in bulk.
    void DescendUtf8(std::string_view Name, bool& Added);

    IXMLNode ParentNode() const;
    IXMLNode NextSibling() const;
    IXMLNode PreviousSibling() const;
    IXMLDocument OwnerDocument() const;

    bool HasAttribute(const QString& Name) const;
    // The attribute's value, a null variant when the node has no such attribute.
    QVariant Attributes(const QString& Name) const;
    // The same for a name given in UTF-8, as a string that is empty when there is no such
    // attribute; for reads in bulk.
    QString AttributeText(const char* Name) const;
    // An element's name as the document holds it in UTF-8 (valid while the element is), or null
    // for other nodes; for comparing names in bulk without converting them.
    const char* ElementNameUtf8() const;
    // Booleans are written "true" and "false"; a null variant removes the attribute.
    void SetAttribute(const QString& Name, const QVariant& Value) const;
    // The same for a text value and a name given in UTF-8; for writes in bulk.
    void SetAttributeText(const char* Name, const QString& Value) const;
    // The same for a value given in UTF-8 too.
    void SetAttributeUtf8(const char* Name, const char* Value) const;
    void RemoveAttribute(const QString& Name) const;
    // Attribute names in document order.
    QStringList AttributeNames() const;
    // The number of attributes, counted without converting their names.
    int AttributeCount() const;

    // The node and its subtree as XML text.
    QString XML() const;

    // The node as a view for reads in bulk.
    TXMLNodeView View() const;

private:
    friend class IXMLNodeList;
    friend class IXMLDocument;
    friend class TXMLDocumentImpl;
    IXMLNode(std::shared_ptr<TXMLDocumentImpl> Doc, pugi::xml_node_struct* Node);
    TXMLDocumentImpl& Doc() const;

    std::shared_ptr<TXMLDocumentImpl> FDoc;
    pugi::xml_node_struct* FNode = nullptr;
    std::uint64_t FEpoch = 0;
};

// The child nodes of one node (or of the document).
class IXMLNodeList {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = IXMLNode;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = IXMLNode;

        Iterator() = default;
        IXMLNode operator*() const;
        Iterator& operator++();
        Iterator operator++(int)
        {
            Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator& Other) const { return FNode == Other.FNode; }

    private:
        friend class IXMLNodeList;
        Iterator(std::shared_ptr<TXMLDocumentImpl> Doc, pugi::xml_node_struct* Node)
            : FDoc(std::move(Doc))
            , FNode(Node)
        {
        }
        std::shared_ptr<TXMLDocumentImpl> FDoc;
        pugi::xml_node_struct* FNode = nullptr;
    };

    IXMLNodeList() = default;

    int Count() const;
    // Raises EXMLDocError when Index is out of range. Walking the list in order is linear overall.
    IXMLNode Nodes(int Index) const;
    // The first element of that name; a missing one is appended as a new empty element.
    IXMLNode Nodes(const QString& Name) const;
    IXMLNode operator[](int Index) const { return Nodes(Index); }
    IXMLNode operator[](const QString& Name) const { return Nodes(Name); }

    // The first element of that name or nil; does not scan linearly on large lists.
    IXMLNode FindNode(const QString& Name) const;
    int IndexOf(const QString& Name) const;
    int IndexOf(const IXMLNode& Node) const;
    IXMLNode First() const;
    IXMLNode Last() const;

    // Moves a node of the same document to the end of this list, or to Index; returns its index.
    int Add(const IXMLNode& Node) const;
    void Insert(int Index, const IXMLNode& Node) const;
    // Remove the child and return the index it had (-1 when it was not found).
    int Delete(int Index) const;
    int Delete(const QString& Name) const;
    int Remove(const IXMLNode& Node) const;
    void Clear() const;

    Iterator begin() const;
    Iterator end() const { return Iterator(); }

private:
    friend class IXMLNode;
    friend class IXMLDocument;
    IXMLNodeList(IXMLNode Owner)
        : FOwner(std::move(Owner))
    {
    }
    IXMLNode FOwner;
};

class IXMLDocument {
public:
    IXMLDocument() = default;
    explicit operator bool() const { return FImpl != nullptr; }

    // Inactive means empty: deactivating clears the document and invalidates its nodes.
    bool Active() const;
    void SetActive(bool Value) const;
    // Drops the whole content (the document's XML text becomes empty).
    void ClearXML() const;

    QString Version() const;
    void SetVersion(const QString& Value) const;
    QString Encoding() const;
    void SetEncoding(const QString& Value) const;
    QString FileName() const;

    // Raise EXMLDocError on a file that cannot be read or parsed; the document is then empty.
    void LoadFromFile(const QString& FileName) const;
    void LoadFromXML(const QString& XML) const;
    void LoadFromBytes(const QByteArray& Data) const;
    // Writes a temporary file beside the target and renames it over the target, so a failure
    // leaves the old file as it was.
    void SaveToFile(const QString& FileName) const;
    // The same; Written is called with the temporary file once it holds the whole document and
    // before it replaces the target.
    void SaveToFile(const QString& FileName, const std::function<void(QFileDevice&)>& Written) const;
    QString XML() const;
    QByteArray SaveToBytes() const;

    // The document node: its children are the document element and any comments beside it.
    IXMLNode Node() const;
    // A handle of the node of a view of this document; raises for a view of another one.
    IXMLNode NodeOf(const TXMLNodeView& View) const;
    IXMLNodeList ChildNodes() const;
    IXMLNode DocumentElement() const;
    // Adds the document element; raises when the document already has one.
    IXMLNode AddChild(const QString& TagName) const;
    bool IsEmptyDoc() const;

private:
    friend IXMLDocument NewXMLDocument(const QString& Version);
    friend class IXMLNode;
    explicit IXMLDocument(std::shared_ptr<TXMLDocumentImpl> Impl)
        : FImpl(std::move(Impl))
    {
    }
    TXMLDocumentImpl& Impl() const;
    std::shared_ptr<TXMLDocumentImpl> FImpl;
};

// A new, active, empty document with encoding "UTF-8".
IXMLDocument NewXMLDocument(const QString& Version = QStringLiteral("1.0"));
// A new document loaded from a file.
IXMLDocument LoadXMLDocument(const QString& FileName);

// Whether Name is a valid XML element or attribute name.
bool IsValidXMLName(const QString& Name);
