#pragma once

class QByteArray;

namespace dornbeck::protobuf {
class Configuration;
}

namespace KX {

// Reads a wagon configuration document: `document` up to its first NUL byte
// (all of it when there is none) is parsed as the protobuf text format of a
// Configuration, with the runtime's text-format parser in its default
// settings (it logs its own errors through the runtime's logging), into a
// new Configuration. A document any of whose string fields is not valid
// UTF-8 is refused like one that does not parse (a warning names the
// field). With `simulate`, `simulate_bus` is set in every cabinet entry
// whose member is `control_cabinet`; no other entry is touched.
//
// All or nothing: on success `*configuration` is replaced and true
// returned; on failure `*configuration` is left as it was.
bool readConfigurationText(const QByteArray &document, bool simulate,
                           dornbeck::protobuf::Configuration *configuration);

} // namespace KX
