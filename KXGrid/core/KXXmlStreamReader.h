#pragma once
// Reads a grid XML workbook while it is parsed, building each sheet straight from the parser's
// events: no document is made, the cells go into the sheet as they are met, and memory stays the
// sheets plus the parser's window on the input. It reads what CKXGridSheet::LoadFromXml reads
// from a document, minus the write-back nobody sees.
//
// Elements and attributes in XML namespaces (a prefix or an xmlns declaration anywhere) follow the
// tree's namespace rules, which the stream does not repeat: such a document is left to the
// document reader (NeedsDocument), which the caller runs on a private document.
#include "KXWorkbookIO.h"

#include <QByteArrayView>

class QIODevice;

enum class KXXmlStreamResult { Loaded, Refused, NeedsDocument };

// Loaded: sheets holds the workbook. Refused (not well-formed, a DOCTYPE, or a sheet the reader
// refuses) and NeedsDocument: sheets is untouched.
KXXmlStreamResult LoadWorkbookXmlStream(QIODevice& in, KXSheetList& sheets);
KXXmlStreamResult LoadWorkbookXmlStream(QByteArrayView bytes, KXSheetList& sheets);
