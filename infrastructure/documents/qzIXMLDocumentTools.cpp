/*
 * Finds or builds elements along a path of names in an XML document, and reads attribute texts
 * with a fallback. Each path form (a string list, an initializer list or "/"-separated text) is
 * turned into a span of names and walked by the span overload.
 */
#include "infrastructure/documents/qzIXMLDocumentTools.h"

#include "foundation/qzStrings.h"

IXMLNode TqzIXMLDocumentTools::GetNode(const IXMLDocument& XMLDoc, std::span<const QString> Path)
{
    IXMLNode node;
    for (std::size_t i = 0; i < Path.size(); ++i) {
        const QString& name = Path[i];
        // The first name is looked up among the document's own children; each later name among the
        // children of the node found so far, so a name can repeat at different depths.
        if (i == 0) {
            node = XMLDoc.ChildNodes().FindNode(name);
            if (!node)
                node = XMLDoc.AddChild(name);
        } else {
            IXMLNode child = node.ChildNodes().FindNode(name);
            node = child ? child : node.AddChild(name, -1);
        }
    }
    return node;
}

IXMLNode TqzIXMLDocumentTools::GetNode(const IXMLDocument& XMLDoc, const TStrings& Path)
{
    std::vector<QString> names;
    // The names are copied into a vector so that the span overload can walk them.
    names.reserve(std::size_t(Path.Count()));
    for (int i = 0; i < Path.Count(); ++i)
        names.push_back(Path.Strings(i));
    return GetNode(XMLDoc, std::span<const QString>(names));
}

IXMLNode TqzIXMLDocumentTools::GetNode(const IXMLDocument& XMLDoc, std::initializer_list<QString> Path)
{
    return GetNode(XMLDoc, std::span<const QString>(Path.begin(), Path.size()));
}

IXMLNode TqzIXMLDocumentTools::GetNode(const IXMLDocument& XMLDoc, const QString& Path)
{
    TStringList names;
    TqzStrings::SplitStringW(Path, QStringLiteral("/"), &names);
    return GetNode(XMLDoc, names);
}

QString TqzIXMLDocumentTools::GetAttribute(
    const IXMLNode& XMLNode, const QString& Attribute, const QString& Default)
{
    if (XMLNode.HasAttribute(Attribute))
        return XMLNode.Attributes(Attribute).toString();
    return Default;
}
