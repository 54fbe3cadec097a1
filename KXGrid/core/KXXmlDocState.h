#pragma once
// Internal to the XML wrapper: what a document and the handles of its elements share.
#include "KXXmlText.h"

#include <QByteArray>
#include <QByteArrayView>

#include <libxml/tree.h>

#include <string>
#include <unordered_map>

struct KXXmlDocState {
    KXXmlDocState(xmlDocPtr d, bool own)
        : doc(d)
        , owned(own) {}
    ~KXXmlDocState();
    KXXmlDocState(const KXXmlDocState&) = delete;
    KXXmlDocState& operator=(const KXXmlDocState&) = delete;

    // Each element handle counts itself here. An element outside the tree (made and never
    // appended, or cut off with its parent) is freed when no handle reaches into its subtree.
    void Retain(xmlNodePtr node) { ++handles[node]; }
    void Release(xmlNodePtr node);

    // Model text to XML: code page 936 to UTF-8, without the characters XML 1.0 cannot hold.
    static std::string ToXml(QByteArrayView cp936);
    // XML text to the model: a character code page 936 cannot hold becomes "?".
    static QByteArray FromXml(const xmlChar* utf8);

    xmlDocPtr doc;
    bool owned;
    // Off for a document only its reader sees: the getters then write no default back and a
    // child looked up with creation is not made.
    bool writeBack = true;
    std::unordered_map<xmlNodePtr, int> handles;
};
