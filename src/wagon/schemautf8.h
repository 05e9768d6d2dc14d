#pragma once

#include <string>

namespace google::protobuf {
class Message;
}

namespace KX {

// The full name of the first string field in `message` (its sub-messages,
// list elements and map entries included) that holds text which is not
// valid UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing above
// U+10FFFF); empty when every string is valid. Bytes fields are not
// checked. The binary parser refuses exactly these strings, the text parser
// stores them unchecked.
std::string invalidUtf8Field(const google::protobuf::Message &message);

// Whether `size` bytes at `data` are valid UTF-8 in the sense above.
bool isValidUtf8(const char *data, std::size_t size);

} // namespace KX
