#pragma once
// The workbook entry points that save and load: the binary workbook file ("KXGRID1.0", the
// format of predata.pd), the grid XML document as a file or inside a caller's libxml2 document,
// and an XML document downloaded from a web address.
//
// Every load builds a new list and moves it into the caller's only when it returns true; on
// false the caller's list is untouched. Saves are atomic: a failed save leaves the old file as it
// was. No exception leaves these functions: every failure is false, and the file entry points
// give its reason for the user (Chinese) through `reason` when asked.
#include "CKXGridSheet.h"
#include "KXDownload.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <vector>

struct _xmlDoc;
class CXmlDocument;

using KXSheetList = std::vector<std::shared_ptr<CKXGridSheet>>;

// ---- Binary workbook file
bool SaveWorkbook(const QString& file, const KXSheetList& sheets, QString* reason = nullptr);
// The bytes SaveWorkbook writes (for tests and fuzzing); empty when the sheets cannot be written.
QByteArray SaveWorkbookToBytes(const KXSheetList& sheets);
bool LoadWorkbook(const QString& file, KXSheetList& sheets, QString* reason = nullptr);
bool LoadWorkbookFromBytes(QByteArrayView bytes, KXSheetList& sheets);

// ---- Grid XML document
// A new document: the declaration, the root KXGrid, one SheetList with a Sheet per sheet. It is
// written out as it is made (no document is held), in the bytes a document would save.
bool SaveWorkbookXml(const QString& xmlFile, const KXSheetList& sheets, QString* reason = nullptr);
// The bytes SaveWorkbookXml writes (for tests and fuzzing); empty when they cannot be made.
QByteArray SaveWorkbookXmlToBytes(const KXSheetList& sheets);
// Appends a new SheetList (also when one exists) to the root of the caller's document, which
// gets a version and a root KXGrid first when it has none.
bool SaveWorkbookToDom(_xmlDoc* callerDoc, const KXSheetList& sheets);
// Reads the first SheetList of the caller's document. Reading writes the defaults back into the
// document, also when the load then fails.
bool LoadWorkbookFromDom(_xmlDoc* callerDoc, KXSheetList& sheets);
// Every child element of the SheetList under the root element (created when missing), whatever
// the names, read as a sheet.
bool LoadSheetsFromDom(CXmlDocument& doc, KXSheetList& sheets);
// False for a missing file (not a new empty workbook), a file that is not well-formed XML or one
// with a DOCTYPE. The file is read as it is parsed, each sheet built as its elements come; nothing
// is written back (no one else sees the document). Reads what LoadSheetsFromDom reads.
bool LoadXmlFile(const QString& path, KXSheetList& sheets, QString* reason = nullptr);
// The same from bytes (for tests and fuzzing).
bool LoadWorkbookXmlFromBytes(QByteArrayView bytes, KXSheetList& sheets);
// Downloads into a new private folder under the temporary folder, named after the last part of
// the URL's path (empty, "." or ".." are refused first), loads it and removes the folder.
bool LoadFromWWWXmlFile(const QString& url, KXSheetList& sheets, const KXDownloadLimits& limits = {},
                        QString* reason = nullptr);
