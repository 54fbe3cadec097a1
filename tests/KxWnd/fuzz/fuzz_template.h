#pragma once
// One round of the template fuzz target over a template stream: the reader, the document and
// the fill-in canvas load it and must agree; what they accept is saved, reloaded and saved
// again (equal), painted in every mode, at screen and printer resolution, on the page and in
// the canvas, recalculated, and its values taken out and put back. Needs a QApplication.
#include <QByteArrayView>

#include <string>

// "" when the round held; otherwise what broke. A sanitizer report ends the process.
std::string FuzzTemplateOne(QByteArrayView data);
