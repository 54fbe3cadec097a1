// Fuzz harness of the registry file's reader: what it accepts is written back and read again,
// which must give the same content and the same bytes; every value that reads as a GUID must
// write back as the same GUID. libFuzzer builds it alone (scripts/fuzz-kxcom.sh); the test build
// replays the seeds through it.
#include "kx/kxcomRegistry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kxcom::Registry first;
    if (kxcom::Registry::Parse(text, first) != kxcom::S_OK)
        return 0;
    const std::string written = first.Format();
    kxcom::Registry second;
    if (kxcom::Registry::Parse(written, second) != kxcom::S_OK || !(second == first) ||
        second.Format() != written)
        std::abort();
    for (const kxcom::RegistryValue& v : first.Values()) {
        if (!first.Value(v.key, v.name) || !first.HasKey(v.key))
            std::abort();
        if (const auto g = kxcom::Guid::Parse(v.value); g && kxcom::Guid::Parse(g->ToString()) != g)
            std::abort();
    }
    return 0;
}
