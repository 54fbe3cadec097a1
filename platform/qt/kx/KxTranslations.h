#pragma once

namespace kx {

// Loads Qt's own Chinese texts (standard buttons, file, colour and font dialogs) into the
// running application. A missing translation file is no error: the texts stay English.
// Answers whether the translation is in place. Calling it again does nothing more.
bool LoadQtChineseTranslation();

} // namespace kx
