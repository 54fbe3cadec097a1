#pragma once
// The faces the templates name are Windows faces; map them onto the packaged free
// faces before anything measures or draws text, so screen, image and paper agree.

namespace kx {

// Idempotent; needs no application object. Call once at program start (and in test mains).
void InstallFontSubstitutes();

} // namespace kx
