#pragma once

#include <QString>

#include <functional>

// Kinds of entries; the node kinds only occur in the editor's tree, never in a store.
enum TqzTranslationItemType : int {
    qzLIT_Unknown,
    qzLIT_Component,
    qzLIT_Item,
    qzLIT_Message,
    qzLIT_ControlNode,
    qzLIT_FormNode,
    qzLIT_ClassNode,
    qzLIT_ItemNode,
    qzLIT_MessageNode
};

// State of an entry in memory: built here, read from a store, or to be removed by the next save.
enum TqzTranslationItemStatus : int { qzTIS_Unknown, qzTIS_Active, qzTIS_Deleted };

// Kind of store a connection string names.
enum TqzTranslationConnectionType : int { qzTCT_Unknown, qzTCT_MDB, qzTCT_Database, qzTCT_XML, qzTCT_T4 };

// One text of one language.
struct TqzTranslationItem {
    TqzTranslationItemType ItemType = qzLIT_Unknown;
    QString Form;
    QString ClassName;
    QString Control;
    QString Description;
    QString Text;
    TqzTranslationItemStatus Status = qzTIS_Unknown;

    bool operator==(const TqzTranslationItem&) const = default;
};

// Receives a percentage while a store is read.
using TqzProgressEvent = std::function<void(int Progress)>;
