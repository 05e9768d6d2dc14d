// A host program of the wagon library: it links the shared library only,
// so every class, enum function and default instance it uses must be
// exported. It builds, serialises, parses and prints a configuration and a
// reflector map, and prints each one's bytes in hex:
//   configuration <hex>
//   reflectors <hex>
//   <text of the parsed configuration>
//   <text of the parsed reflector map>
// It exits with 1 when a parsed message differs from the one it built.

#include "wagon/wagonsamples.h"

#include <google/protobuf/util/message_differencer.h>

#include <cstdio>

namespace {

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

template <typename M> bool roundTrip(const char *label, const M &built, M *parsed)
{
    const std::string bytes = built.SerializeAsString();
    std::printf("%s %s\n", label, hex(bytes).c_str());
    if (!parsed->ParseFromArray(bytes.data(), int(bytes.size())))
        return false;
    return google::protobuf::util::MessageDifferencer::Equals(built, *parsed);
}

} // namespace

int main()
{
    const dornbeck::protobuf::Configuration config =
        WagonSamples::configuration(WagonSamples::cabinetKinds, 2, 2, 3);
    const dornbeck::protobuf::Reflectors reflectors = WagonSamples::reflectors(5);
    dornbeck::protobuf::Configuration parsedConfig;
    dornbeck::protobuf::Reflectors parsedReflectors;
    const bool ok =
        roundTrip("configuration", config, &parsedConfig) &&
        roundTrip("reflectors", reflectors, &parsedReflectors) &&
        dornbeck::protobuf::Reflector_Status_IsValid(4) && !dornbeck::protobuf::Reflector_Status_IsValid(5) &&
        dornbeck::protobuf::ControlCabinet_HarlindConfiguration_Type_descriptor()->value_count() == 4;
    std::printf("%s%s", parsedConfig.DebugString().c_str(), parsedReflectors.DebugString().c_str());
    return ok ? 0 : 1;
}
