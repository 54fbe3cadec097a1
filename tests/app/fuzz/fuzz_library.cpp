// Fuzz harness of the library files' readers. The input is read as Templates.dat: what is read
// (whole or up to the damage) is written, and the written bytes must read whole to the same tree
// and write the same bytes again; every template is found by its id. The input is then read as
// MyTemp.dat, written and read again to the same lines. libFuzzer builds it alone
// (scripts/fuzz-library.sh); the test build replays the seeds through it.
#include "untKxNode.h"

#include "kx/QtBytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool SameTree(const TKxNode& a, const TKxNode& b) {
    if (a.Name != b.Name || a.Kind != b.Kind || a.FileId != b.FileId || a.IsCheque != b.IsCheque ||
        a.Children().size() != b.Children().size())
        return false;
    for (std::size_t i = 0; i < a.Children().size(); ++i)
        if (!SameTree(*a.Children()[i], *b.Children()[i]))
            return false;
    return true;
}

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const TTemplateTreeBytes first = ParseTemplateTree(bytes);
    Check(first.Root != nullptr && first.Root->Height() <= kMaxTreeDepth);
    const QByteArray written = FormatTemplateTree(*first.Root);
    const TTemplateTreeBytes second = ParseTemplateTree(kx::View(written));
    Check(!second.Damaged && SameTree(*first.Root, *second.Root) &&
          FormatTemplateTree(*second.Root) == written);
    for (const TKxNode* node : TreeNodes(*second.Root)) {
        if (!node->IsTemplate())
            continue;
        const TKxNode* found = FindTemplateNode(*second.Root, node->FileId);
        Check(found && found->IsTemplate() && found->FileId == node->FileId);
    }

    const TMyTempLines lines = ParseMyTemp(bytes);
    const QByteArray text = FormatMyTemp(lines);
    Check(ParseMyTemp(kx::View(text)) == lines && FormatMyTemp(ParseMyTemp(kx::View(text))) == text);
    return 0;
}
