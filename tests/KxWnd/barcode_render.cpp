// Draws one barcode into a PNG or prints its module rows, for checks with outside decoders.
//   barcode_render --type N (--text T | --text-hex HEX) [--checksum] [--angle A] [--scale K]
//                  [--no-text] (--png FILE | --pdf FILE | --modules)
// --pdf draws the same picture on a PDF page at 96 * K dots per inch (one unit = 1/96 inch).
// Exit status: 0 done, 2 bad arguments, 3 the encoder refused the text (message on stderr), 4 I/O.
#include "kxBarcod.h"

#include "kx/FontSubstitutes.h"
#include "kx/NumberText.h"

#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Writes the reason and the usage line to stderr and returns 2, the bad-arguments exit status, so
// each caller can simply return Usage(...).
int Usage(const char* why) {
    std::fprintf(
        stderr,
        "barcode_render: %s\nusage: barcode_render --type N (--text T | --text-hex HEX) [--checksum] "
        "[--angle A] [--scale K] [--no-text] (--png FILE | --pdf FILE | --modules)\n",
        why);
    return 2;
}

// The whole string is checked first because QByteArray::fromHex skips characters it cannot read
// instead of failing; an odd length or any non-hex character gives nullopt.
std::optional<QByteArray> FromHex(const std::string& hex) {
    if (hex.size() % 2 != 0)
        return std::nullopt;
    for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    return QByteArray::fromHex(QByteArray::fromStdString(hex));
}

// One character per drawing unit: bars "1", spaces "0". full: only full-height bars count.
std::string ModuleRow(const TkxBarcod& barcode, const QByteArray& pattern, bool fullOnly) {
    // Each pattern character adds one run. '0' to '3' are spaces using widths 0 to 3, '5' to '8'
    // are bars using the same four widths, and any other character indexes from 'A'. With widths
    // {1, 2, ...}, "05" gives "01" and "16" gives "0011".
    const auto w = barcode.ModuleWidths();
    std::string row;
    for (char e : pattern) {
        int width = 0;
        char ink = '0';
        if (e >= '0' && e <= '3') {
            width = w[e - '0'];
        } else if (e >= '5' && e <= '8') {
            width = w[e - '5'];
            ink = '1';
        } else {
            width = w[e - 'A'];
            // Letter bars print as '1' in the full row and as '0' when fullOnly is set, which is
            // how the two bcCodePostNet rows differ.
            ink = fullOnly ? '0' : '1';
        }
        row.append(static_cast<std::size_t>(width), ink);
    }
    return row;
}

} // namespace

int main(int argc, char** argv) {
    // Picks the offscreen platform unless the caller chose one, so the tool runs without a
    // display. It must happen before QGuiApplication is built, since the platform is read then.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    kx::InstallFontSubstitutes();

    std::optional<double> type;
    std::optional<QByteArray> text;
    bool checksum = false;
    double angle = 0;
    double scale = 4;
    bool showText = true;
    std::optional<std::string> png;
    std::optional<std::string> pdf;
    bool modules = false;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument by advancing i, so a flag's value is never read again as a
        // flag. It returns nullopt when the flag comes last.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string(argv[++i]);
        };
        auto number = [&]() -> std::optional<double> {
            const auto v = value();
            return v ? kx::ParseNumber(*v) : std::nullopt;
        };
        if (arg == "--type") {
            type = number();
            // The value is cast to int and then to the barcode type, so fractions and values
            // outside 0-255 are refused here; 3.5 or 256 exit with 2.
            if (!type || *type != std::floor(*type) || *type < 0 || *type > 255)
                return Usage("--type needs a whole number 0-255");
        } else if (arg == "--text") {
            const auto v = value();
            if (!v)
                return Usage("--text needs a value");
            text = QByteArray::fromStdString(*v);
        } else if (arg == "--text-hex") {
            const auto v = value();
            text = v ? FromHex(*v) : std::nullopt;
            if (!text)
                return Usage("--text-hex needs pairs of hexadecimal digits");
        } else if (arg == "--checksum") {
            checksum = true;
        } else if (arg == "--angle") {
            const auto v = number();
            if (!v)
                return Usage("--angle needs a number");
            angle = *v;
        } else if (arg == "--scale") {
            const auto v = number();
            if (!v || *v <= 0 || *v > 100)
                return Usage("--scale needs a number above 0, at most 100");
            scale = *v;
        } else if (arg == "--no-text") {
            showText = false;
        } else if (arg == "--png") {
            png = value();
            if (!png)
                return Usage("--png needs a file name");
        } else if (arg == "--pdf") {
            pdf = value();
            if (!pdf)
                return Usage("--pdf needs a file name");
        } else if (arg == "--modules") {
            modules = true;
        } else {
            return Usage(("unknown argument " + arg).c_str());
        }
    }
    // Exactly one output is allowed. The three flags must sum to 1, so --png with --modules, or
    // none at all, exits with 2.
    if (!type || !text || int(png.has_value()) + int(pdf.has_value()) + int(modules) != 1)
        return Usage("give --type, a text and one of --png, --pdf or --modules");

    TkxBarcod barcode;
    barcode.SetTyp(static_cast<TkxBarcodType>(static_cast<int>(*type)));
    barcode.SetText(*text);
    barcode.SetChecksum(checksum);
    barcode.SetAngle(angle);

    try {
        // A TkxBarcodError thrown here or by any later barcode call is caught at the end and exits
        // with 3.
        const QByteArray pattern = barcode.MakeData();
        const int m = barcode.PatternWidth(pattern);
        if (modules) {
            // bcCodePostNet prints two rows, the full-height bars first and then all bars; every
            // other type prints one row.
            const bool postNet = barcode.Typ() == bcCodePostNet;
            std::printf("%s\n", ModuleRow(barcode, pattern, postNet).c_str());
            if (postNet)
                std::printf("%s\n", ModuleRow(barcode, pattern, false).c_str());
            return 0;
        }
        // std::fmod keeps the sign, so -180 stays -180 and then becomes 180, which counts as
        // horizontal. Only exact 0 and 180 are horizontal; 90, 270 and any slant swap the box's
        // sides.
        double a = std::fmod(angle, 360.0);
        if (a < 0)
            a += 360.0;
        const bool horizontal = a == 0.0 || a == 180.0;
        const double along = m * scale;
        const double across = 80 * scale;
        // The box sits 16 * scale from the top-left, and the image adds 32 * scale. With m 100 and
        // scale 4, horizontal, the rect is 400 by 320 at (64, 64) and the image 528 by 448.
        const QRectF rect(16 * scale, 16 * scale, horizontal ? along : across, horizontal ? across : along);
        const QSize size(static_cast<int>(std::ceil(rect.width() + 32 * scale)),
                         static_cast<int>(std::ceil(rect.height() + 32 * scale)));
        if (pdf) {
            // Encode first: a refusal leaves no file behind.
            barcode.Width();
            QPdfWriter writer(QString::fromStdString(*pdf));
            // 96 dots per inch per scale step makes one page dot equal one image pixel. At scale 4
            // that is 384 dpi, and a 528-pixel width becomes a 1.375-inch page.
            const int dpi = static_cast<int>(std::lround(96 * scale));
            writer.setResolution(dpi);
            writer.setPageMargins(QMarginsF());
            writer.setPageSize(QPageSize(QSizeF(size) / dpi, QPageSize::Inch));
            QPainter painter(&writer);
            // An inactive painter means the PDF could not be opened, so the tool exits with 4.
            if (!painter.isActive()) {
                std::fprintf(stderr, "barcode_render: cannot write %s\n", pdf->c_str());
                return 4;
            }
            barcode.DrawBarcode(painter, rect, showText);
            painter.end();
            // Prints the barcode's text after encoding, for the caller to compare with what a
            // decoder reads.
            std::printf("%s\n", barcode.Text().constData());
            return 0;
        }
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            barcode.DrawBarcode(painter, rect, showText);
        }
        if (!image.save(QString::fromStdString(*png), "PNG")) {
            std::fprintf(stderr, "barcode_render: cannot write %s\n", png->c_str());
            return 4;
        }
        std::printf("%s\n", barcode.Text().constData());
        return 0;
    } catch (const TkxBarcodError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
    }
}
