#pragma once
// Internal to the XML wrapper and the streaming workbook reader: a document parsed as a stream of
// SAX2 events under the rules of CXmlDocument's parser (no DTD: a DOCTYPE stops the parse before
// its declarations are read; no network; large texts allowed), without building a tree.
#include <QByteArrayView>

#include <functional>

class QIODevice;
struct _xmlSAXHandler;

// Installs the reader's callbacks into a handler that holds libxml2's SAX2 defaults. The
// callbacks get the parser context as their first argument: KXXmlSaxUser gives back user,
// KXXmlSaxStop ends the parse early (the parse then fails).
using KXXmlSaxInstall = std::function<void(_xmlSAXHandler&)>;

// True when the whole document was well-formed, had no DOCTYPE and was not stopped. The device is
// read in pieces as the parser needs them.
bool KXXmlSaxParse(QIODevice& in, const KXXmlSaxInstall& install, void* user);
bool KXXmlSaxParse(QByteArrayView bytes, const KXXmlSaxInstall& install, void* user);

void* KXXmlSaxUser(void* ctx);
void KXXmlSaxStop(void* ctx);
