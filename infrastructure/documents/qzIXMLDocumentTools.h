#pragma once

#include "platform/rtl/Classes.h"
#include "platform/xml/XMLDoc.h"

#include <QString>
#include <initializer_list>
#include <span>

// Element paths and attribute texts over the XML document interfaces.
class TqzIXMLDocumentTools final {
public:
    TqzIXMLDocumentTools() = delete;

    // The element at the end of a path of element names, the first name at the document's own
    // level. The first element of each name is taken; missing ones are appended on the way, also
    // when the caller only reads. An empty path gives nil and changes nothing.
    static IXMLNode GetNode(const IXMLDocument& XMLDoc, const TStrings& Path);
    static IXMLNode GetNode(const IXMLDocument& XMLDoc, std::initializer_list<QString> Path);
    static IXMLNode GetNode(const IXMLDocument& XMLDoc, std::span<const QString> Path);
    // The names of a "/"-separated path; empty pieces are passed on as names.
    static IXMLNode GetNode(const IXMLDocument& XMLDoc, const QString& Path);

    // The attribute's text when the node has it (also when empty), else Default.
    static QString GetAttribute(const IXMLNode& XMLNode, const QString& Attribute, const QString& Default);
};
