#include "KXXmlStreamReader.h"

#include "KXXmlLite.h"
#include "KXXmlSax.h"
#include "KXXmlSheetReader.h"

#include <libxml/parser.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The parts of a sheet, each read from the first child of that name; the cells can go into the
// sheet as they come once all of them have been seen.
constexpr std::array<const char*, 10> kParts = {
    "PrtPara",   "StyleList",     "NumberShowStyleList", "PictureList",   "SelectRange",
    "FocusCell", "MergeCellList", "ColWidthList",        "RowHeightList", "RowFlagList"};
constexpr unsigned kAllParts = (1u << kParts.size()) - 1;

int PartIndex(std::string_view name) {
    for (std::size_t i = 0; i < kParts.size(); ++i)
        if (name == kParts[i])
            return static_cast<int>(i);
    return -1;
}

std::string_view Name(const xmlChar* s) {
    return reinterpret_cast<const char*>(s);
}

// Depths of the elements that matter: the root is 1.
constexpr int kListDepth = 2;  // SheetList
constexpr int kSheetDepth = 3; // a sheet, whatever its name
constexpr int kPartDepth = 4;  // a part of it, or its CellList
constexpr int kCellDepth = 5;  // a cell, whatever its name

class StreamReader {
public:
    KXXmlStreamResult Run(const std::function<bool(const KXXmlSaxInstall&, void*)>& parse,
                          KXSheetList& sheets) {
        const bool passed = parse(&Install, this);
        if (needsDocument_)
            return KXXmlStreamResult::NeedsDocument;
        if (!passed || failed_)
            return KXXmlStreamResult::Refused;
        sheets = std::move(sheets_);
        return KXXmlStreamResult::Loaded;
    }

private:
    static void Install(xmlSAXHandler& sax) {
        sax.startElementNs = &StartElement;
        sax.endElementNs = &EndElement;
        // Blanks are text like any other, as the document reader keeps them.
        sax.characters = &Characters;
        sax.ignorableWhitespace = &Characters;
        sax.cdataBlock = &Characters;
    }

    static StreamReader& Of(void* ctx) { return *static_cast<StreamReader*>(KXXmlSaxUser(ctx)); }

    // Runs a step; anything it throws ends the parse and the load.
    template <class F> void Guard(void* ctx, F&& f) {
        if (failed_ || needsDocument_)
            return;
        try {
            f();
        } catch (...) {
            failed_ = true;
            KXXmlSaxStop(ctx);
        }
    }

    static void StartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                             int namespaces, const xmlChar**, int attributes, int, const xmlChar** values) {
        StreamReader& r = Of(ctx);
        bool plain = !prefix && !uri && namespaces == 0;
        for (int i = 0; plain && i < attributes; ++i)
            plain = !values[5 * i + 1] && !values[5 * i + 2];
        if (!plain) {
            r.needsDocument_ = true;
            KXXmlSaxStop(ctx);
            return;
        }
        r.Guard(ctx, [&] { r.Start(Name(localname), attributes, values); });
    }

    static void EndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        StreamReader& r = Of(ctx);
        r.Guard(ctx, [&] { r.End(); });
    }

    static void Characters(void* ctx, const xmlChar* text, int length) {
        StreamReader& r = Of(ctx);
        r.Guard(ctx, [&] {
            r.Text(std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
        });
    }

    // An element's attributes as the document holds them: the parser hands a "&" of a value over
    // as "&#38;" (it keeps references for the tree builder to resolve), and nothing else that way.
    static void TakeAttributes(KXXmlLiteElement& e, int attributes, const xmlChar** values) {
        std::string value;
        for (int i = 0; i < attributes; ++i) {
            const auto* first = reinterpret_cast<const char*>(values[5 * i + 3]);
            const auto* last = reinterpret_cast<const char*>(values[5 * i + 4]);
            std::string_view raw(first, static_cast<std::size_t>(last - first));
            if (raw.find('&') != std::string_view::npos) {
                value.clear();
                for (std::size_t k = 0; k < raw.size(); ++k) {
                    value.push_back(raw[k]);
                    if (raw[k] == '&' && raw.substr(k, 5) == "&#38;")
                        k += 4;
                }
                raw = value;
            }
            e.AddAttr(Name(values[5 * i]), raw);
        }
    }

    void Start(std::string_view name, int attributes, const xmlChar** values) {
        ++depth_;
        if (skipFrom_)
            return;
        if (!capture_.empty()) { // inside a part: kept whole
            KXXmlLiteElement* parent = capture_.back();
            parent->hasChildElements = true;
            KXXmlLiteElement& e = parent->children.emplace_back();
            e.name = name;
            TakeAttributes(e, attributes, values);
            capture_.push_back(&e);
            return;
        }
        switch (depth_) {
        case 1:
            return;
        case kListDepth:
            if (name == "SheetList" && !listSeen_) {
                listSeen_ = true;
                inList_ = true;
                return;
            }
            break;
        case kSheetDepth:
            if (inList_) {
                BeginSheet(name, attributes, values);
                return;
            }
            break;
        case kPartDepth:
            if (sheet_) {
                BeginPart(name, attributes, values);
                return;
            }
            break;
        case kCellDepth:
            if (inCells_) {
                cell_.Reset(name);
                TakeAttributes(cell_, attributes, values);
                inCell_ = true;
                return;
            }
            break;
        default:
            if (inCell_ && depth_ == kCellDepth + 1)
                cell_.hasChildElements = true; // the cell's text is then empty
            break;
        }
        skipFrom_ = depth_;
    }

    void End() {
        const int depth = depth_--;
        if (skipFrom_) {
            if (depth == skipFrom_)
                skipFrom_ = 0;
            return;
        }
        if (!capture_.empty()) {
            capture_.pop_back();
            return;
        }
        switch (depth) {
        case kListDepth:
            inList_ = false;
            break;
        case kSheetDepth:
            if (sheet_)
                EndSheet();
            break;
        case kPartDepth:
            inCells_ = false;
            break;
        case kCellDepth:
            if (inCell_) {
                inCell_ = false;
                if (cellsDirect_)
                    reader_->Cell(KXXmlLiteNode(&cell_, &context_));
                else
                    pending_.push_back(cell_);
            }
            break;
        default:
            break;
        }
    }

    void Text(std::string_view text) {
        if (skipFrom_)
            return;
        if (!capture_.empty()) {
            if (depth_ == kPartDepth - 1 + static_cast<int>(capture_.size()))
                capture_.back()->text.append(text);
        } else if (inCell_ && depth_ == kCellDepth) {
            cell_.text.append(text);
        }
    }

    void BeginSheet(std::string_view name, int attributes, const xmlChar** values) {
        sheet_ = std::make_shared<CKXGridSheet>();
        reader_.emplace(*sheet_);
        sheetElement_.Reset(name);
        TakeAttributes(sheetElement_, attributes, values);
        reader_->Header(KXXmlLiteNode(&sheetElement_, &context_));
        partsSeen_ = 0;
        cellsSeen_ = false;
        cellsDirect_ = false;
        pending_.clear();
    }

    void BeginPart(std::string_view name, int attributes, const xmlChar** values) {
        if (name == "CellList" && !cellsSeen_) {
            cellsSeen_ = true;
            inCells_ = true;
            // In the writer's order every part comes before the cells, which then go straight in;
            // otherwise they wait for the end of the sheet, where a later part may still be.
            if (partsSeen_ == kAllParts) {
                reader_->Parts(KXXmlLiteNode(&sheetElement_, &context_));
                cellsDirect_ = true;
            }
            return;
        }
        const int part = PartIndex(name);
        if (part < 0 || (partsSeen_ & (1u << part))) {
            skipFrom_ = depth_; // not read: another name, or a second one of a name
            return;
        }
        partsSeen_ |= 1u << part;
        KXXmlLiteElement& e = sheetElement_.children.emplace_back();
        e.name = name;
        TakeAttributes(e, attributes, values);
        capture_.push_back(&e);
    }

    void EndSheet() {
        if (!cellsDirect_) {
            reader_->Parts(KXXmlLiteNode(&sheetElement_, &context_));
            for (const KXXmlLiteElement& c : pending_)
                reader_->Cell(KXXmlLiteNode(&c, &context_));
            pending_.clear();
        }
        sheets_.push_back(std::move(sheet_));
        sheet_.reset();
        reader_.reset();
        sheetElement_.Reset({});
    }

    KXSheetList sheets_;
    bool failed_ = false;
    bool needsDocument_ = false;

    int depth_ = 0;
    int skipFrom_ = 0; // the depth of an element whose content is not read, or 0
    bool listSeen_ = false;
    bool inList_ = false;

    std::shared_ptr<CKXGridSheet> sheet_; // the sheet being read
    std::optional<KXXmlSheetReader> reader_;
    KXXmlLiteElement sheetElement_; // its attributes and the parts read so far
    unsigned partsSeen_ = 0;
    std::vector<KXXmlLiteElement*> capture_; // the open elements of the part being kept
    bool cellsSeen_ = false;
    bool inCells_ = false;
    bool cellsDirect_ = false;
    std::vector<KXXmlLiteElement> pending_; // cells met before every part was

    KXXmlLiteElement cell_;
    bool inCell_ = false;
    KXXmlLiteContext context_;
};

} // namespace

KXXmlStreamResult LoadWorkbookXmlStream(QIODevice& in, KXSheetList& sheets) {
    StreamReader reader;
    return reader.Run(
        [&](const KXXmlSaxInstall& install, void* user) { return KXXmlSaxParse(in, install, user); }, sheets);
}

KXXmlStreamResult LoadWorkbookXmlStream(QByteArrayView bytes, KXSheetList& sheets) {
    StreamReader reader;
    return reader.Run(
        [&](const KXXmlSaxInstall& install, void* user) { return KXXmlSaxParse(bytes, install, user); },
        sheets);
}
